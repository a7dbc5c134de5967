/*
 * Models compiled shader code: a library hands out its entry points by name as functions, and the
 * pipeline descriptors take those functions.
 */
#pragma once

#include "Foundation/Foundation.hpp"

namespace MTL {

class Device;

enum FunctionType : NS::UInteger {
    FunctionTypeVertex = 1,
    FunctionTypeFragment = 2,
    FunctionTypeKernel = 3,
};

enum LanguageVersion : NS::UInteger {
    // The major version is in the upper 16 bits and the minor version in the lower 16: 2 << 16 =
    // 131072 is 2.0, and adding 1 gives 2.1.
    LanguageVersion2_0 = 131072,
    LanguageVersion2_1 = 131073,
    LanguageVersion2_2 = 131074,
};

class CompileOptions : public NS::Referencing<CompileOptions> {
public:
    static CompileOptions* alloc();
    CompileOptions* init();
    LanguageVersion languageVersion() const { return mLanguageVersion; }
    void setLanguageVersion(LanguageVersion value) { mLanguageVersion = value; }

protected:
    CompileOptions() = default;

private:
    // New options start at 2.1, not at the highest version listed, so 2.2 has to be asked for.
    LanguageVersion mLanguageVersion = LanguageVersion2_1;
};

// One entry point of a library.
class Function : public NS::Referencing<Function> {
public:
    NS::String* name() const;
    FunctionType functionType() const;
    Device* device() const;
    NS::String* label() const;
    void setLabel(const NS::String* label);
};

class Library : public NS::Referencing<Library> {
public:
    // +1; null when the library has no function of that name.
    Function* newFunction(const NS::String* functionName);
    // Autoreleased array of NS::String.
    NS::Array* functionNames() const;
    Device* device() const;
    NS::String* label() const;
    void setLabel(const NS::String* label);
};

} // namespace MTL

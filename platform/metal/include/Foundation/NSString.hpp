#pragma once

#include "Foundation/NSObject.hpp"

#include <string>

namespace NS {

// An immutable text (UTF-8 inside).
class String : public Referencing<String> {
public:
    // Autoreleased.
    static String* string(const char* text, StringEncoding encoding);
    static String* alloc();
    String* init(const char* text, StringEncoding encoding);
    String* init();

    const char* utf8String() const;
    UInteger length() const;
    bool isEqualToString(const String* other) const;

protected:
    ~String() override = default;

private:
    std::string mText;
};

// Literal strings: MTLSTR("name") is an immortal NS::String.
String* MakeConstantString(const char* text);

} // namespace NS

#define MTLSTR(literal) ::NS::MakeConstantString(literal)

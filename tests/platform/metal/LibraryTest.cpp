/*
 * Checks how the Metal device loads shader libraries: which bytes it refuses and with what text,
 * how functions are looked up in a loaded library, and what compiling from source answers. The
 * malformed inputs are built from a valid entry of the test shader table, so each departs from a
 * good library in a known way. Lookups go through a library that the base fixture loads by name.
 */
#include "MetalTest.h"

namespace brimlow::test {
namespace {

class LibraryTest : public MetalTest {
protected:
    // The error starts as null, so a refusal that sets none yields "(no error)" and fails the
    // caller's text comparison instead of passing unnoticed.
    std::string LoadError(const std::vector<unsigned char>& bytes)
    {
        // The default destructor makes dispatch copy the bytes, so the vector keeps ownership of
        // its storage.
        dispatch_data_t data = dispatch_data_create(bytes.data(), bytes.size(), nullptr, DISPATCH_DATA_DESTRUCTOR_DEFAULT);
        NS::Error* error = nullptr;
        MTL::Library* library = mDevice->newLibrary(data, &error);
        dispatch_release(data);
        EXPECT_EQ(library, nullptr);
        return ErrorText(error);
    }
};

TEST_F(LibraryTest, BadLibraryDataIsRefusedWithATextError)
{
    const qe::render::EmbeddedShaderTableEntry& entry = *GetMetalTestShaderTable().begin();
    const std::vector<unsigned char> valid(entry.mLibrary.mData, entry.mLibrary.mData + entry.mLibrary.mSize);
    std::vector<unsigned char> otherVersion = valid;
    // Only the byte at offset 4 changes, so the leading bytes still pass as a Metal library and
    // the 9 comes back in the expected message.
    otherVersion[4] = 9;
    const std::pair<std::vector<unsigned char>, std::string> cases[] = {
        {{}, "Invalid library file: the data is not a Metal library"},
        {{'D', 'X', 'B', 'C', 1, 0, 0, 0}, "Invalid library file: the data is not a Metal library"},
        {otherVersion, "Invalid library file: unsupported library version 9"},
        {std::vector<unsigned char>(valid.begin(), valid.begin() + valid.size() / 2),
         "Invalid library file: the library is truncated or damaged"},
    };
    // The byte count is printed on failure to tell the cases apart: 0 for the empty one, 8 for the
    // second.
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(LoadError(bytes), text) << bytes.size();
}

TEST_F(LibraryTest, FunctionsAreFoundByName)
{
    MTL::Library* library = NewLibrary("Quads");
    NS::Array* names = library->functionNames();
    ASSERT_EQ(names->count(), 2u);
    // The order is checked too, with the vertex function before the fragment one, which is not
    // alphabetical.
    EXPECT_STREQ(names->object<NS::String>(0)->utf8String(), "VSMain");
    EXPECT_STREQ(names->object<NS::String>(1)->utf8String(), "PSMain");

    const std::pair<const char*, MTL::FunctionType> found[] = {{"VSMain", MTL::FunctionTypeVertex},
                                                               {"PSMain", MTL::FunctionTypeFragment}};
    for (const auto& [name, type] : found) {
        MTL::Function* function = library->newFunction(NS::String::string(name, NS::UTF8StringEncoding));
        ASSERT_NE(function, nullptr) << name;
        EXPECT_STREQ(function->name()->utf8String(), name);
        EXPECT_EQ(function->functionType(), type);
        function->release();
    }
    // An unknown name, the empty one included, gives null, so there is nothing to release.
    for (const char* missing : {"", "vert", "CSMain"})
        EXPECT_EQ(library->newFunction(NS::String::string(missing, NS::UTF8StringEncoding)), nullptr) << missing;
    library->release();
}

TEST_F(LibraryTest, SourceLibrariesCannotBeCompiledHere)
{
    MTL::CompileOptions* options = MTL::CompileOptions::alloc()->init();
    options->setLanguageVersion(MTL::LanguageVersion2_1);
    NS::Error* error = nullptr;
    EXPECT_EQ(mDevice->newLibrary(MTLSTR("kernel void k() {}"), options, &error), nullptr);
    // The source is a well-formed kernel, so the refusal concerns compiling as such and not a
    // syntax error.
    EXPECT_EQ(ErrorText(error), "Compiling Metal shading language is not available on this machine: libraries come "
                                "precompiled with the plug-in");
    options->release();
}

} // namespace
} // namespace brimlow::test

#include "PluginBase/Mac/StringUtilsMac.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Every form of the conversion, each giving an object the caller owns; the pointer form's, last,
// is autoreleased and retained here so that all release alike.
std::vector<NS::String*> AllForms(const std::string& bytes)
{
    const std::u8string utf8(bytes.begin(), bytes.end());
    NS::String* pointerForm = qe::Utf8ToNSString(bytes.c_str());
    return {qe::Utf8ToNSString(bytes), qe::Utf8ToNSString(std::string_view(bytes)), qe::Utf8ToNSString(utf8),
            qe::Utf8ToNSString(std::u8string_view(utf8)), pointerForm ? pointerForm->retain() : nullptr};
}

class Utf8ToNSString : public ::testing::Test {
protected:
    void SetUp() override { mPool = NS::AutoreleasePool::alloc()->init(); }
    void TearDown() override { mPool->release(); }

private:
    NS::AutoreleasePool* mPool = nullptr;
};

TEST_F(Utf8ToNSString, KeepsValidTextAndRefusesInvalidBytes)
{
    const struct {
        std::string bytes;
        bool valid;
        NS::UInteger length; // UTF-16 units, as the object counts them
    } cases[] = {
        {"Courier", true, 7},
        {"", true, 0},
        {"Gr\xc3\xbc\xc3\x9f" "e", true, 5},
        {"\xf0\x9f\x98\x80", true, 2}, // outside the basic plane: a surrogate pair
        {"\xff", false, 0},
        {"abc\xc3", false, 0},         // cut in the middle of a character
        {"\xed\xa0\x80", false, 0},    // an encoded surrogate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::vector<NS::String*> forms = AllForms(c.bytes);
        for (size_t form = 0; form < forms.size(); ++form) {
            NS::String* string = forms[form];
            if (!c.valid) {
                EXPECT_EQ(string, nullptr);
                continue;
            }
            ASSERT_NE(string, nullptr);
            EXPECT_EQ(std::string(string->utf8String()), c.bytes);
            EXPECT_EQ(string->length(), c.length);
            EXPECT_EQ(string->retainCount(), form + 1 < forms.size() ? 1u : 2u) << "form " << form;
            string->release();
        }
    }
}

// A view converts only its own bytes, though it is not terminated where it ends.
TEST_F(Utf8ToNSString, ViewsEndWhereTheyEnd)
{
    const std::string text = "Courier New";
    NS::String* string = qe::Utf8ToNSString(std::string_view(text).substr(0, 7));
    ASSERT_NE(string, nullptr);
    EXPECT_STREQ(string->utf8String(), "Courier");
    string->release();
}

} // namespace

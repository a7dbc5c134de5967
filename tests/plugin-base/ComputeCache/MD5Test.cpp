/*
 * Runs strings through MD5's Update and Finish and compares the digests, as lowercase hex, with a
 * table of known ones. The table serves both the single runs and the split ones; the last test
 * covers the state after Finish, when the digest can be read again but takes no more bytes.
 */
#include "PluginBase/ComputeCache/MD5.h"

#include "PluginBase/AE/Exception.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

std::string Hex(const qe::MD5::Digest& digest)
{
    std::string text;
    // Two digits a byte keep leading zeros: 0x0c gives "0c", without which the text would fall
    // short of 32 characters.
    for (const uint8_t byte : digest)
        text += fmt::format("{:02x}", byte);
    return text;
}

// The test suite of RFC 1321, appendix A.5.
constexpr std::pair<std::string_view, std::string_view> kRfcSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(MD5, GivesTheDigestsOfTheRfcTestSuite)
{
    for (const auto& [input, expected] : kRfcSuite) {
        qe::MD5 md5;
        md5.Update(input.data(), static_cast<uint32_t>(input.size()));
        EXPECT_EQ(Hex(md5.Finish()), expected) << '"' << input << '"';
    }
}

// Runs that cross the 64-byte block boundary at every position give the digest of the whole.
TEST(MD5, DigestDoesNotDependOnHowTheInputIsSplit)
{
    // 80 characters, so one full 64-byte block and 16 bytes more; splits 0 and 80 also pass an
    // empty run first or last.
    const std::string_view input = kRfcSuite[6].first;
    for (size_t split = 0; split <= input.size(); ++split) {
        qe::MD5 md5;
        md5.Update(input.data(), static_cast<uint32_t>(split));
        md5.Update(input.data() + split, static_cast<uint32_t>(input.size() - split));
        EXPECT_EQ(Hex(md5.Finish()), kRfcSuite[6].second) << "split at " << split;
    }
}

TEST(MD5, FinishIsIdempotentAndClosesTheDigest)
{
    qe::MD5 md5;
    md5.Update("abc", 3);
    const qe::MD5::Digest first = md5.Finish();
    EXPECT_EQ(md5.Finish(), first);
    try {
        md5.Update("d", 1);
        // FAIL returns from the test rather than throwing, so the catch below never sees it.
        FAIL() << "adding bytes after Finish must fail";
    } catch (const qe::Exception& e) {
        EXPECT_EQ(e.GetCode(), qe::kErrInternalStructDamaged);
        EXPECT_NE(std::string(e.what()).find("Failed to add bytes to a finished MD5 digest"), std::string::npos);
    }
    // The refused byte must leave the digest as it was.
    EXPECT_EQ(md5.Finish(), first);
}

} // namespace

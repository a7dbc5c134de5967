/*
 * Feeds bytes to hasher states and checks the keys that come out. A const Hasher makes each state
 * with CreateState; the state gathers runs through AddBytes, AddText or AddValue, and Finish turns
 * them into a ComputeKey, compared with a known MD5 digest or with another state's key.
 */
#include "PluginBase/ComputeCache/Hasher.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

qe::ComputeKey KeyOfDigest(const uint8_t (&digest)[16])
{
    qe::ComputeKey key;
    // The parameter is a reference to an array, so sizeof gives 16, not a pointer's size; the
    // bytes go into the words in memory order, unswapped.
    std::memcpy(key.mWords, digest, sizeof(digest));
    return key;
}

// RFC 1321 digests, byte by byte.
constexpr uint8_t kDigestOfAbc[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                      0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
constexpr uint8_t kDigestOfNothing[16] = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                          0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};

TEST(Hasher, KeyIsTheDigestOfAllRunsInDigestOrder)
{
    const qe::Hasher hasher;

    qe::UniquePtr<qe::HasherBase::State> oneRun = hasher.CreateState();
    oneRun->AddBytes("abc", 3);
    qe::UniquePtr<qe::HasherBase::State> twoRuns = hasher.CreateState();
    twoRuns->AddText("a");
    twoRuns->AddText("bc");
    qe::UniquePtr<qe::HasherBase::State> nothing = hasher.CreateState();

    EXPECT_EQ(oneRun->Finish(), KeyOfDigest(kDigestOfAbc));
    EXPECT_EQ(twoRuns->Finish(), KeyOfDigest(kDigestOfAbc));
    EXPECT_EQ(nothing->Finish(), KeyOfDigest(kDigestOfNothing));
    EXPECT_EQ(oneRun->Finish(), KeyOfDigest(kDigestOfAbc)) << "a second Finish gives the same key";
}

TEST(Hasher, ValuesHashAsTheirBytes)
{
    const qe::Hasher hasher;
    const int32_t number = 0x00636261; // "abc" and a zero byte, little-endian
    qe::UniquePtr<qe::HasherBase::State> asValue = hasher.CreateState();
    asValue->AddValue(number);
    qe::UniquePtr<qe::HasherBase::State> asBytes = hasher.CreateState();
    // The length 4 takes in the written zero but not the literal's own terminator.
    asBytes->AddBytes("abc\0", 4);
    EXPECT_EQ(asValue->Finish(), asBytes->Finish());
}

} // namespace

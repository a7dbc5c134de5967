#pragma once

// Whether two splat assets hold the same bytes: every stream, the bounds and the count.

#include "Brimlow/GaussianSplatAsset.h"

#include <gtest/gtest.h>

#include <string>

namespace fixtures {

inline void ExpectSameAsset(const GaussianSplatAsset::Asset& actual, const GaussianSplatAsset::Asset& expected,
                            const std::string& what)
{
    EXPECT_EQ(actual.mCount, expected.mCount) << what;
    EXPECT_EQ(actual.mPosData, expected.mPosData) << what;
    EXPECT_EQ(actual.mOtherData, expected.mOtherData) << what;
    EXPECT_EQ(actual.mColorData, expected.mColorData) << what;
    EXPECT_EQ(actual.mSHData, expected.mSHData) << what;
    EXPECT_EQ(actual.mChunkData, expected.mChunkData) << what;
    EXPECT_EQ(actual.mBoundsMin, expected.mBoundsMin) << what;
    EXPECT_EQ(actual.mBoundsMax, expected.mBoundsMax) << what;
}

} // namespace fixtures

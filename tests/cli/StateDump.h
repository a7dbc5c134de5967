#pragma once

// A render state dump made the way a user gets one: `brimlow state --json` of a project's effect at
// 1 s, wrapped with the draw and the 8-bit image of a frame, as a capture writes them.

#include "RunProgram.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

namespace brimlow::test {

// The dump of `project`'s frame drawn `width` x `height` pixels.
inline nlohmann::json StateDump(const std::string& project, int width, int height)
{
    const ProgramRun state = RunProgram("state --project " + project + " --time 1 --json", false);
    EXPECT_EQ(state.exitCode, 0) << state.output;
    nlohmann::json stateJson = nlohmann::json::parse(state.output);
    const nlohmann::json camera = stateJson.at("Camera");
    return {{"State", std::move(stateJson)},
            {"DrawInfo",
             {{"mOutputInfo",
               {{"mFullWidth", width}, {"mFullHeight", height}, {"mScaleX", 1.0}, {"mScaleY", 1.0}, {"mPivotX", 0},
                {"mPivotY", 0}, {"mOutputWidth", width}, {"mOutputHeight", height}, {"mNativeOrigin", 1}}},
              {"mCameraInfo",
               {{"mView", camera.at("View")}, {"mCameraType", 1}, {"mFocalLength", camera.at("FocalLength")},
                {"mNear", camera.at("Near")}, {"mFar", camera.at("Far")}, {"mUseNukeParameters", 0},
                {"mNuke", {{"mHorizontalAperture", 0.0}, {"mVerticalAperture", 0.0}}}}}}},
            {"ImageInfo",
             {{"mOffsetX", 0}, {"mOffsetY", 0}, {"mWidth", width}, {"mHeight", height}, {"mRowBytes", 4 * width},
              {"mPixelChannels", "ARGB"}, {"mChannelFormat", "U8"}, {"mPreMultiplication", "UnPreMultiplied"}}}};
}

} // namespace brimlow::test

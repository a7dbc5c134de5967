/*
 * Checks the byte layout of a plug-in state and what reading it refuses. A state is a header of
 * 184 bytes followed by the bytes of its parts; the header's slots hold each part's offset and
 * size. A PluginStatePacker opens a part, bytes are appended to the state while it lives, and an
 * unpacker later finds the part through its slot. Damaged slots are written straight into the
 * header, and damaged contents are appended as ordinary parts.
 */
#include "PluginBase/PluginState.h"

#include "PluginBase/AE/Exception.h"
#include "support/NestedJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <string>

namespace {

using qe::PluginState;
using qe::PluginStatePacker;
using Type = qe::PluginStatePart::Type;

// Copies the bytes out instead of casting the pointer, so the offset need not be aligned for T.
// The caller keeps offset plus sizeof(T) within the state.
template <class T>
T ReadAt(const PluginState& state, size_t offset)
{
    T value;
    std::memcpy(&value, state.GetPtr() + offset, sizeof(T));
    return value;
}

TEST(PluginState, NewStateIsTheZeroHeader)
{
    const PluginState state;
    ASSERT_EQ(state.GetSize(), 184u);
    for (uint64_t i = 0; i < state.GetSize(); ++i)
        ASSERT_EQ(state.GetPtr()[i], 0) << i;
    // Slots of all zeros stand for parts never written: they read as no lights and as null JSON,
    // without an error.
    const qe::PluginStateUnpacker unpacker = state.MakeUnpacker();
    EXPECT_TRUE(unpacker.GetLights().empty());
    EXPECT_TRUE(unpacker.GetPreDrawJson().Root().is_null());
    EXPECT_TRUE(unpacker.GetDrawJson().Root().is_null());
}

// The offsets are written as plain numbers, so that a field added or moved in the header fails
// here. The five slots of 16 bytes each, offset then size, fill bytes 104 to 183.
TEST(PluginState, HeaderFieldsAndPartSlotsLieAtTheirByteOffsets)
{
    PluginState state;
    state.GetHeader().mNeedCamera = 1;
    state.GetHeader().mCamera.mView[3][0] = 7.0f; // column 3, row 0: float 12 of the matrix
    state.GetHeader().mCamera.mCameraType = qe::CameraType::Orthographic;
    state.GetHeader().mCamera.mFar = 9.0f;
    state.GetHeader().mCamera.mNuke.mVerticalAperture = 3.0f;
    state.GetHeader().mNeedLights = 1;
    {
        PluginStatePacker packer(state, Type::PreDraw);
        state.AppendBytes("{}", 2);
    }
    {
        PluginStatePacker packer(state, Type::DrawBinary);
    }
    EXPECT_EQ(ReadAt<int32_t>(state, 0), 1);
    // The matrix starts at byte 4, and its float 12 lies 48 bytes further on.
    EXPECT_EQ(ReadAt<float>(state, 4 + 48), 7.0f);
    EXPECT_EQ(ReadAt<int32_t>(state, 68), 2);
    EXPECT_EQ(ReadAt<float>(state, 80), 9.0f);
    EXPECT_EQ(ReadAt<float>(state, 92), 3.0f);
    EXPECT_EQ(ReadAt<int32_t>(state, 96), 1);
    // Asking for lights in the header does not write the part; its slot stays zero.
    EXPECT_EQ(ReadAt<uint64_t>(state, 104), 0u) << "lights not written";
    EXPECT_EQ(ReadAt<uint64_t>(state, 136), 184u);
    EXPECT_EQ(ReadAt<uint64_t>(state, 144), 2u);
    // 184 bytes of header and the 2 bytes of the pre-draw text.
    EXPECT_EQ(ReadAt<uint64_t>(state, 168), 186u) << "an empty part sits at the size of the state then";
    EXPECT_EQ(ReadAt<uint64_t>(state, 176), 0u);
    EXPECT_TRUE(state.MakeUnpacker().GetPreDrawJson().Root().is_object());
}

TEST(PluginState, LightsPartHoldsWholeRecordsOnly)
{
    for (const int count : {2, 3}) {
        PluginState state;
        {
            PluginStatePacker packer(state, Type::Lights);
            for (int i = 0; i < count; ++i) {
                qe::LightInfo light;
                // Numbers the records, so the last one can be told from the others.
                light.mIntensity = static_cast<float>(i);
                state.AppendBytes(&light, sizeof(light));
            }
        }
        const auto lights = state.MakeUnpacker().GetLights();
        ASSERT_EQ(lights.size(), static_cast<size_t>(count));
        // The lights point into the state's own bytes and are not copies, so the state must
        // outlive them. Records are 88 bytes: the third of three starts at 184 + 176 = 360.
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&lights.back()) - state.GetPtr(), 184 + 88 * (count - 1));
        EXPECT_EQ(lights.back().mIntensity, static_cast<float>(count - 1));
    }
    PluginState broken;
    {
        PluginStatePacker packer(broken, Type::Lights);
        // 100 bytes are one record of 88 and 12 bytes left over.
        broken.IncreaseLengthBy(100);
    }
    EXPECT_THROW(broken.MakeUnpacker().GetLights(), qe::Exception);
}

TEST(PluginState, RefusesPartTypesWithoutSlotAndPartsOutsideTheState)
{
    PluginState state;
    // The camera lies in the header itself and has no slot; 6 is outside the part types.
    for (const Type type : {Type::Camera, static_cast<Type>(6)}) {
        try {
            state.MakeUnpacker().MakePart(type);
            FAIL() << "type " << static_cast<int>(type);
        } catch (const qe::Exception& error) {
            EXPECT_EQ(error.GetCode(), qe::kErrInternalStructDamaged);
            EXPECT_NE(std::string(error.what()).find("Unexpected plugin state part type of " +
                                                     std::to_string(static_cast<int>(type))),
                      std::string::npos);
        }
        EXPECT_THROW(PluginStatePacker(state, type), qe::Exception);
    }
    // The state is 184 bytes long. In turn: one byte past the end, a range inside the header, a
    // range from the header to beyond the end, and an offset whose sum with the size wraps around
    // to 1, which a plain check of the sum would let through.
    const std::pair<uint64_t, uint64_t> damaged[] = {{184, 1}, {10, 4}, {180, 8}, {UINT64_MAX, 2}};
    for (const auto& [offset, size] : damaged) {
        state.GetHeader().mDraw = {offset, size};
        EXPECT_THROW(state.MakeUnpacker().MakePart(Type::Draw), qe::Exception) << offset << " " << size;
    }
}

// A part text that is not JSON, or nests past the bound of every text read, fails to parse.
TEST(PluginState, PartTextThatIsNotJsonFailsToParse)
{
    for (const std::string& text : {std::string("{oops"), brimlow::test::NestedArrays(100000)}) {
        PluginState state;
        {
            PluginStatePacker packer(state, Type::Draw);
            state.AppendBytes(text.data(), text.size());
        }
        // Appending does not look at the text; the error comes when the part is read. The message
        // shows only the start, as the nested text is very long.
        EXPECT_THROW(state.MakeUnpacker().GetDrawJson(), nlohmann::json::parse_error) << text.substr(0, 20);
    }
}

} // namespace

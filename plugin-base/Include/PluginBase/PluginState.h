#pragma once

#include "PluginBase/CameraInfo.h"
#include "PluginBase/LightInfo.h"

#include <BoundedJson/BoundedJson.h>
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qe {

class ParameterPacker;
class PluginState;

// One part of a plug-in state: its type, first byte and size. Valid until the state grows or dies.
struct PluginStatePart {
    enum class Type : int32_t { Camera = 0, Lights = 1, PackedParameters = 2, PreDraw = 3, Draw = 4, DrawBinary = 5 };

    Type mType = Type::Camera;
    const uint8_t* mData = nullptr;
    uint64_t mSize = 0;
};

// Offset and size of one part, counted from the state's first byte; both 0 for a part not written.
struct PluginStatePartSlot {
    uint64_t mOffset = 0;
    uint64_t mSize = 0;
};

// The fixed header at the start of every state. Little-endian, no padding (static_asserts below).
struct PluginStateData {
    int32_t mNeedCamera = 0;
    CameraInfo mCamera;
    int32_t mNeedLights = 0;
    int32_t mReserved = 0;
    PluginStatePartSlot mLights;
    PluginStatePartSlot mPackedParameters;
    PluginStatePartSlot mPreDraw;
    PluginStatePartSlot mDraw;
    PluginStatePartSlot mDrawBinary;
};

static_assert(sizeof(CameraInfo) == 92, "the state header stores the camera record at fixed offsets");
static_assert(offsetof(PluginStateData, mCamera) == 4 && offsetof(PluginStateData, mNeedLights) == 96);
static_assert(offsetof(PluginStateData, mLights) == 104 && offsetof(PluginStateData, mDrawBinary) == 168);
static_assert(sizeof(PluginStateData) == 184, "readers find the parts at fixed header offsets");

// Writes one part: every byte appended to the state while it lives belongs to the part. Packers of
// one state are used one after another, never nested.
class PluginStatePacker {
public:
    // Throws qe::Exception 512 "Unexpected plugin state part type of {}" for a type without a slot.
    PluginStatePacker(PluginState& state, PluginStatePart::Type type);
    ~PluginStatePacker();

    PluginStatePacker(const PluginStatePacker&) = delete;
    PluginStatePacker& operator=(const PluginStatePacker&) = delete;

    PluginState& GetState() const { return mState; }
    PluginStatePart::Type GetType() const { return mType; }
    // Bytes written into the part so far.
    uint64_t GetWrittenSize() const;

private:
    PluginState& mState;
    PluginStatePart::Type mType;
    uint64_t mOffset;
};

// A read-only view of a whole state. Every part it hands out is checked to lie inside the state.
class PluginStateUnpacker {
public:
    PluginStateUnpacker(const uint8_t* data, uint64_t size);

    const PluginStateData& GetHeader() const { return *reinterpret_cast<const PluginStateData*>(mData); }
    const uint8_t* GetData() const { return mData; }
    uint64_t GetSize() const { return mSize; }

    // Throws qe::Exception 512 for a type without a slot or a slot that reaches past the state.
    PluginStatePart MakePart(PluginStatePart::Type type) const;
    // The light records; throws qe::Exception 512 when the part is not a whole number of records.
    std::span<const LightInfo> GetLights() const;
    // Null JSON for an empty part; the JSON library's parse error for a text that is not JSON. A
    // draw text grows with the project: its value is held by a document, taken apart without
    // allocating, should memory run short while it is used.
    boundedjson::Document GetPreDrawJson() const;
    boundedjson::Document GetDrawJson() const;
    // The draw part's JSON text, "null" for an empty part.
    std::string_view GetDrawText() const;
    // The JSON form of the state (PluginStateJson.cpp). It grows with the project: a holder that may
    // meet a shortage of memory while it holds it keeps it in a boundedjson::Document (Holding).
    nlohmann::json DumpJson(const ParameterPacker& packer) const;

private:
    const uint8_t* mData;
    uint64_t mSize;
};

// The complete input of one draw: a 184-byte header followed by parts, in one growable buffer.
// Made, read and destroyed on the thread of one host call.
class PluginState {
public:
    // Exactly the header, all zero.
    PluginState();

    uint8_t* GetPtr() { return mBytes.data(); }
    const uint8_t* GetPtr() const { return mBytes.data(); }
    uint64_t GetSize() const { return mBytes.size(); }
    PluginStateData& GetHeader() { return *reinterpret_cast<PluginStateData*>(mBytes.data()); }
    const PluginStateData& GetHeader() const { return *reinterpret_cast<const PluginStateData*>(mBytes.data()); }

    void AppendBytes(const void* data, uint64_t size);
    // Appends `size` zero bytes; the pointer to the first is valid until the next growth.
    uint8_t* IncreaseLengthBy(uint64_t size);

    PluginStatePacker MakePacker(PluginStatePart::Type type) { return PluginStatePacker(*this, type); }
    PluginStateUnpacker MakeUnpacker() const { return PluginStateUnpacker(mBytes.data(), mBytes.size()); }

private:
    std::vector<uint8_t> mBytes;
};

// The header slot of a part type; throws qe::Exception 512 for Camera and unknown types.
PluginStatePartSlot& GetOffsetSize(PluginStateData& header, PluginStatePart::Type type);
const PluginStatePartSlot& GetOffsetSize(const PluginStateData& header, PluginStatePart::Type type);

// Rebuilds a binary state from its JSON form (PluginStateJson.cpp).
PluginState MakePluginStateFromJson(const nlohmann::json& json, const ParameterPacker& packer);

} // namespace qe

// PluginBaseCommon::MakeState: the binary state of one draw, gathered part by part.
#include "PluginBase/AE/Exception.h"
#include "PluginBase/Parameters/ParameterPacker.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"
#include "PluginBase/PluginBaseCommon.h"

#include <BoundedJson/BoundedJson.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace qe {

namespace {

// The part's value is held by a document, taken apart without allocating, should memory run short
// while its text is made.
void WriteJsonPart(PluginState& state, PluginStatePart::Type type, const boundedjson::Document& json)
{
    // The text is complete before the packer is created, so an exception from dump leaves no part
    // begun in the state.
    const std::string text = json.Root().dump(); // compact, UTF-8 kept; invalid UTF-8 throws
    PluginStatePacker packer(state, type);
    state.AppendBytes(text.data(), text.size());
}

} // namespace

PluginState PluginBaseCommon::MakeState(const ParameterCurrentValueGetter& current,
                                        const ParameterTemporalValueGetter& temporal,
                                        std::vector<PluginStatePart::Type> parts)
{
    PluginState state;
    // The list was taken by value, so the caller's copy keeps its order. Sorting puts the parts
    // into the state by their numeric type, whatever order was asked for; a type listed twice is
    // handled twice.
    std::sort(parts.begin(), parts.end());
    for (const PluginStatePart::Type type : parts) {
        switch (type) {
        case PluginStatePart::Type::Camera: {
            const bool need = NeedCamera(current, temporal);
            // The camera is stored in the header rather than as a part of its own. The flag tells
            // DrawInputs whether to use the stored camera or a default one.
            state.GetHeader().mNeedCamera = need ? 1 : 0;
            if (need)
                state.GetHeader().mCamera = GetCameraInfo(current, temporal);
            continue;
        }
        case PluginStatePart::Type::Lights: {
            const bool need = NeedLights(current, temporal);
            // The flag is set either way, but the part exists only when lights are needed.
            // DrawInputs tests the flag before it asks for them.
            state.GetHeader().mNeedLights = need ? 1 : 0;
            if (need) {
                const std::vector<LightInfo> lights = GetLights();
                PluginStatePacker packer(state, type);
                // The lights are copied as raw memory, so the reader must use the same LightInfo
                // layout. An empty list adds no bytes although the flag is 1.
                state.AppendBytes(lights.data(), lights.size() * sizeof(LightInfo));
            }
            continue;
        }
        case PluginStatePart::Type::PackedParameters: {
            PluginStatePacker packer(state, type);
            // The parameter packer takes the current values through the getter and writes them
            // through this packer into the state.
            GetParametersManagerBase()->GetParameterPacker().PackFromGetter(packer, current);
            continue;
        }
        case PluginStatePart::Type::PreDraw:
            WriteJsonPart(state, type, boundedjson::Document::Holding(MakePreDrawStateJson(current, temporal)));
            continue;
        case PluginStatePart::Type::Draw:
            WriteJsonPart(state, type, boundedjson::Document::Holding(MakeDrawStateJson(current, temporal)));
            continue;
        case PluginStatePart::Type::DrawBinary: {
            PluginStatePacker packer(state, type);
            // The effect writes its own bytes through the packer; their format is a matter between
            // this call and the effect's drawing code.
            MakeDrawStateBinary(current, temporal, packer);
            continue;
        }
        }
        // Each handled case leaves the switch with continue, so this is reached only for a type
        // that has no case.
        QE_THROW(kErrInternalStructDamaged, "Unexpected plugin state part type {}", static_cast<int32_t>(type));
    }
    return state;
}

} // namespace qe

// Saving the host's project: the plug-ins' data in the flat forms they make.

#include "BrimlowHost/project/ProjectFile.h"

#include "ProjectValues.h"

#include "BrimlowHost/project/CustomValues.h"
#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/Error.h"
#include "BrimlowHost/project/HexBytes.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/PrintableText.h"
#include "BrimlowHost/modules/ImportedFootage.h"
#include "BrimlowHost/files/ReplacingFile.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace brimlow::host {

namespace {

using nlohmann::json;

const char* LayerType(const Layer& layer)
{
    switch (layer.GetObjectType()) {
    case AEGP_ObjectType_CAMERA: return "camera";
    case AEGP_ObjectType_LIGHT: return "light";
    default: break;
    }
    if ((layer.GetFlags() & AEGP_LayerFlag_NULL_LAYER) != 0)
        return "null";
    const Item* source = layer.GetSource();
    return source != nullptr && source->GetType() == AEGP_ItemType_FOOTAGE ? "footage" : "solid";
}

// A stream's static value or its keyframes, with `toJson` for each value.
template <class ToJson>
json StreamToJson(const Stream& stream, const json& staticValue, double offset, ToJson toJson)
{
    if (!stream.HasKeyframes())
        return staticValue;
    json keyframes = json::array();
    for (const auto& [seconds, keyframe] : stream.GetKeyframes())
        keyframes.push_back({{"time", seconds + offset},
                             {"value", toJson(keyframe.value)},
                             {"interpolation", InterpolationName(keyframe.interpolation)}});
    return {{"keyframes", std::move(keyframes)}};
}

json ParameterValueToJson(EffectRunner& effect, const EffectInstance& instance, const PF_ParamDef& value,
                          const AEGP_StreamVal2& streamValue, bool flatCustom)
{
    switch (value.param_type) {
    case PF_Param_ARBITRARY_DATA: {
        const CustomValues custom(effect, value);
        return flatCustom ? json{{"flat", ToHex(custom.Flatten(streamValue.arbH))}} : json(custom.Print(streamValue.arbH));
    }
    case PF_Param_CHECKBOX: return streamValue.one_d != 0.0;
    case PF_Param_LAYER: {
        const Layer* chosen = instance.layer->GetComp().FindLayer(streamValue.layer_id);
        return chosen != nullptr ? json(chosen->GetName()) : json(nullptr);
    }
    default: return StreamValueToJson(streamValue, StreamTypeOfParameter(value.param_type));
    }
}

class Saver {
public:
    Saver(Host& host, EffectRunner& effect, const std::filesystem::path& file)
        : mHost(host), mEffect(effect), mFile(file), mFolder(file.parent_path())
    {
    }

    json Save()
    {
        json footage = json::array();
        json comps = json::array();
        for (const Item* item : mHost.GetProject().GetItems()) {
            if (item->GetFootage() != nullptr && item->GetFootage()->GetImported() != nullptr)
                footage.push_back({{"name", item->GetName()}, {"saved", SaveFootage(*item)}});
            if (item->GetComp() != nullptr)
                comps.push_back(SaveComp(*item->GetComp()));
        }
        return {{"footage", std::move(footage)}, {"compositions", std::move(comps)}};
    }

private:
    // The footage with its path as the saved file sees it. The file is not saved where that path
    // would not open the footage (CheckFootageFile), as through a folder whose name is not UTF-8.
    json SaveFootage(const Item& item) const
    {
        const ImportedFootage& imported = *item.GetFootage()->GetImported();
        json saved = imported.Flatten();
        std::string path;
        try {
            path = PathInProject(imported.GetPath(), mFolder); // refused where the working folder was removed
            CheckFootageFile(PathFromProject(path, mFolder));
        } catch (const Error& error) {
            throw Error(fmt::format("{}: cannot be written: the footage {} would not open from there: {}",
                                    mFile.string(), Quoted(item.GetName()), error.what()));
        }
        saved["path"] = path;
        return saved;
    }

    json SaveComp(const Comp& comp)
    {
        json layers = json::array();
        for (const Layer* layer : comp.GetLayers())
            layers.push_back(SaveLayer(*layer));
        const Item& item = comp.GetItem();
        return {{"name", item.GetName()},          {"width", item.GetWidth()},   {"height", item.GetHeight()},
                {"frameRate", comp.GetFrameRate()}, {"duration", comp.GetDuration()}, {"background", comp.GetBackground()},
                {"layers", std::move(layers)}};
    }

    json SaveLayer(const Layer& layer)
    {
        json entry{{"name", layer.GetName()}, {"type", LayerType(layer)}};
        if (std::string(LayerType(layer)) == "footage")
            entry["source"] = layer.GetSource()->GetName();
        if (layer.GetObjectType() == AEGP_ObjectType_CAMERA)
            entry["cameraType"] = layer.GetCameraType() == AEGP_CameraType_ORTHOGRAPHIC ? "orthographic" : "perspective";
        if (layer.GetObjectType() == AEGP_ObjectType_LIGHT)
            entry["lightType"] = LightName(layer.GetLightType());
        entry["start"] = layer.GetOffset();
        entry["in"] = layer.GetInPoint();
        entry["out"] = layer.GetInPoint() + layer.GetDuration();
        entry["3D"] = (layer.GetFlags() & AEGP_LayerFlag_LAYER_IS_3D) != 0;
        entry["video"] = (layer.GetFlags() & AEGP_LayerFlag_VIDEO_ACTIVE) != 0;
        if (layer.GetParent() != nullptr)
            entry["parent"] = layer.GetParent()->GetName();
        json transform = json::object();
        json expressions = json::object();
        for (const auto& [which, stream] : layer.GetStreams()) {
            const AEGP_StreamType type = stream->GetType();
            transform[stream->GetName()] = StreamToJson(*stream, StreamValueToJson(stream->GetStaticValue(), type), 0.0,
                                                        [type](const AEGP_StreamVal2& v) { return StreamValueToJson(v, type); });
            if (!stream->GetExpression().empty())
                expressions[stream->GetName()] = stream->GetExpression();
        }
        entry["transform"] = std::move(transform);
        if (!expressions.empty())
            entry["expressions"] = std::move(expressions);
        for (const auto& instance : mEffect.GetInstances())
            if (instance->layer == &layer)
                entry["effect"] = SaveEffect(*instance);
        return entry;
    }

    static const char* LightName(AEGP_LightType type)
    {
        switch (type) {
        case AEGP_LightType_PARALLEL: return "parallel";
        case AEGP_LightType_SPOT: return "spot";
        case AEGP_LightType_POINT: return "point";
        default: return "ambient";
        }
    }

    json SaveEffect(EffectInstance& instance)
    {
        json parameters = json::object();
        json expressions = json::object();
        const auto& definitions = mEffect.GetParameters();
        for (size_t index = 1; index < instance.values.size(); ++index) {
            if (StreamTypeOfParameter(instance.values[index].param_type) == AEGP_StreamType_NO_DATA)
                continue;
            parameters[definitions[index].def.name] = ParameterToJson(mEffect, instance, index, true);
            if (const std::string& expression = instance.parameterStreams[index]->GetExpression(); !expression.empty())
                expressions[definitions[index].def.name] = expression;
        }
        json effect{{"sequenceData", FlatSequenceData(instance)}, {"parameters", std::move(parameters)}};
        if (!expressions.empty())
            effect["expressions"] = std::move(expressions);
        return effect;
    }

    // The flat copy the effect makes while the instance keeps its data; null when it makes none.
    json FlatSequenceData(EffectInstance& instance)
    {
        PF_Handle flat = nullptr;
        const CallResult result = mEffect.GetFlattenedSequenceData(instance, flat);
        if (result.error != PF_Err_NONE)
            throw Error(fmt::format("The effect failed to flatten its sequence data (error {}: {})", result.error,
                                    PrintableText(result.message, std::string::npos)));
        if (flat == nullptr)
            return nullptr;
        HandleStore& handles = mHost.GetHandles();
        const auto* bytes = static_cast<const char*>(handles.Lock(flat));
        std::vector<char> copy(bytes, bytes + handles.GetSize(flat));
        handles.Unlock(flat);
        handles.Dispose(flat);
        return ToHex(copy);
    }

    Host& mHost;
    EffectRunner& mEffect;
    std::filesystem::path mFile;   // the saved file, for messages
    std::filesystem::path mFolder; // its folder, where its footage paths start
};

} // namespace

json ParameterToJson(EffectRunner& effect, const EffectInstance& instance, size_t index, bool flatCustom)
{
    const PF_ParamDef& value = instance.values.at(index);
    const auto toJson = [&](const AEGP_StreamVal2& streamValue) {
        return ParameterValueToJson(effect, instance, value, streamValue, flatCustom);
    };
    return StreamToJson(*instance.parameterStreams.at(index), toJson(ParameterToStreamValue(value, instance.layerIds[index])),
                        instance.layer->GetOffset(), toJson);
}

json SaveProject(Host& host, EffectRunner& effect, const std::filesystem::path& file)
{
    return Saver(host, effect, file).Save();
}

void SaveProjectFile(const std::filesystem::path& file, Host& host, EffectRunner& effect)
{
    WriteWholeFile(file, SaveProject(host, effect, file).dump(2) + "\n");
}

} // namespace brimlow::host

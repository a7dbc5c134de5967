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

#include <BoundedJson/BoundedJson.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <new>
#include <string>
#include <vector>

namespace brimlow::host {

namespace {

using nlohmann::json;

// Why a project file could not be written for want of memory.
std::string NoMemoryToWrite(const std::filesystem::path& file)
{
    return fmt::format("{}: cannot be written: there is not enough memory to make its text", file.string());
}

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

// A stream's static value or its keyframes, written into `into` (null), each value by
// `write(value, into)`: every value is made in its place, so that what a shortage of memory leaves
// of them lies in the document being made (see SaveProjectFile).
template <class Write>
void StreamToJson(const Stream& stream, const AEGP_StreamVal2& staticValue, double offset, const Write& write,
                  json& into)
{
    if (!stream.HasKeyframes()) {
        write(staticValue, into);
        return;
    }
    into = json::object();
    json& keyframes = into["keyframes"] = json::array();
    for (const auto& [seconds, keyframe] : stream.GetKeyframes()) {
        json& entry = keyframes.emplace_back(json::value_t::object);
        entry["time"] = seconds + offset;
        write(keyframe.value, entry["value"]);
        entry["interpolation"] = InterpolationName(keyframe.interpolation);
    }
}

void ParameterValueToJson(EffectRunner& effect, const EffectInstance& instance, const PF_ParamDef& value,
                          const AEGP_StreamVal2& streamValue, bool flatCustom, json& into)
{
    switch (value.param_type) {
    case PF_Param_ARBITRARY_DATA: {
        const CustomValues custom(effect, value);
        if (flatCustom) {
            into = json::object();
            into["flat"] = ToHex(custom.Flatten(streamValue.arbH));
        } else {
            into = custom.Print(streamValue.arbH);
        }
        return;
    }
    case PF_Param_CHECKBOX: into = streamValue.one_d != 0.0; return;
    case PF_Param_LAYER: {
        const Layer* chosen = instance.layer->GetComp().FindLayer(streamValue.layer_id);
        into = chosen != nullptr ? json(chosen->GetName()) : json(nullptr);
        return;
    }
    default: into = StreamValueToJson(streamValue, StreamTypeOfParameter(value.param_type)); return;
    }
}

// The values of the project, made into `into` (null) where they stand.
class Saver {
public:
    Saver(Host& host, EffectRunner& effect, const std::filesystem::path& file)
        : mHost(host), mEffect(effect), mFile(file), mFolder(file.parent_path())
    {
    }

    void Save(json& into)
    {
        into = json::object();
        json& footage = into["footage"] = json::array();
        json& comps = into["compositions"] = json::array();
        for (const Item* item : mHost.GetProject().GetItems()) {
            if (item->GetFootage() != nullptr && item->GetFootage()->GetImported() != nullptr) {
                json& entry = footage.emplace_back(json::value_t::object);
                entry["name"] = item->GetName();
                SaveFootage(*item, entry["saved"]);
            }
            if (item->GetComp() != nullptr)
                SaveComp(*item->GetComp(), comps.emplace_back(json::value_t::object));
        }
    }

private:
    // The footage with its path as the saved file sees it. The file is not saved where that path
    // would not open the footage (CheckFootageFile), as through a folder whose name is not UTF-8.
    void SaveFootage(const Item& item, json& saved) const
    {
        const ImportedFootage& imported = *item.GetFootage()->GetImported();
        imported.Flatten(saved);
        std::string path;
        try {
            path = PathInProject(imported.GetPath(), mFolder); // refused where the working folder was removed
            CheckFootageFile(PathFromProject(path, mFolder));
        } catch (const Error& error) {
            throw Error(fmt::format("{}: cannot be written: the footage {} would not open from there: {}",
                                    mFile.string(), Quoted(item.GetName()), error.what()));
        }
        saved["path"] = path;
    }

    void SaveComp(const Comp& comp, json& entry)
    {
        const Item& item = comp.GetItem();
        entry["name"] = item.GetName();
        entry["width"] = item.GetWidth();
        entry["height"] = item.GetHeight();
        entry["frameRate"] = comp.GetFrameRate();
        entry["duration"] = comp.GetDuration();
        json& background = entry["background"];
        background = comp.GetBackground();
        json& layers = entry["layers"] = json::array();
        for (const Layer* layer : comp.GetLayers())
            SaveLayer(*layer, layers.emplace_back(json::value_t::object));
    }

    void SaveLayer(const Layer& layer, json& entry)
    {
        entry["name"] = layer.GetName();
        entry["type"] = LayerType(layer);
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
        json& transform = entry["transform"] = json::object();
        for (const auto& [which, stream] : layer.GetStreams()) {
            const AEGP_StreamType type = stream->GetType();
            StreamToJson(*stream, stream->GetStaticValue(), 0.0,
                         [type](const AEGP_StreamVal2& value, json& into) { into = StreamValueToJson(value, type); },
                         transform[stream->GetName()]);
            if (!stream->GetExpression().empty())
                Member(entry, "expressions")[stream->GetName()] = stream->GetExpression();
        }
        // The layer's last instance of the effect, should it hold more than one.
        EffectInstance* saved = nullptr;
        for (const auto& instance : mEffect.GetInstances())
            if (instance->layer == &layer)
                saved = instance.get();
        if (saved != nullptr)
            SaveEffect(*saved, entry["effect"]);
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

    // The object under `key` of `entry`, made empty where there is none yet.
    static json& Member(json& entry, const char* key)
    {
        json& member = entry[key];
        if (member.is_null())
            member = json::object();
        return member;
    }

    void SaveEffect(EffectInstance& instance, json& effect)
    {
        effect = json::object();
        json& parameters = effect["parameters"] = json::object();
        const auto& definitions = mEffect.GetParameters();
        for (size_t index = 1; index < instance.values.size(); ++index) {
            if (StreamTypeOfParameter(instance.values[index].param_type) == AEGP_StreamType_NO_DATA)
                continue;
            ParameterToJson(mEffect, instance, index, true, parameters[definitions[index].def.name]);
            if (const std::string& expression = instance.parameterStreams[index]->GetExpression(); !expression.empty())
                Member(effect, "expressions")[definitions[index].def.name] = expression;
        }
        FlatSequenceData(instance, effect["sequenceData"]);
    }

    // The flat copy the effect makes while the instance keeps its data; null when it makes none.
    // A shortage of memory, the effect's or the host's, passes on as one (std::bad_alloc).
    void FlatSequenceData(EffectInstance& instance, json& into)
    {
        PF_Handle flat = nullptr;
        const CallResult result = mEffect.GetFlattenedSequenceData(instance, flat);
        HandleStore& handles = mHost.GetHandles();
        const DisposedAtEnd disposed{handles, flat}; // the copy is the host's to free, however its reading ends
        if (result.IsShortOfMemory())
            throw std::bad_alloc();
        if (result.error != PF_Err_NONE)
            throw Error(fmt::format("The effect failed to flatten its sequence data (error {}: {})", result.error,
                                    PrintableText(result.message, std::string::npos)));
        if (flat == nullptr)
            return;
        const auto* bytes = static_cast<const char*>(handles.Lock(flat));
        if (bytes == nullptr)
            throw Error("The effect's flat sequence data cannot be read: its handle cannot be locked");
        const std::vector<char> copy(bytes, bytes + handles.GetSize(flat));
        handles.Unlock(flat);
        into = ToHex(copy);
    }

    struct DisposedAtEnd {
        HandleStore& handles;
        PF_Handle handle; // none: nothing to free
        ~DisposedAtEnd()
        {
            if (handle != nullptr)
                handles.Dispose(handle);
        }
    };

    Host& mHost;
    EffectRunner& mEffect;
    std::filesystem::path mFile;   // the saved file, for messages
    std::filesystem::path mFolder; // its folder, where its footage paths start
};

} // namespace

void ParameterToJson(EffectRunner& effect, const EffectInstance& instance, size_t index, bool flatCustom, json& into)
{
    const PF_ParamDef& value = instance.values.at(index);
    const auto write = [&](const AEGP_StreamVal2& streamValue, json& slot) {
        ParameterValueToJson(effect, instance, value, streamValue, flatCustom, slot);
    };
    StreamToJson(*instance.parameterStreams.at(index), ParameterToStreamValue(value, instance.layerIds[index]),
                 instance.layer->GetOffset(), write, into);
}

json ParameterToJson(EffectRunner& effect, const EffectInstance& instance, size_t index, bool flatCustom)
{
    boundedjson::Document value;
    ParameterToJson(effect, instance, index, flatCustom, value.Root());
    return value.TakeRoot();
}

json SaveProject(Host& host, EffectRunner& effect, const std::filesystem::path& file)
{
    boundedjson::Document project;
    Saver(host, effect, file).Save(project.Root());
    return project.TakeRoot();
}

// The project is made in a document, which a shortage of memory takes apart without allocating,
// and let go once its text is made, before the file is written.
void SaveProjectFile(const std::filesystem::path& file, Host& host, EffectRunner& effect)
{
    try {
        std::string text;
        {
            boundedjson::Document project;
            Saver(host, effect, file).Save(project.Root());
            text = project.Root().dump(2) + "\n";
        }
        WriteWholeFile(file, text);
    } catch (const std::bad_alloc&) { // what was made is let go by now: the message has its memory
        throw OutOfMemory(NoMemoryToWrite(file));
    } catch (const OutOfMemory&) { // the effect's or the importer's, named as what they could not store
        throw OutOfMemory(NoMemoryToWrite(file));
    }
}

} // namespace brimlow::host

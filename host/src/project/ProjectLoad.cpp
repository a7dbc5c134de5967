// Loading a project file into the host's project.

#include "BrimlowHost/project/ProjectFile.h"

#include "ProjectValues.h"

#include "BrimlowHost/project/CustomValues.h"
#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/Error.h"
#include "BrimlowHost/PrintableText.h"
#include "BrimlowHost/files/ReadFile.h"
#include "BrimlowHost/project/HexBytes.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/modules/ImportedFootage.h"
#include "BrimlowHost/project/ParameterValues.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brimlow::host {

namespace {

using nlohmann::json;

// A fault of the file at a place in it.
struct PlaceError {
    std::string place;
    std::string reason;
};

// The trees that the parents linked so far make of the layers, each known by its top (the layer
// without a parent that the others lead up to): disjoint sets joined by size, their paths halved as
// they are followed, so that the whole project's layers take time all but in proportion to their
// number, however long the chains. A layer that was never joined is a tree of its own.
class ParentTrees {
public:
    const Layer* Top(const Layer& layer)
    {
        const auto found = mNodes.find(&layer);
        return found == mNodes.end() ? &layer : mTops[Root(found->second)];
    }

    // `child`, a top, takes `parent` as its parent: its tree joins the parent's, under its top.
    void Join(const Layer& child, const Layer& parent)
    {
        size_t a = Root(Node(child));
        size_t b = Root(Node(parent));
        const Layer* top = mTops[b];
        if (mSizes[a] > mSizes[b])
            std::swap(a, b);
        mUp[a] = b;
        mSizes[b] += mSizes[a];
        mTops[b] = top;
    }

private:
    size_t Node(const Layer& layer)
    {
        const auto [found, added] = mNodes.try_emplace(&layer, mUp.size());
        if (added) {
            mUp.push_back(mUp.size());
            mSizes.push_back(1);
            mTops.push_back(&layer);
        }
        return found->second;
    }

    size_t Root(size_t node)
    {
        while (mUp[node] != node)
            node = mUp[node] = mUp[mUp[node]];
        return node;
    }

    std::unordered_map<const Layer*, size_t> mNodes;
    std::vector<size_t> mUp;           // each node's next node towards its set's root
    std::vector<size_t> mSizes;        // a root's number of nodes
    std::vector<const Layer*> mTops;   // a root's top layer
};

// Why the host refuses a project that needs more memory than it may take: `what` could not be held.
std::string NoMemoryFor(std::string_view what)
{
    return fmt::format("there is not enough memory to hold {}", what);
}

// Runs `load`, which loads what lies at `place`, `what` for the user ("the layer"): a shortage of
// memory, the host's or the effect's, refuses the project there. A refusal made deeper in passes
// as it is.
template <class Load>
decltype(auto) Holding(const std::string& place, std::string_view what, Load load)
{
    try {
        return load();
    } catch (const std::bad_alloc&) {
        throw PlaceError{place, NoMemoryFor(what)};
    } catch (const OutOfMemory&) {
        throw PlaceError{place, NoMemoryFor(what)};
    }
}

// The place of what the file names `name` inside `place`; the name escaped as Quoted escapes it.
std::string Member(const std::string& place, std::string_view name)
{
    return place.empty() ? PrintableText(name) : place + "." + PrintableText(name);
}

class Loader {
public:
    Loader(const std::filesystem::path& file, Host& host, EffectRunner& effect)
        : mFolder(file.parent_path()), mHost(host), mProject(host.GetProject()), mEffect(effect)
    {
        for (size_t index = 1; index < effect.GetParameters().size(); ++index)
            mParameterIndex.emplace(effect.GetParameters()[index].def.name, index);
    }

    void Load(const json& root)
    {
        if (!root.is_object())
            throw PlaceError{"the file", "a JSON object was expected"};
        for (const auto& [key, value] : root.items())
            if (key != "footage" && key != "compositions")
                throw PlaceError{Member("", key), "unknown key (footage, compositions)"};
        const json& footage = List(root, "footage", "");
        for (size_t i = 0; i < footage.size(); ++i) {
            const std::string place = fmt::format("footage[{}]", i);
            Holding(place, "the footage", [&] { LoadFootage(footage[i], place); });
        }
        const json& comps = List(root, "compositions", "");
        for (size_t i = 0; i < comps.size(); ++i) {
            const std::string place = fmt::format("compositions[{}]", i);
            Holding(place, "the composition", [&] { LoadComp(comps[i], place); });
        }
    }

private:
    template <class T>
    T Get(const json& object, const char* key, const std::string& place) const
    {
        const auto found = object.find(key);
        if (found == object.end())
            throw PlaceError{place, fmt::format("\"{}\" is missing", key)};
        try {
            return found->get<T>();
        } catch (const json::exception&) {
            throw PlaceError{place + "." + key, fmt::format("{} is not the right kind of value", JsonExcerpt(*found))};
        }
    }

    // A number of seconds: finite, since the host's times are whole units of a time scale.
    double Seconds(const json& object, const char* key, const std::string& place) const
    {
        const auto seconds = Get<double>(object, key, place);
        if (!std::isfinite(seconds))
            throw PlaceError{place + "." + key, fmt::format("{} is not a time in seconds", seconds)};
        return seconds;
    }

    // Where a layer starts in the composition, in seconds. The host calls the effect at the layer's
    // own times, the composition's less the start, so every time of the composition (as far as
    // host times reach) must stay a host time for the layer.
    double LayerStart(const json& object, const Comp& comp, const std::string& place) const
    {
        const double start = Seconds(object, "start", place);
        const double longest = LongestTime(kCallTimeScale);
        const double end = std::min(comp.GetDuration(), longest);
        if (start > longest || end - start > longest)
            throw PlaceError{place + ".start",
                             fmt::format("{} lies beyond the host's times: a layer of this composition starts from "
                                         "{:.0f} to {:.0f} s, so that its own times stay within {:.0f} s either way "
                                         "(at {} units a second)",
                                         start, std::ceil(end - longest), std::floor(longest), std::floor(longest),
                                         kCallTimeScale)};
        return start;
    }

    // A composition's frame rate (30 when the file gives none). The host counts its times in
    // hundredths of a frame (TimeScale), 32-bit: a rate gives at least one unit a second, and few
    // enough that the composition's times, up to its end or the latest the host runs, stay host
    // times.
    double FrameRate(const json& entry, double duration, const std::string& place) const
    {
        const double rate = entry.contains("frameRate") ? Get<double>(entry, "frameRate", place) : 30.0;
        const double reach = std::clamp(duration, 1.0, kLatestTime);
        const double lowest = 1.0 / kTimeUnitsPerFrame;
        const double highest = std::floor(LongestTime(1) / reach) / kTimeUnitsPerFrame;
        if (!(rate >= lowest && rate <= highest))
            throw PlaceError{place + ".frameRate",
                             fmt::format("{} is not a frame rate the host runs for this composition: from {} to {} "
                                         "frames a second, so that its times up to {} s, counted in hundredths of "
                                         "a frame, fit in 32 bits",
                                         rate, lowest, highest, reach)};
        return rate;
    }

    // A composition's side: a whole number of pixels from 1 to the longest side the host makes.
    // `extent` says which side for the user ("wide").
    A_long Pixels(const json& object, const char* key, const char* extent, const std::string& place) const
    {
        const auto pixels = Get<double>(object, key, place);
        const std::string at = place + "." + key;
        if (pixels > kLargestComposition)
            throw PlaceError{at, fmt::format("{} pixels is too large: a composition is at most {} pixels {}", pixels,
                                             kLargestComposition, extent)};
        if (!(pixels >= 1.0) || pixels != std::floor(pixels))
            throw PlaceError{at, fmt::format("a whole number of pixels from 1 to {} was expected, not {}",
                                             kLargestComposition, JsonExcerpt(object.at(key)))};
        return static_cast<A_long>(pixels);
    }

    // The list under `key`, each of its entries an object; none: an empty list.
    static const json& List(const json& object, const char* key, const std::string& place)
    {
        static const json kNone = json::array();
        const std::string at = place.empty() ? key : place + "." + key;
        const auto found = object.find(key);
        if (found == object.end())
            return kNone;
        if (!found->is_array())
            throw PlaceError{at, fmt::format("a list of {} was expected, not {}", key, JsonExcerpt(*found))};
        for (size_t i = 0; i < found->size(); ++i)
            if (!(*found)[i].is_object())
                throw PlaceError{fmt::format("{}[{}]", at, i), fmt::format("an object was expected, not {}",
                                                                           JsonExcerpt((*found)[i]))};
        return *found;
    }

    // The object of names and values under `key`; none: an empty object.
    static const json& Object(const json& object, const char* key, const std::string& place)
    {
        static const json kNone = json::object();
        const auto found = object.find(key);
        if (found == object.end())
            return kNone;
        if (!found->is_object())
            throw PlaceError{place + "." + key, fmt::format("an object of names and values was expected, not {}",
                                                            JsonExcerpt(*found))};
        return *found;
    }

    void LoadFootage(const json& entry, const std::string& place)
    {
        const std::string name = Get<std::string>(entry, "name", place);
        std::unique_ptr<ImportedFootage> imported;
        try {
            if (entry.contains("saved")) {
                const json& saved = Object(entry, "saved", place);
                const std::string path = Get<std::string>(saved, "path", place + ".saved");
                imported = ImportedFootage::Restore(mHost, PathFromProject(path, mFolder), saved);
            } else {
                imported = ImportedFootage::Import(mHost, PathFromProject(Get<std::string>(entry, "file", place), mFolder));
            }
        } catch (const Error& error) {
            throw PlaceError{place, error.what()};
        }
        Footage& footage = mProject.NewFootage(std::move(imported));
        Item& item = mProject.AddFootageToProject(footage, &mProject.GetRootFolder());
        item.SetName(name);
        mFootage[name] = &item;
    }

    void LoadComp(const json& entry, const std::string& place)
    {
        const A_long width = Pixels(entry, "width", "wide", place);
        const A_long height = Pixels(entry, "height", "high", place);
        const double duration = entry.contains("duration") ? Seconds(entry, "duration", place) : 10.0;
        if (!(duration > 0.0))
            throw PlaceError{place + ".duration",
                             fmt::format("{} s is not a duration: a composition lasts more than 0 s", duration)};
        const double frameRate = FrameRate(entry, duration, place);
        Comp& comp = mProject.AddComp(Get<std::string>(entry, "name", place), width, height, duration, frameRate);
        if (entry.contains("background")) {
            const AEGP_ColorVal colour = Value(entry.at("background"), AEGP_StreamType_COLOR, place + ".background").color;
            comp.SetBackground({colour.redF, colour.greenF, colour.blueF});
        }
        // Layers are listed from the top; each new layer goes on top, so the bottom one comes first.
        const json& layers = List(entry, "layers", place);
        std::vector<std::pair<Layer*, size_t>> made;
        for (size_t i = layers.size(); i-- > 0;) {
            const std::string at = fmt::format("{}.layers[{}]", place, i);
            made.emplace_back(&Holding(at, "the layer", [&]() -> Layer& { return LoadLayer(comp, layers[i], at); }), i);
        }
        for (const auto& [layer, i] : made) {
            const std::string at = fmt::format("{}.layers[{}]", place, i);
            // Named outside the lambda: clang 14, which builds the fuzzers, captures no structured binding.
            const json& entry = layers[i];
            Layer& linked = *layer;
            Holding(at, "the layer", [&] { LinkLayer(comp, linked, entry, at); });
        }
    }

    Layer& LoadLayer(Comp& comp, const json& entry, const std::string& place)
    {
        const std::string type = Get<std::string>(entry, "type", place);
        const std::string name = entry.contains("name") ? Get<std::string>(entry, "name", place) : type;
        Layer* layer = nullptr;
        if (type == "footage") {
            const std::string source = Get<std::string>(entry, "source", place);
            const auto found = mFootage.find(source);
            if (found == mFootage.end())
                throw PlaceError{place + ".source", fmt::format("no footage is named {}", Quoted(source))};
            layer = &mProject.AddLayer(comp, *found->second);
            if (entry.contains("name"))
                layer->SetName(name);
        } else if (type == "solid") {
            layer = &mProject.AddSolidLayer(comp, name);
        } else if (type == "null") {
            layer = &mProject.AddNullLayer(comp, name, comp.GetDuration());
        } else if (type == "camera") {
            layer = &mProject.AddCameraLayer(comp, name, Choice(entry, "cameraType", place, kCameraTypes, "perspective"));
        } else if (type == "light") {
            layer = &mProject.AddLightLayer(comp, name, Choice(entry, "lightType", place, kLightTypes, "point"));
        } else {
            throw PlaceError{place + ".type",
                             fmt::format("{} is not a layer type (footage, solid, null, camera, light)", Quoted(type))};
        }
        const double start = entry.contains("start") ? LayerStart(entry, comp, place) : 0.0;
        const double in = entry.contains("in") ? Seconds(entry, "in", place) : start;
        const double out = entry.contains("out") ? Seconds(entry, "out", place) : comp.GetDuration();
        if (!(out > in))
            throw PlaceError{place, "the out point must come after the in point"};
        layer->SetTimes(in, out - in, start);
        if (entry.contains("3D"))
            layer->SetFlag(AEGP_LayerFlag_LAYER_IS_3D, Get<bool>(entry, "3D", place));
        if (entry.contains("video"))
            layer->SetFlag(AEGP_LayerFlag_VIDEO_ACTIVE, Get<bool>(entry, "video", place));
        LoadTransform(*layer, Object(entry, "transform", place), place + ".transform");
        LoadExpressions(*layer, Object(entry, "expressions", place), place + ".expressions");
        return *layer;
    }

    // What refers to other layers comes once every layer of the composition exists.
    void LinkLayer(Comp& comp, Layer& layer, const json& entry, const std::string& place)
    {
        if (entry.contains("parent")) {
            Layer* parent = FindLayer(comp, Get<std::string>(entry, "parent", place), place + ".parent");
            CheckNoCycle(layer, parent, place + ".parent");
            layer.SetParent(parent);
            mParentTrees.Join(layer, *parent);
        }
        if (entry.contains("effect"))
            LoadEffect(layer, Object(entry, "effect", place), place + ".effect");
    }

    // A layer cannot be its own parent, directly or through the parents of its parent. The layer
    // has no parent yet, so the parent's would lead back to it exactly when it tops the parent's
    // tree; the chain is spelt only then.
    void CheckNoCycle(const Layer& layer, const Layer* parent, const std::string& place)
    {
        if (parent == &layer)
            throw PlaceError{place, fmt::format("the layer {} cannot be its own parent", Quoted(layer.GetName()))};
        if (mParentTrees.Top(*parent) != &layer)
            return;
        std::string chain = Quoted(layer.GetName());
        for (const Layer* up = parent; up != nullptr; up = up->GetParent()) {
            chain += " -> " + Quoted(up->GetName());
            if (up == &layer)
                break;
        }
        throw PlaceError{place, fmt::format("the parents make a cycle, {} (a layer cannot be its own parent, not even "
                                            "through other layers)",
                                            chain)};
    }

    // The first layer of the name from the top, as the composition's map of names finds it.
    static Layer* FindLayer(Comp& comp, const std::string& name, const std::string& place)
    {
        if (Layer* layer = comp.FindLayerByName(name))
            return layer;
        throw PlaceError{place, fmt::format("the composition has no layer named {}", Quoted(name))};
    }

    template <class T>
    T Choice(const json& entry, const char* key, const std::string& place, const std::map<std::string, T>& choices,
             const char* fallback)
    {
        const std::string name = entry.contains(key) ? Get<std::string>(entry, key, place) : fallback;
        const auto found = choices.find(name);
        if (found == choices.end())
            throw PlaceError{place + "." + key, fmt::format("{} is not one of the choices", Quoted(name))};
        return found->second;
    }

    void LoadTransform(Layer& layer, const json& transform, const std::string& place)
    {
        for (const auto& [name, value] : transform.items()) {
            Stream* stream = FindStream(layer, name, place);
            const std::string at = Member(place, name);
            if (!IsKeyframed(value)) {
                stream->SetValue(Value(value, stream->GetType(), at));
                continue;
            }
            const auto take = [&](double seconds, const json& keyValue, const std::string& keyPlace,
                                  KeyInterpolation interpolation) {
                stream->SetKeyframe(seconds, Keyframe{.value = Value(keyValue, stream->GetType(), keyPlace),
                                                      .interpolation = interpolation});
            };
            ForEachKeyframe(value, layer.GetComp(), at, take, stream->GetDefaultInterpolation());
        }
    }

    void LoadExpressions(Layer& layer, const json& expressions, const std::string& place)
    {
        for (const auto& [name, text] : expressions.items())
            LoadExpression(*FindStream(layer, name, place), text, Member(place, name));
    }

    static void LoadExpression(Stream& stream, const json& text, const std::string& place)
    {
        if (!text.is_string())
            throw PlaceError{place, "an expression is text"};
        stream.SetExpression(text.get<std::string>());
        stream.SetExpressionEnabled(!text.get<std::string>().empty());
    }

    Stream* FindStream(Layer& layer, const std::string& name, const std::string& place) const
    {
        for (const auto& [which, stream] : layer.GetStreams())
            if (stream->GetName() == name)
                return stream.get();
        throw PlaceError{Member(place, name),
                         fmt::format("the layer {} has no property of this name", Quoted(layer.GetName()))};
    }

    AEGP_StreamVal2 Value(const json& value, AEGP_StreamType type, const std::string& place) const
    {
        try {
            return StreamValueFromJson(value, type);
        } catch (const ValueError& error) {
            throw PlaceError{place, error.reason};
        }
    }

    // Calls `take` with each keyframe's time (seconds), value, place and interpolation. The host
    // keeps a property's keyframes at whole units of the composition's times: two keyframes in one
    // unit would be one keyframe, and are refused.
    template <class Take>
    void ForEachKeyframe(const json& value, const Comp& comp, const std::string& place, Take take,
                         KeyInterpolation fallback)
    {
        const json& keyframes = value.at("keyframes");
        if (!keyframes.is_array() || keyframes.empty())
            throw PlaceError{place + ".keyframes", "a list of at least one keyframe was expected"};
        std::map<double, std::pair<size_t, double>> units; // each keyframe's unit: its index and time
        for (size_t i = 0; i < keyframes.size(); ++i) {
            const std::string at = fmt::format("{}.keyframes[{}]", place, i);
            const json& keyframe = keyframes[i];
            const double seconds = Seconds(keyframe, "time", at);
            const auto [taken, added] = units.try_emplace(std::round(seconds * comp.GetTimeScale()), i, seconds);
            if (!added)
                throw PlaceError{at + ".time", SameKeyframeTime(seconds, taken->second.first, taken->second.second,
                                                                comp.GetTimeScale())};
            if (!keyframe.contains("value"))
                throw PlaceError{at, "\"value\" is missing"};
            KeyInterpolation interpolation = fallback;
            try {
                interpolation = InterpolationFromJson(keyframe, fallback);
            } catch (const ValueError& error) {
                throw PlaceError{at + ".interpolation", error.reason};
            }
            take(seconds, keyframe.at("value"), at + ".value", interpolation);
        }
    }

    // Why a keyframe at `seconds` is refused where keyframes[`index`] lies at `earlier`.
    static std::string SameKeyframeTime(double seconds, size_t index, double earlier, A_u_long timeScale)
    {
        if (seconds == earlier)
            return fmt::format("keyframes[{}] lies at {} s too: a property has one keyframe at a time", index, seconds);
        return fmt::format("{} s is the same host time as {} s of keyframes[{}] (the composition's times are whole "
                           "units of 1/{} s): a property has one keyframe at a time",
                           seconds, earlier, index, timeScale);
    }

    void LoadEffect(Layer& layer, const json& entry, const std::string& place)
    {
        Holding(place, "the effect's instance", [&] { LoadInstance(layer, entry, place); });
    }

    // An effect's instance on the layer, with its values: the instance holds a value and a stream for
    // each of the effect's parameters, whose memory a shortage may not give, and the effect answers
    // PF_Err_OUT_OF_MEMORY or a bad_alloc of its own for what it could not make.
    void LoadInstance(Layer& layer, const json& entry, const std::string& place)
    {
        PF_Handle flat = nullptr;
        if (const auto saved = entry.find("sequenceData"); saved != entry.end() && !saved->is_null()) {
            const std::vector<char> bytes = Bytes(*saved, place + ".sequenceData");
            flat = mHost.GetHandles().New(bytes.size());
            if (flat == nullptr)
                throw std::bad_alloc();
            std::copy(bytes.begin(), bytes.end(), static_cast<char*>(*flat));
        }
        CallResult result;
        EffectInstance& instance = entry.contains("sequenceData") ? mEffect.OpenInstance(layer, flat, &result)
                                                                  : mEffect.AddInstance(layer, &result);
        if (result.IsShortOfMemory())
            throw std::bad_alloc();
        if (result.error != PF_Err_NONE)
            throw PlaceError{place, fmt::format("the effect failed to set up (error {}: {})", result.error,
                                                PrintableText(result.message, std::string::npos))};
        const json& parameters = Object(entry, "parameters", place);
        for (const auto& [name, value] : parameters.items())
            LoadParameter(instance, name, value, Member(place + ".parameters", name));
        const json& expressions = Object(entry, "expressions", place);
        for (const auto& [name, text] : expressions.items()) {
            const std::string at = Member(place + ".expressions", name);
            const auto found = mParameterIndex.find(name);
            if (found == mParameterIndex.end())
                throw PlaceError{at, "the effect has no parameter of this name"};
            LoadExpression(*instance.parameterStreams[found->second], text, at);
        }
    }

public:
    // The parameter a project names `name`, on the instance's layer.
    void LoadParameter(EffectInstance& instance, const std::string& name, const json& value, const std::string& place)
    {
        const auto found = mParameterIndex.find(name);
        if (found == mParameterIndex.end())
            throw PlaceError{place, "the effect has no parameter of this name"};
        LoadParameter(instance.layer->GetComp(), instance, found->second, value, place);
    }

private:
    void LoadParameter(Comp& comp, EffectInstance& instance, size_t index, const json& value, const std::string& place)
    {
        Stream& stream = *instance.parameterStreams[index];
        if (!IsKeyframed(value)) {
            const ParameterValue parsed = ParameterFromJson(comp, instance, index, value, place);
            if (instance.values[index].param_type == PF_Param_ARBITRARY_DATA)
                CustomValues(mEffect, instance.values[index]).Dispose(instance.values[index].u.arb_d.value);
            instance.values[index].u = parsed.record.u;
            instance.layerIds[index] = parsed.layerId;
            return;
        }
        if (!stream.CanVary() || stream.GetType() == AEGP_StreamType_NO_DATA)
            throw PlaceError{place, "this parameter cannot vary over time"};
        ForEachKeyframe(value, comp, place, [&](double seconds, const json& keyValue, const std::string& keyPlace,
                                          KeyInterpolation interpolation) {
            const ParameterValue parsed = ParameterFromJson(comp, instance, index, keyValue, keyPlace);
            // Keyframes lie in the layer's time.
            stream.SetKeyframe(seconds - instance.layer->GetOffset(),
                               Keyframe{.value = ParameterToStreamValue(parsed.record, parsed.layerId),
                                        .interpolation = interpolation});
        }, stream.GetDefaultInterpolation());
    }

    // A parameter value in the user's units: numbers (a checkbox also true or false, a popup also
    // the choice's name), [x, y] and [x, y, z] pixels, [r, g, b] in 0..1, a layer's name, a custom
    // value's text or, as saved, {"flat": hex}.
    ParameterValue ParameterFromJson(Comp& comp, EffectInstance& instance, size_t index, const json& value,
                                     const std::string& place)
    {
        const ParameterDefinition& definition = mEffect.GetParameters()[index];
        ParameterValue result{.record = instance.values[index]};
        PF_ParamDef& record = result.record;
        switch (record.param_type) {
        case PF_Param_LAYER:
            if (value.is_string())
                result.layerId = FindLayer(comp, value.get<std::string>(), place)->GetId();
            else if (!value.is_null())
                throw PlaceError{place, fmt::format("a layer's name (or null for none) was expected, not {}",
                                                    JsonExcerpt(value))};
            return result;
        case PF_Param_ARBITRARY_DATA: {
            const CustomValues custom(mEffect, record);
            try {
                if (value.is_string())
                    record.u.arb_d.value = custom.Scan(value.get<std::string>());
                else if (value.is_object() && value.contains("flat"))
                    record.u.arb_d.value = custom.Unflatten(Bytes(value.at("flat"), place + ".flat"));
                else
                    throw PlaceError{place, "a custom value is its text or {\"flat\": hex}"};
            } catch (const OutOfMemory&) { // the effect's or the host's
                throw PlaceError{place, NoMemoryFor("the parameter's value")};
            } catch (const std::bad_alloc&) {
                throw PlaceError{place, NoMemoryFor("the parameter's value")};
            } catch (const Error& error) {
                throw PlaceError{place, error.what()};
            }
            return result;
        }
        case PF_Param_POPUP:
            if (value.is_string())
                return PopupByName(definition, result, value.get<std::string>(), place);
            break;
        case PF_Param_GROUP_START:
        case PF_Param_GROUP_END:
        case PF_Param_BUTTON: throw PlaceError{place, "this parameter has no value"};
        default: break;
        }
        const AEGP_StreamVal2 streamValue = Value(value, StreamTypeOfParameter(record.param_type), place);
        StreamValueToParameter(streamValue, record, result.layerId);
        CheckRange(record, streamValue, place);
        return result;
    }

    ParameterValue& PopupByName(const ParameterDefinition& definition, ParameterValue& result, const std::string& name,
                                const std::string& place) const
    {
        size_t start = 0;
        for (A_long choice = 1;; ++choice) {
            const size_t end = definition.names.find('|', start);
            if (definition.names.substr(start, end - start) == name) {
                result.record.u.pd.value = choice;
                return result;
            }
            if (end == std::string::npos)
                throw PlaceError{place, fmt::format("{} is not one of {}", Quoted(name), definition.names)};
            start = end + 1;
        }
    }

    static void CheckRange(const PF_ParamDef& record, const AEGP_StreamVal2& value, const std::string& place)
    {
        const double number = value.one_d;
        if (const auto range = ValueRange(record);
            range && (number < range->first || number > range->second || !std::isfinite(number)))
            throw PlaceError{place, fmt::format("{} lies outside {}..{}", number, range->first, range->second)};
    }

    std::vector<char> Bytes(const json& value, const std::string& place) const
    {
        try {
            if (!value.is_string())
                throw Error("flat bytes are hexadecimal text");
            return FromHex(value.get<std::string>(), "The flat bytes");
        } catch (const Error& error) {
            throw PlaceError{place, error.what()};
        }
    }

    static inline const std::map<std::string, AEGP_CameraType> kCameraTypes = {
        {"perspective", AEGP_CameraType_PERSPECTIVE}, {"orthographic", AEGP_CameraType_ORTHOGRAPHIC}};
    static inline const std::map<std::string, AEGP_LightType> kLightTypes = {{"ambient", AEGP_LightType_AMBIENT},
                                                                             {"parallel", AEGP_LightType_PARALLEL},
                                                                             {"point", AEGP_LightType_POINT},
                                                                             {"spot", AEGP_LightType_SPOT}};

    std::filesystem::path mFolder;
    Host& mHost;
    Project& mProject;
    EffectRunner& mEffect;
    std::map<std::string, size_t> mParameterIndex;
    std::map<std::string, Item*> mFootage;
    ParentTrees mParentTrees;
};

} // namespace

ProjectError::ProjectError(const std::filesystem::path& file, std::string place, std::string reason)
    : Error(fmt::format("{}: {}: {}", file.string(), place, reason))
    , mPlace(std::move(place))
    , mReason(std::move(reason))
{
}

// A shortage of memory refuses the project naming what could not be held (the file's place of
// it), or, met outside any place, the whole of it. The document of a file is taken apart first,
// so that the refusal, and the program's end, have its memory.
void LoadProject(const std::filesystem::path& file, Host& host, EffectRunner& effect)
{
    LoadProject(InputFile(file), host, effect);
}

void LoadProject(const InputFile& opened, Host& host, EffectRunner& effect)
{
    const std::filesystem::path& file = opened.Path();
    boundedjson::Document document = ReadJsonDocument(opened);
    try {
        Loader(file, host, effect).Load(document.Root());
    } catch (PlaceError& error) {
        document.Dismantle();
        throw ProjectError(file, std::move(error.place), std::move(error.reason));
    } catch (const std::bad_alloc&) {
        document.Dismantle();
        throw ProjectError(file, "the file", NoMemoryFor("what it holds"));
    }
}

void LoadProject(const json& root, const std::filesystem::path& file, Host& host, EffectRunner& effect)
{
    try {
        Loader(file, host, effect).Load(root);
    } catch (PlaceError& error) {
        throw ProjectError(file, std::move(error.place), std::move(error.reason));
    } catch (const std::bad_alloc&) {
        throw ProjectError(file, "the file", NoMemoryFor("what it holds"));
    }
}

void LoadParameterValue(EffectRunner& effect, EffectInstance& instance, const std::string& name, const json& value)
{
    try {
        Loader({}, effect.GetHost(), effect).LoadParameter(instance, name, value, "");
    } catch (const PlaceError& error) {
        // A value's own fault has no place; one inside keyframes names where ("keyframes[1].time").
        throw Error(error.place.empty() ? error.reason
                                        : fmt::format("{}: {}", error.place.substr(1), error.reason));
    }
}

} // namespace brimlow::host

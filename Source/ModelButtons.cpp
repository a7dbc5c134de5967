/*
 * Carries out what follows a user's change of a parameter. ReactToChange handles the effect-wide
 * buttons itself and sends indices inside the model groups to ReactInModelGroup, which turns an
 * index into a group and an offset and calls the matching ParametersManager method. CheckModelPath
 * tries out a newly chosen file, and ShowModelInfo reports on a loaded one through the model
 * cache. Both use the settings from CheckSettings, so they ask the cache for the same entry. The
 * two formatters at the end make the numbers in the report readable.
 */
#include "ModelButtons.h"

#include "HostExecutor.h"
#include "Parameters.h"
#include "ParametersManager.h"
#include "Plugin.h"

#include "Brimlow/GaussianSplatAssetCreator.h"
#include "Brimlow/PLYFileReader.h"

#include "PluginBase/Parameters/ParameterValueGetter.h"
#include "PluginBase/Parameters/ParameterValueSetter.h"
#include "PluginBase/StringUtils.h"
#include "PluginBase/Version.h"

#include <fmt/format.h>

#include <exception>
#include <sstream>

namespace {

// The cache is asked by path and settings together, so the trial check and the information box
// must both take their settings from here; a difference would name another entry and convert the
// file again.
GaussianSplatAssetCreator::Settings CheckSettings(const qe::ParameterCurrentValueGetter& getter)
{
    return MakeCreatorSettings(kDrawingQuality, getter.GetInt(ParameterIndex::RenderSettings_maxSphericalHarmonics));
}

std::string ModelInfoHeader(const Plugin& plugin)
{
    return fmt::format("Plugin Version: {}\nRender Info:\n{}", qe::GetVersionString(), plugin.GetRenderDescription());
}

// Group parameters count from 1, hence the subtraction before the remainder. With groups of 20,
// for example, index 23 gives offset 2 and first 21, the index the group-wide actions expect.
void ReactInModelGroup(ParametersManager& manager, const qe::ParameterCurrentValueGetter& getter,
                       const qe::ParameterValueSetter& setter, int32_t index)
{
    const int32_t offset = (index - 1) % kModelGroupSize;
    const int32_t first = index - offset;
    switch (offset) {
    case ModelOffset::model: manager.CheckModelPath(getter, setter, index); break;
    // The file is read from the parameter just before the button, so the two must stay neighbours
    // in the group.
    case ModelOffset::info: manager.ShowModelInfo(getter, index - 1); break;
    case ModelOffset::transform_createNullObject: manager.CreateNullObject(setter, first); break;
    case ModelOffset::transform_unlinkNullObject: manager.UnlinkNullObject(setter, first); break;
    case ModelOffset::modelSettings_copy: manager.CopyGroup(first); break;
    case ModelOffset::modelSettings_paste: manager.PasteGroup(first); break;
    case ModelOffset::modelSettings_reset: CurrentPlugin().ApplyParametersDefaultValues(first); break;
    default: break;
    }
}

} // namespace

// The cast is to a reference, so a plug-in object of another type raises std::bad_cast instead of
// giving null.
Plugin& CurrentPlugin()
{
    return dynamic_cast<Plugin&>(qe::GetPluginBase());
}

void ReactToChange(ParametersManager& manager, const qe::ParameterCurrentValueGetter& getter,
                   const qe::ParameterValueSetter& setter, int32_t index)
{
    // The single buttons are compared first; what remains must lie within the model groups. Index
    // 0 is kept out because the offset in ReactInModelGroup would turn negative.
    if (index == ParameterIndex::Export)
        CurrentPlugin().Export();
    else if (index == ParameterIndex::Debug_captureGAPICalls)
        CurrentPlugin().RequestRenderCapturing();
    else if (index == ParameterIndex::Debug_captureRenderState)
        CurrentPlugin().RequestRenderStateCapturing();
    else if (index >= 1 && index <= kModelCount * kModelGroupSize)
        ReactInModelGroup(manager, getter, setter, index);
}

// A file the model cache does not hold yet is converted once as a trial, with the draw's settings,
// and the asset is destroyed at once: the cache stays as it was, and the next draw loads the
// model through it. A file the reader refuses empties the slot and the refusal is shown; every
// other failure keeps the user's choice and passes up to the host as it was raised: the header
// parser's standard error, the conversion's own qe::Exception, or the shortage of memory.
void ParametersManager::CheckModelPath(const qe::ParameterCurrentValueGetter& getter,
                                       const qe::ParameterValueSetter& setter, int32_t index)
{
    const std::filesystem::path path = getter.GetFilePath(index);
    if (path.empty()) {
        setter.ResetPath(index);
        return;
    }
    Plugin& plugin = CurrentPlugin();
    const GaussianSplatAssetCreator::Settings settings = CheckSettings(getter);
    // A cached file has already been converted with these settings, so the trial is skipped.
    if (plugin.HasCachedModel(path, settings))
        return;
    try {
        GaussianSplatAssetCreator::CreateAsset(path, settings, true, HostExecutor());
    } catch (const PLYFileReader::LoadModelException& exception) {
        // An underlying error goes first, so that the host receives that error and not the wrapper
        // around it.
        if (exception.GetCause())
            std::rethrow_exception(exception.GetCause());
        // The bare throw passes on the same exception object. Only a refusal reaches the reset
        // below.
        if (!exception.IsRefusal())
            throw;
        // The slot is emptied before the message appears; the text uses the local copy of the path
        // and can still name the file.
        setter.ResetPath(index);
        plugin.ShowMessage(
            fmt::format("Failed to load model \"{}\" with error: \"{}\"", qe::PathToUTF8(path), exception.mMessage),
            qe::PluginBaseCommon::MessageType::Error);
    }
}

void ParametersManager::ShowModelInfo(const qe::ParameterCurrentValueGetter& getter, int32_t fileIndex)
{
    Plugin& plugin = CurrentPlugin();
    const std::filesystem::path path = getter.GetFilePath(fileIndex);
    const std::string header = ModelInfoHeader(plugin);
    // Without a file there is nothing to look up, so the user gets instructions and the cache is
    // not touched.
    if (path.empty()) {
        const std::string text = fmt::format(
            "Please import a ply file, add it to a composition and select in popup \"{}\" to apply a model.\n\n{}",
            GetDescriptions().at(static_cast<size_t>(fileIndex)).mFullName, header);
        plugin.MessageBoxWaitResult(qe::StrAsUTF8(text), u8"Model Info");
        return;
    }

    // Converts the file now if the cache lacks it. The asset pointer below is borrowed from this
    // result, which must stay alive until the text is made.
    const qe::ComputeCacheResult<CacheableAsset> cached = plugin.GetCachedModel(path, CheckSettings(getter));
    const GaussianSplatAsset::Asset* asset = cached->GetAsset();
    std::string text;
    // Both conditions are needed: an item with an error, or one without an asset, is reported as a
    // failure.
    if (asset != nullptr && cached->GetError().empty()) {
        const float scale = Plugin::ScaleBBox() ? static_cast<float>(Plugin::GetGlobalScale()) : 1.0f;
        const std::string note =
            Plugin::ScaleBBox()
                ? fmt::format("\nNote: Splat positions were multiplied by {} to match the dimensions of the scene.",
                              scale)
                : std::string();
        // Only the displayed bounds are scaled, the asset is left alone: a minimum of -1.5 at
        // scale 100 reads -150.
        const glm::vec3 min = asset->mBoundsMin * scale;
        const glm::vec3 max = asset->mBoundsMax * scale;
        text = fmt::format("{}\n\nPath: \"{}\"\nSplats: {}\nSpherical Harmonics Degree: {}\nVideo Memory: {}\n\n"
                           "BBox Min: [{}, {}, {}]\nBBox Max: [{}, {}, {}]{}",
                           header, qe::PathToUTF8(path), FormatSplatsCount(asset->mCount), asset->mSHDegree,
                           GetBytesize(cached->GetApproxSize()), min.x, min.y, min.z, max.x, max.y, max.z, note);
    } else {
        text = FailedModelText(path, cached->GetError());
    }
    plugin.MessageBoxWaitResult(qe::StrAsUTF8(text), u8"Model Info");
}

// Splits off three digits at a time from the right. For 1234567 the first pass gives "567" and
// leaves 1234, the second gives "234 567" and leaves 1, which is put in front: "1 234 567". By the
// same steps 1000000 leaves 1000 after one pass and reads "1000 000".
std::string FormatSplatsCount(uint64_t count)
{
    if (count <= 1000)
        return std::to_string(count);
    // The leading group takes what is left once it is at most 1000, so it may read 1000.
    std::string groups;
    uint64_t m = count;
    uint64_t q = 0;
    while (true) {
        // Padding to three digits keeps inner zeros: 1005 reads "1 005", not "1 5".
        groups = fmt::format("{:03}", m % 1000) + (groups.empty() ? "" : " " + groups);
        q = m / 1000;
        if (q <= 1000)
            break;
        m = q;
    }
    return std::to_string(q) + " " + groups;
}

std::string GetBytesize(uint64_t bytes)
{
    static constexpr struct {
        uint64_t mLimit;
        double mDivisor;
        const char* mUnit;
    } kUnits[] = {
        {999ull, 1.0, " B"},
        {999'999ull, 1e3, " kB"},
        {999'999'999ull, 1e6, " MB"},
        {999'999'999'999ull, 1e9, " GB"},
        {999'999'999'999'999ull, 1e12, " TB"},
    };
    // Small counts are printed as whole numbers, with no rounding.
    if (bytes <= 999)
        return std::to_string(bytes) + " B";
    std::ostringstream text;
    text.precision(3);
    // The limits rise, so the first that holds the count picks the unit. 1000000 is over the kB
    // limit and reads "1 MB"; 1234567 is divided by 1e6 and reads "1.23 MB".
    for (const auto& unit : kUnits)
        if (bytes <= unit.mLimit) {
            text << static_cast<double>(bytes) / unit.mDivisor << unit.mUnit;
            return text.str();
        }
    // Reached from 1e15 bytes upward: 2.5e15 reads "2.5 PB".
    text << static_cast<double>(bytes) / 1e15 << " PB";
    return text.str();
}

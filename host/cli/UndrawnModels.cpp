#include "UndrawnModels.h"
#include "EffectSession.h"
#include "QuotedName.h"

#include "CacheableAsset.h"

#include "BrimlowHost/files/ReadFile.h"
#include "BrimlowHost/project/ParameterValues.h"
#include "BrimlowHost/project/Project.h"

#include "ae/Effect.h"

#include <fmt/format.h>

#include <algorithm>

namespace brimlow::cli {

namespace {

// The file of the footage that the layer parameter at `index` chooses; empty for none.
std::string ChosenFile(const host::EffectInstance& instance, size_t index)
{
    const host::Layer* layer = instance.layer->GetComp().FindLayer(instance.layerIds.at(index));
    const host::Item* source = layer != nullptr ? layer->GetSource() : nullptr;
    const host::Footage* footage = source != nullptr ? source->GetFootage() : nullptr;
    return footage != nullptr ? footage->GetPath() : std::string();
}

// Whether the effect's message says that the file failed to load. The host keeps no more of a
// message than PF_MAX_RETURN_MSG_LEN bytes, so one about a long path may end within it.
bool SaysFailed(std::string_view message, const std::string& file)
{
    const std::string failed = FailedModelText(file, "");
    return message.starts_with(failed) || (message.size() >= PF_MAX_RETURN_MSG_LEN && failed.starts_with(message));
}

} // namespace

UndrawnModels::UndrawnModels(EffectSession& session, host::EffectInstance& instance)
    : mSession(session)
    , mInstance(instance)
{
    for (int slot = 1;; ++slot) {
        const PF_ParamIndex model = session.FindParameter(fmt::format("{} Model", slot));
        const PF_ParamIndex shown = session.FindParameter(fmt::format("{} Show Model", slot));
        if (model < 0 || shown < 0)
            break;
        mSlots.push_back({static_cast<size_t>(model), static_cast<size_t>(shown)});
    }
}

void UndrawnModels::Look(double seconds)
{
    mLooked.clear();
    for (const Slot& slot : mSlots) {
        if (host::ValueAt(mSession.runner, mInstance, slot.shown, seconds).record.u.bd.value == 0)
            continue;
        std::string file = ChosenFile(mInstance, slot.model);
        const auto same = [&](const Version& looked) { return looked.file == file; };
        if (!file.empty() && std::none_of(mLooked.begin(), mLooked.end(), same))
            mLooked.push_back({file, splat::ModelFile::StampOf(file)});
    }
}

bool UndrawnModels::Drawn(int32_t frame, const std::vector<std::string>& messages)
{
    bool leftOut = false;
    for (const Version& version : mLooked) {
        auto& failed = mFailed[version.file];
        const bool said = std::any_of(messages.begin(), messages.end(),
                                      [&](const std::string& message) { return SaysFailed(message, version.file); });
        // The version the effect read is the one looked at before the frame only where the file is
        // still that version after it: a file that changed meanwhile (taken away as the effect looked
        // for it) tells no version that failed.
        if (said && splat::ModelFile::StampOf(version.file) == version.stamp)
            failed.insert(version.stamp);
        if (said || version.stamp == splat::FileStamp{} || failed.contains(version.stamp)) {
            LeftOut(frame, version.file);
            leftOut = true;
        }
    }
    return leftOut;
}

// Adds the frame to the file's run that ended with the frame before, for the same reason, or
// begins a run.
void UndrawnModels::LeftOut(int32_t frame, const std::string& file)
{
    std::string reason = host::WhyUnreadable(file).value_or("");
    const auto latest = std::find_if(mRuns.rbegin(), mRuns.rend(), [&](const Run& run) { return run.file == file; });
    if (latest != mRuns.rend() && latest->last + 1 == frame && latest->reason == reason)
        latest->last = frame;
    else
        mRuns.push_back({file, std::move(reason), frame, frame});
}

std::vector<std::string> UndrawnModels::Lines() const
{
    std::vector<std::string> lines;
    for (const Run& run : mRuns) {
        const std::string frames = run.first == run.last ? fmt::format("frame {}", run.first)
                                                         : fmt::format("frames {}-{}", run.first, run.last);
        lines.push_back(fmt::format("{}: model {} not drawn{}", frames, QuotedName(run.file),
                                    run.reason.empty() ? "" : ": " + run.reason));
    }
    return lines;
}

} // namespace brimlow::cli

#include "CacheableAsset.h"

#include "HostExecutor.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/ComputeCache/HasherBase.h"
#include "PluginBase/StringUtils.h"

#include <fmt/format.h>

#include <exception>
#include <optional>
#include <string>

GaussianSplatAssetCreator::Settings MakeCreatorSettings(int32_t quality, int32_t maxSHDegree)
{
    GaussianSplatAssetCreator::Settings settings;
    settings.mQuality = quality;
    settings.mMaxSHDegree = maxSHDegree;
    settings.ApplyQualityLevel();
    return settings;
}

std::string FailedModelText(const std::filesystem::path& path, const std::string& error)
{
    return fmt::format("Failed to load model \"{}\": {}", qe::PathToUTF8(path), error);
}

namespace {

// The full text of a failed load: that of the conversion's own qe::Exception, with its place of
// throw, when the failure stands for one; else the failure's own text. The header parser's
// standard error so becomes an item's text in the reader's words, and one malformed file is an
// item with its error instead of a failure of every frame that draws it.
std::string FailureText(const PLYFileReader::LoadModelException& failure)
{
    if (failure.GetCause()) {
        try {
            std::rethrow_exception(failure.GetCause());
        } catch (const qe::Exception& cause) {
            return cause.what();
        } catch (...) { // not the framework's: the failure's text names it
        }
    }
    return failure.what();
}

} // namespace

CacheableAsset::Options::Options(std::filesystem::path path, const GaussianSplatAssetCreator::Settings& settings)
    : mPath(std::move(path))
    , mSettings(settings)
    , mStamp(splat::ModelFile::StampOf(mPath))
{
}

CacheableAsset::CacheableAsset(const Options& options)
    : mOptions(options)
{
    Convert();
}

// A model that cannot be converted is a valid item: the error is kept and shown to the user
// instead of reading the file again on every frame. The whole conversion reads through one
// handle, whose stamp must be the key's from the opening to the end: else the bytes may not be
// the key's file.
void CacheableAsset::Convert()
{
    const HostExecutor executor;
    std::optional<splat::ModelFile> file;
    try {
        file.emplace(mOptions.mPath);
        mFileChanged = file->OpenedStamp() != mOptions.mStamp;
        if (!mFileChanged)
            mAsset = GaussianSplatAssetCreator::CreateAsset(*file, mOptions.mSettings, mOptions.mLoadFlag != 0,
                                                            executor);
    } catch (const PLYFileReader::LoadModelException& exception) {
        if (exception.IsShortage())
            throw;
        Fail(FailureText(exception));
    } catch (const qe::Exception& exception) {
        Fail(exception.what());
    }
    // A file written to during the conversion may also have failed it (cut short, say).
    if (file && (mFileChanged || file->CurrentStamp() != file->OpenedStamp())) {
        mFileChanged = true;
        mAsset.reset();
        Fail(qe::Exception(QE_HERE, qe::kErrInternalStructDamaged, "The file changed while it was read.").what());
    }
}

void CacheableAsset::Fail(std::string error)
{
    mError = error.empty() ? "Unknown error" : std::move(error);
}

qe::ComputeKey CacheableAsset::GenerateKey(const qe::HasherBase& hasher, const Options& options)
{
    const qe::UniquePtr<qe::HasherBase::State> state = hasher.CreateState();
    const std::wstring path = qe::PathToWide(options.mPath);
    state->AddBytes(path.data(), static_cast<uint32_t>(path.size() * sizeof(wchar_t)));
    state->AddValue(options.mSettings);
    state->AddValue(options.mLoadFlag);
    state->AddValue(options.mStamp.mSize);
    state->AddValue(options.mStamp.mModified);
    return state->Finish();
}

uint64_t CacheableAsset::GetApproxSize() const
{
    if (!mAsset)
        return 0;
    return GaussianSplatAsset::GetSizeInfo(*mAsset).mTotalSize;
}

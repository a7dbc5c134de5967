#include "PluginBase/Misc/ReplacingFile.h"

#include <fmt/format.h>

#include <random>

namespace qe {

namespace {

std::filesystem::path FollowLink(const std::filesystem::path& target)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(target, error))
        return target;
    std::filesystem::path followed = std::filesystem::canonical(target, error);
    return error ? target : followed;
}

// ".XXXXXXXX.saving" with eight random hexadecimal digits: two writers of one target (two renders,
// two hosts) never pick the same partial file.
std::string PartialSuffix()
{
    return fmt::format(".{:08x}.saving", std::random_device{}());
}

} // namespace

ReplacingFile::ReplacingFile(const std::filesystem::path& target)
    : mTarget(FollowLink(target))
{
    std::error_code ignored;
    const std::filesystem::file_status status = std::filesystem::status(mTarget, ignored);
    mInPlace = std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
               !std::filesystem::is_directory(status);
    mPartial = mTarget;
    if (!mInPlace)
        mPartial += PartialSuffix();
}

ReplacingFile::~ReplacingFile()
{
    std::error_code ignored;
    if (!mCommitted && !mInPlace)
        std::filesystem::remove(mPartial, ignored);
}

std::error_code ReplacingFile::Commit()
{
    std::error_code error;
    if (mInPlace) {
        mCommitted = true;
        return error;
    }
    const std::filesystem::file_status old = std::filesystem::status(mTarget, error);
    if (std::filesystem::is_regular_file(old))
        std::filesystem::permissions(mPartial, old.permissions(), error); // best effort, as a copy would
    // Replaces an existing target on every platform (MoveFileEx with MOVEFILE_REPLACE_EXISTING on Windows).
    error.clear();
    std::filesystem::rename(mPartial, mTarget, error);
    mCommitted = !error;
    return error;
}

} // namespace qe

#include "BrimlowHost/ReplacingFile.h"

#include "BrimlowHost/Error.h"

#include <fmt/format.h>

#include <fstream>

namespace brimlow::host {

namespace {

Error CannotWrite(const std::filesystem::path& file)
{
    return Error(fmt::format("{}: cannot be written", file.string()));
}

} // namespace

ReplacingFile::ReplacingFile(std::filesystem::path target)
    : mTarget(std::move(target))
    , mPartial(mTarget.string() + ".saving")
{
}

ReplacingFile::~ReplacingFile()
{
    std::error_code ignored;
    if (!mCommitted)
        std::filesystem::remove(mPartial, ignored);
}

void ReplacingFile::Commit()
{
    std::error_code error;
    std::filesystem::rename(mPartial, mTarget, error);
    if (error)
        throw CannotWrite(mTarget);
    mCommitted = true;
}

void WriteWholeFile(const std::filesystem::path& file, std::string_view bytes)
{
    ReplacingFile replacing(file);
    std::ofstream stream(replacing.Path(), std::ios::binary);
    if (!stream || !stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !(stream.close(), stream))
        throw CannotWrite(file);
    replacing.Commit();
}

} // namespace brimlow::host

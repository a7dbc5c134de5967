#pragma once

#include <filesystem>
#include <string_view>

namespace brimlow::host {

// A file written beside its target ("TARGET.saving") and moved over the target once it is
// complete, so that a failed write never leaves a partial target nor spoils an earlier one.
// Whoever writes fills Path(), checking every write and the close, then calls Commit; a file
// left without Commit is removed.
class ReplacingFile {
public:
    explicit ReplacingFile(std::filesystem::path target);
    ~ReplacingFile();

    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Where to write.
    const std::filesystem::path& Path() const { return mPartial; }
    // Moves the written file over the target; throws Error "TARGET: cannot be written" when it
    // cannot.
    void Commit();

private:
    std::filesystem::path mTarget;
    std::filesystem::path mPartial;
    bool mCommitted = false;
};

// Writes the bytes as the whole file through a ReplacingFile; throws Error "FILE: cannot be
// written" when a write, the close or the move fails.
void WriteWholeFile(const std::filesystem::path& file, std::string_view bytes);

} // namespace brimlow::host

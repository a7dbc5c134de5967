#pragma once

#include "BrimlowHost/files/ReplacingFile.h"

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace brimlow::cli {

struct Context;
class EffectSession;

// A file a command writes, the option or argument that names it ("-o", "SAVED"), and whether a
// file that has its name already is replaced.
struct WrittenFile {
    std::string option;
    std::filesystem::path file;
    host::ExistingFile existing = host::ExistingFile::Replaced;
};

// The files a command reads, known by device and inode, so that an output that is one of them is
// caught whatever path leads to it (a symbolic link, another spelling). Checked once the inputs
// are known and before anything is written: each refusal is a UsageError naming both files.
class InputFiles {
public:
    // The inputs given and the command's plug-in files (Context::pluginFiles).
    InputFiles(const Context& context, const std::vector<std::filesystem::path>& inputs);

    void RefuseOutput(const WrittenFile& output) const;
    // The standard output, when it is a file (appended to): a pipe or a terminal is no input.
    void RefuseStandardOutput() const;

private:
    struct Input {
        dev_t device = 0;
        ino_t inode = 0;
        std::filesystem::path file;
    };
    const Input* Find(dev_t device, ino_t inode) const;

    std::vector<Input> mInputs; // those that exist
};

// The outputs of a run, checked before any work (before the plug-ins are loaded), those not given
// (empty) left out. Two outputs that are one file, by any path that leads to it, are a UsageError
// naming both; then an output where no file can be made (its folder missing, removed or not a
// folder, a folder in its place, a path the system cannot open, a loop of symbolic links, a link of
// another user's on the way, a named pipe or a device of another user's at its name) throws
// host::Error "FILE: cannot be written: REASON", and one whose existing file is refused
// "FILE exists already" (host::CheckWritable). Outputs are followed as they are written, under the
// rule for links (StandInFiles/FolderWalk.h), here too: a link of another user's never leads the
// looks elsewhere.
void CheckOutputs(const std::vector<WrittenFile>& outputs);

// Refuses every output and the standard output that is one of the inputs (InputFiles).
void RefuseOutputsOverInputs(const Context& context, const std::vector<WrittenFile>& outputs,
                             const std::vector<std::filesystem::path>& inputs);

// The files a session's scene reads: the project file, when there is one, and every footage file of
// its project (a quick look's model among them).
std::vector<std::filesystem::path> SceneInputs(EffectSession& session, const std::filesystem::path& project);

} // namespace brimlow::cli

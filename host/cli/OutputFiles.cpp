#include "OutputFiles.h"

#include "Command.h"
#include "EffectSession.h"

#include "BrimlowHost/project/Project.h"
#include "BrimlowHost/files/FollowLink.h"
#include "BrimlowHost/files/ReplacingFile.h"

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

namespace brimlow::cli {

namespace {

// The file that a path leads to, absolute and normal: its symbolic links followed even where the
// file they name does not exist yet, since a link to another output's file leads there once that
// output is written.
std::filesystem::path LinkedFile(const std::filesystem::path& path)
{
    const std::filesystem::path followed = host::FollowLink(path).file;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(followed, error);
    if (error)
        return followed.lexically_normal();
    std::filesystem::path normal = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : normal;
}

// Whether two outputs are one file: the same existing file (by device and inode, so a hard link is
// caught), or the same path once links are followed and the paths made normal.
bool AreOneFile(const std::filesystem::path& first, const std::filesystem::path& second)
{
    struct stat firstStatus {};
    struct stat secondStatus {};
    if (::stat(first.c_str(), &firstStatus) == 0 && ::stat(second.c_str(), &secondStatus) == 0)
        return firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
    return LinkedFile(first) == LinkedFile(second);
}

} // namespace

void CheckOutputs(const std::vector<WrittenFile>& outputs)
{
    for (size_t i = 0; i < outputs.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (!outputs[i].file.empty() && !outputs[j].file.empty() && AreOneFile(outputs[j].file, outputs[i].file))
                throw UsageError(fmt::format("{} '{}' is the file '{}' that {} writes; two outputs may not write one "
                                             "file",
                                             outputs[i].option, outputs[i].file.string(), outputs[j].file.string(),
                                             outputs[j].option));
    for (const WrittenFile& output : outputs)
        if (!output.file.empty())
            host::CheckWritable(output.file, output.existing);
}

InputFiles::InputFiles(const Context& context, const std::vector<std::filesystem::path>& inputs)
{
    for (const auto* files : {&inputs, &context.pluginFiles})
        for (const std::filesystem::path& input : *files)
            if (struct stat status {}; ::stat(input.c_str(), &status) == 0)
                mInputs.push_back({status.st_dev, status.st_ino, input});
}

const InputFiles::Input* InputFiles::Find(dev_t device, ino_t inode) const
{
    for (const Input& input : mInputs)
        if (input.device == device && input.inode == inode)
            return &input;
    return nullptr;
}

void InputFiles::RefuseOutput(const WrittenFile& output) const
{
    struct stat status {};
    if (::stat(output.file.c_str(), &status) != 0)
        return; // a new file, or none given
    if (const Input* input = Find(status.st_dev, status.st_ino))
        throw UsageError(fmt::format("{} '{}' is the file '{}' that the command reads; an output may not replace an "
                                     "input",
                                     output.option, output.file.string(), input->file.string()));
}

void InputFiles::RefuseStandardOutput() const
{
    struct stat status {};
    if (::fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode))
        return;
    if (const Input* input = Find(status.st_dev, status.st_ino))
        throw UsageError(fmt::format("the standard output is the file '{}' that the command reads; an output may "
                                     "not replace an input",
                                     input->file.string()));
}

void RefuseOutputsOverInputs(const Context& context, const std::vector<WrittenFile>& outputs,
                             const std::vector<std::filesystem::path>& inputs)
{
    const InputFiles read(context, inputs);
    for (const WrittenFile& output : outputs)
        read.RefuseOutput(output);
    read.RefuseStandardOutput();
}

std::vector<std::filesystem::path> SceneInputs(EffectSession& session, const std::filesystem::path& project)
{
    std::vector<std::filesystem::path> inputs;
    if (!project.empty())
        inputs.push_back(project);
    for (const host::Item* item : session.host.GetProject().GetItems())
        if (const host::Footage* footage = item->GetFootage())
            inputs.emplace_back(footage->GetPath());
    return inputs;
}

} // namespace brimlow::cli

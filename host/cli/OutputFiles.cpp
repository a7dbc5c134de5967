#include "OutputFiles.h"

#include "Command.h"
#include "EffectSession.h"

#include "BrimlowHost/project/Project.h"
#include "BrimlowHost/files/ReplacingFile.h"

#include <StandInFiles/HeldFolder.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace brimlow::cli {

namespace {

// Where a write of an output goes, as the writer finds it under the rule for links (host::ReplacingFile):
// its folder, held, its name there, and the file that has that name, where one has.
struct Reached {
    standin::Place place;
    std::optional<struct stat> file;
};

// None where no file can be written there, or a link on the way is another user's: the look at the
// output itself (host::CheckWritable) says why.
std::optional<Reached> Reach(const std::filesystem::path& output)
{
    standin::WalkStop stop;
    std::optional<standin::Place> place = standin::FindPlace(output, stop);
    if (!place)
        return std::nullopt;
    Reached reached{std::move(*place), std::nullopt};
    struct stat status {};
    if (::fstatat(reached.place.folder.Descriptor(), reached.place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        reached.file = status;
    return reached;
}

bool AreSameFile(const struct stat& first, const struct stat& second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Whether two outputs are one file: the same existing file (by device and inode, so a hard link is
// caught), or one name in one folder where their links lead, though no file has it yet.
bool AreOneFile(const std::filesystem::path& first, const std::filesystem::path& second)
{
    const std::optional<Reached> one = Reach(first);
    const std::optional<Reached> two = Reach(second);
    if (!one || !two)
        return false;
    if (one->file && two->file)
        return AreSameFile(*one->file, *two->file);
    struct stat folderOne {};
    struct stat folderTwo {};
    return one->place.name == two->place.name && ::fstat(one->place.folder.Descriptor(), &folderOne) == 0 &&
           ::fstat(two->place.folder.Descriptor(), &folderTwo) == 0 && AreSameFile(folderOne, folderTwo);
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
    const std::optional<Reached> reached = Reach(output.file);
    if (!reached || !reached->file)
        return; // a new file, or none given
    if (const Input* input = Find(reached->file->st_dev, reached->file->st_ino))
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

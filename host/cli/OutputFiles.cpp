#include "OutputFiles.h"

#include "Command.h"
#include "EffectSession.h"

#include "BrimlowHost/project/Project.h"

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

namespace brimlow::cli {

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

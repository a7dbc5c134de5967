/*
 * Keeps what one input module gave at its registration, its description and its function table,
 * and answers from them: the name, the extensions claimed, and the basic data made for the module.
 * The constructor gathers the extensions in one normal form, and a lookup puts its question into
 * the same form, so that plain equality decides.
 */
#include "BrimlowHost/modules/InputModule.h"

#include "BrimlowHost/Host.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace brimlow::host {

namespace {

// The message function of the basic data: the headless host records what a module shows.
A_Err ShowModuleMessage(A_Err error, const A_char* message)
{
    Host::Current().GetLog().Add(std::string("input module message (error ") + std::to_string(error) +
                                 "): " + (message != nullptr ? message : ""));
    return A_Err_NONE;
}

std::string ExtensionText(const AEIO_FileExtension& extension)
{
    // The characters may fill the array and leave no room for a NUL, hence the bounded length.
    return std::string(extension.chars, strnlen(extension.chars, sizeof(extension.chars)));
}

} // namespace

std::string NormaliseExtension(std::string_view extension)
{
    // One dot goes at most: ".MOV" becomes "mov", but "..mov" becomes ".mov".
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    std::string normal(extension);
    std::ranges::transform(normal, normal.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return normal;
}

InputModule::InputModule(AEGP_PluginID pluginId, AEGP_IORefcon refcon, const AEIO_ModuleInfo& info,
                         const AEIO_FunctionBlock4& functions)
    : mPluginId(pluginId), mRefcon(refcon), mInfo(info), mFunctions(functions)
{
    // The readable kinds hold the file types first, then the extensions.
    const int first = std::clamp<int>(mInfo.num_filetypes, 0, AEIO_MAX_READ_KINDS);
    // With 2 file types and 3 extensions, entries 2, 3 and 4 are read. A negative count stands for
    // none, and both ends are held to the array's size.
    const int last = std::clamp<int>(first + std::max<int>(mInfo.num_extensions, 0), 0, AEIO_MAX_READ_KINDS);
    for (int i = first; i < last; ++i)
        if (std::string extension = NormaliseExtension(ExtensionText(mInfo.read_kinds[i].ext)); !extension.empty())
            mExtensions.push_back(std::move(extension));
}

std::string InputModule::GetName() const
{
    return std::string(mInfo.name, strnlen(mInfo.name, sizeof(mInfo.name)));
}

bool InputModule::ClaimsExtension(std::string_view extension) const
{
    return std::ranges::find(mExtensions, NormaliseExtension(extension)) != mExtensions.end();
}

AEIO_BasicData InputModule::MakeBasicData() const
{
    return AEIO_BasicData{mPluginId, mRefcon, Host::Current().GetBasicSuite(), &ShowModuleMessage};
}

} // namespace brimlow::host

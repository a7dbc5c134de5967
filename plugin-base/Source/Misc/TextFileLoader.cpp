/*
 * Serves texts by path from a table in memory, which a registration callback fills during
 * construction. Load wraps the text it finds without copying it, so registered text must outlive
 * the loader and the objects it returns.
 */
#include "PluginBase/Misc/TextFileLoader.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/StringUtils.h"

namespace qe {

namespace {

class EmbeddedTextFile final : public TextFileInfo {
public:
    explicit EmbeddedTextFile(std::string_view text)
        : mText(text)
    {
    }
    std::string_view GetText() const override { return mText; }

private:
    std::string_view mText; // borrowed: the plug-in's read-only data
};

} // namespace

TextFileLoader::TextFileLoader()
    : TextFileLoader(&RegisterTextFiles)
{
}

TextFileLoader::TextFileLoader(Registration registration)
{
    registration(*this);
}

void TextFileLoader::Register(std::string path, std::string_view text)
{
    // A path registered twice keeps the later text.
    mFiles.insert_or_assign(std::move(path), text);
}

UniquePtr<TextFileInfo> TextFileLoader::Load(const std::filesystem::path& path) const
{
    // Paths are matched as text, so a file must be registered under the spelling that PathToUTF8
    // gives here.
    const std::string key = PathToUTF8(path);
    const auto found = mFiles.find(key);
    if (found == mFiles.end())
        QE_THROW(kErrInternalStructDamaged, "Failed to open text file \"{}\"", key);
    return MakeUnique<EmbeddedTextFile>(found->second);
}

} // namespace qe

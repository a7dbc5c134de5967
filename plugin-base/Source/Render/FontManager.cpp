#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/Render/Device.h"
#include "PluginBase/Render/Font.h"
#include "PluginBase/StringUtils.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <mutex>
#include <utility>

namespace qe::render {

namespace {

std::vector<char> ReadFontFile(const std::string& path, const std::string& name)
{
    std::ifstream file(UTF8ToPath(path), std::ios::binary | std::ios::ate);
    const std::streamoff size = file ? std::streamoff(file.tellg()) : -1;
    std::vector<char> bytes(size > 0 ? size_t(size) : 0);
    if (size < 0 || !file.seekg(0) || !file.read(bytes.data(), std::streamsize(bytes.size())))
        QE_THROW(512, "Failed to read the file \"{}\" of font \"{}\"", path, name);
    return bytes;
}

} // namespace

FontManager::FontManager()
{
    if (const FT_Error error = FT_Init_FreeType(&mLibrary); error != 0)
        ThrowFreeTypeError(QE_HERE, error, "FT_Init_FreeType(&mLibrary)");
}

FontManager::~FontManager()
{
    try {
        Cleanup();
    } catch (...) {
        WriteCurrentExceptionMessage();
    }
}

void FontManager::Cleanup()
{
    std::lock_guard lock(mLibraryMutex);
    FT_Library library = std::exchange(mLibrary, nullptr);
    if (!library)
        return;
    if (const FT_Error error = FT_Done_FreeType(library); error != 0)
        ThrowFreeTypeError(QE_HERE, error, "FT_Done_FreeType(mLibrary)");
}

UniquePtr<Font> FontManager::CreateSystemFont(Device& device, DescriptorHeap& resourceHeap, DescriptorHeap& samplerHeap,
                                              const std::string& name, int32_t size, int32_t atlasSize)
{
    const std::string path = FindSystemFontFile(name, size);
    return MakeUnique<Font>(device, resourceHeap, samplerHeap, name, *this, ReadFontFile(path, name), size, atlasSize);
}

FontManager::LockedLibrary FontManager::LockLibrary()
{
    return {std::unique_lock(mLibraryMutex), mLibrary};
}

int FontManager::DoneFace(FT_Face face)
{
    std::lock_guard lock(mLibraryMutex);
    return FT_Done_Face(face);
}

} // namespace qe::render

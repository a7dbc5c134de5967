/*
 * Owns the FreeType library handle and creates fonts from system font files. CreateSystemFont
 * finds the file, reads it whole into memory and passes the bytes to a new Font together with this
 * manager. One mutex guards the library: LockLibrary hands the handle out locked, and DoneFace and
 * Cleanup take the same lock.
 */
#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/Render/Device.h"
#include "PluginBase/Render/Font.h"
#include "PluginBase/StringUtils.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace qe::render {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

std::vector<char> ReadFontFile(const std::string& path, const std::string& name)
{
    const std::unique_ptr<std::FILE, FileCloser> file(OpenFontFile(path));
    if (!file)
        QE_THROW(512, "Failed to find the file of the system font \"{}\"", name);
    // A failed seek or tell leaves size at -1, which passes the limit check, allocates nothing and
    // is reported by the last check.
    const long size = std::fseek(file.get(), 0, SEEK_END) == 0 ? std::ftell(file.get()) : -1;
    if (size > kMostFontFileBytes)
        QE_THROW(512,
                 "Failed to read the file \"{}\" of font \"{}\": it is larger than {} MiB, more than any font file",
                 path, name, kMostFontFileBytes >> 20);
    std::vector<char> bytes(size > 0 ? size_t(size) : 0);
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        QE_THROW(512, "Failed to read the file \"{}\" of font \"{}\"", path, name);
    return bytes;
}

FontManager::FontManager()
{
    if (const FT_Error error = FT_Init_FreeType(&mLibrary); error != 0)
        ThrowFreeTypeError(QE_HERE, error, "FT_Init_FreeType(&mLibrary)");
}

FontManager::~FontManager()
{
    try {
        // An exception leaving a destructor would end the program, so a failure is written out as
        // a message instead.
        Cleanup();
    } catch (...) {
        WriteCurrentExceptionMessage();
    }
}

void FontManager::Cleanup()
{
    std::lock_guard lock(mLibraryMutex);
    // Taking the handle out first makes a second Cleanup return early, even when FT_Done_FreeType
    // fails and this throws.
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
    // Braced initialisers run left to right, so the mutex is held before mLibrary is read, and it
    // stays held while the caller keeps the result.
    return {std::unique_lock(mLibraryMutex), mLibrary};
}

int FontManager::DoneFace(FT_Face face)
{
    std::lock_guard lock(mLibraryMutex);
    return FT_Done_Face(face);
}

} // namespace qe::render

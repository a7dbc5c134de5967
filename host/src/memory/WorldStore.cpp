/*
 * Creates zeroed pixel buffers together with the PF_EffectWorld that describes them, and remembers
 * the pixel format of each. The pointer New returns is the address of the world inside its entry,
 * and serves as the key for Dispose and GetPixelFormat.
 */
#include "BrimlowHost/memory/WorldStore.h"

namespace brimlow::host {

A_long WorldStore::GetBytesPerPixel(PF_PixelFormat format)
{
    switch (format) {
    case PF_PixelFormat_ARGB32: return 4;
    case PF_PixelFormat_ARGB64: return 8;
    case PF_PixelFormat_ARGB128: return 16;
    default: return 4;
    }
}

PF_EffectWorld* WorldStore::New(A_long width, A_long height, PF_PixelFormat format, A_long rowBytes)
{
    auto entry = std::make_unique<Entry>();
    // Zero asks for rows without padding: 100 pixels of ARGB64 give 800 bytes a row, and 50 such
    // rows 40000 bytes. Another value is used as given.
    if (rowBytes == 0)
        rowBytes = width * GetBytesPerPixel(format);
    entry->format = format;
    entry->pixels.assign(static_cast<size_t>(rowBytes) * static_cast<size_t>(height), 0);
    PF_EffectWorld& world = entry->world;
    world.width = width;
    world.height = height;
    world.rowbytes = rowBytes;
    world.data = entry->pixels.data();
    world.extent_hint = PF_LRect{0, 0, width, height};
    world.pix_aspect_ratio = PF_RationalScale{1, 1};
    PF_EffectWorld* result = &entry->world;
    const std::lock_guard lock(mMutex);
    mWorlds.emplace(result, std::move(entry));
    return result;
}

void WorldStore::Dispose(PF_EffectWorld* world)
{
    const std::lock_guard lock(mMutex);
    // Erasing the entry frees the world and its pixels together; an unknown pointer changes
    // nothing.
    mWorlds.erase(world);
}

PF_Err WorldStore::GetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format) const
{
    const std::lock_guard lock(mMutex);
    const auto it = mWorlds.find(world);
    if (it == mWorlds.end() || format == nullptr)
        return PF_Err_BAD_CALLBACK_PARAM;
    *format = it->second->format;
    return PF_Err_NONE;
}

} // namespace brimlow::host

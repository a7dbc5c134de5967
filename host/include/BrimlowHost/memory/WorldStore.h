#pragma once

#include "ae/Effect.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace brimlow::host {

// Images the host makes (output worlds of renders) with their pixel formats.
class WorldStore {
public:
    // rowBytes 0 means tight rows. The world lives until Dispose or the host's end.
    PF_EffectWorld* New(A_long width, A_long height, PF_PixelFormat format, A_long rowBytes = 0);
    void Dispose(PF_EffectWorld* world);
    // PF_Err_BAD_CALLBACK_PARAM for a world the host did not make.
    PF_Err GetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format) const;

    static A_long GetBytesPerPixel(PF_PixelFormat format);

private:
    struct Entry {
        PF_EffectWorld world{};
        PF_PixelFormat format = PF_PixelFormat_INVALID;
        std::vector<char> pixels;
    };
    mutable std::mutex mMutex;
    std::map<const PF_EffectWorld*, std::unique_ptr<Entry>> mWorlds;
};

} // namespace brimlow::host

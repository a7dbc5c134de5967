#pragma once

#include <cstdint>

namespace vkcore {

// Settings of the GPU stand-ins, read from the environment each time a device is made, so a
// test can set them before it makes its device:
//   BRIMLOW_GPU_MAX_TEXTURE_SIZE=N   report (and enforce) N as the largest texture edge, so
//                                    that tiling runs with small images
//   BRIMLOW_GPU_UNIFIED_MEMORY=0     report memory as not shared by CPU and GPU, so that the
//                                    managed (synchronised) read-back paths run
//   BRIMLOW_GPU_SOFTWARE_ADAPTER=1   report the adapter as a software one
//   BRIMLOW_GPU_VALIDATION=1         run under the Khronos validation layer, with its
//                                    synchronisation checks, and record its errors and
//                                    warnings and the stand-ins' own (TakeValidationMessages)
//   BRIMLOW_GPU_CAPTURE=1            report GPU capturing as available
struct Settings {
    uint32_t mMaxTextureSize = 0; // 0: the device's own limit
    bool mUnifiedMemory = true;
    bool mSoftwareAdapter = false;
    bool mValidation = false;
    bool mCapture = false;

    static Settings FromEnvironment();
};

} // namespace vkcore

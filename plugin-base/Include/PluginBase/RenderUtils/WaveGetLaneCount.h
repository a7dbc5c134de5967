#pragma once

#include <cstdint>

namespace qe {

namespace render {
class Device;
}

// The lanes of one wave (SIMD group) of the device, measured by one kernel dispatch on the
// calling thread's queue; blocks until the GPU has run it. Ask only when the device reports
// wave operations. Failures of the device pass on.
int32_t WaveGetLaneCount(render::Device& device);

} // namespace qe

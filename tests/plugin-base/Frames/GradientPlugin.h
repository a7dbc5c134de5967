#pragma once

// The colour the frame tests' effect draws at a position of the layer at full resolution: every
// channel depends on the position differently, so a misplaced tile, a wrong scale or a swapped
// channel shows. Straight (not premultiplied) red, green, blue and alpha, each a whole number
// of 255ths so that 8-bit outputs hold it exactly.
#include <array>
#include <cstdint>

namespace brimlow::test {

// What the effect's last draw found: whether its thread's device-cache slot was empty and whether
// a GPU capture was in progress.
struct DrawObservation {
    bool mDeviceCacheEmpty = false;
    bool mCapturing = false;
};
DrawObservation& LastDraw();
// Whether the process's GPU capture is in progress (never on Direct3D 12).
bool GpuCaptureInProgress();

inline std::array<float, 4> GradientColor(int32_t x, int32_t y)
{
    const auto level = [](int32_t value) { return static_cast<float>(((value % 256) + 256) % 256) / 255.0f; };
    return {level(x), level(y), level(x + 2 * y + 7), (128.0f + static_cast<float>(((x + y) % 128 + 128) % 128)) / 255.0f};
}

} // namespace brimlow::test

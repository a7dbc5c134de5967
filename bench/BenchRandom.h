#pragma once
// Deterministic values for generated benchmark models, fast enough to make a 250 MB file in a moment.
#include <cstdint>
#include <string>

namespace bench {

// The header of a plain model file of the scene export's shape: 62 floats a splat (248 bytes).
inline std::string PlainHeader(uint64_t count)
{
    std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(count) + "\n";
    for (const char* name : {"x", "y", "z", "nx", "ny", "nz", "f_dc_0", "f_dc_1", "f_dc_2"})
        header += std::string("property float ") + name + "\n";
    for (int i = 0; i < 45; ++i)
        header += "property float f_rest_" + std::to_string(i) + "\n";
    for (const char* name : {"opacity", "scale_0", "scale_1", "scale_2", "rot_0", "rot_1", "rot_2", "rot_3"})
        header += std::string("property float ") + name + "\n";
    return header + "end_header\n";
}

class Random {
public:
    float Next(float low, float high)
    {
        mState ^= mState << 13;
        mState ^= mState >> 7;
        mState ^= mState << 17;
        return low + (high - low) * float(mState >> 40) / float(1 << 24);
    }
    uint32_t Word() { return uint32_t(Next(0.f, 1.f) * 4294967040.f); }

private:
    uint64_t mState = 0x9E3779B97F4A7C15ull;
};

// The frame benchmarks' cloud, one splat as 59 floats in the order of a plain file's properties
// (position, DC, 45 rest coefficients, opacity, log scales, rotation): positions in a box of
// 2 x 2 x 2 file units, scales e^-7 to e^-5 (about 0.5 to 3.5 pixels of standard deviation at
// the benchmarks' camera).
inline void CloudSplat(Random& random, float* row)
{
    for (int i = 0; i < 3; ++i)
        row[i] = random.Next(-1.0f, 1.0f);
    for (int i = 3; i < 51; ++i)
        row[i] = random.Next(-0.5f, 0.5f) * (i < 6 ? 3.0f : 0.2f);
    row[51] = random.Next(-2.0f, 4.0f);
    for (int i = 52; i < 55; ++i)
        row[i] = random.Next(-7.0f, -5.0f);
    for (int i = 55; i < 59; ++i)
        row[i] = random.Next(-1.0f, 1.0f);
}
inline constexpr int kCloudFloats = 59;

} // namespace bench

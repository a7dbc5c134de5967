#include "PlyFixtures.h"

#include "PluginBase/AE/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace fixtures {

namespace {

int RestCount(int degree) { return (degree + 1) * (degree + 1) * 3 - 3; }

void Append(std::string& out, auto value)
{
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

} // namespace

std::string PlainHeader(uint64_t count, int degree, bool withOpacity)
{
    std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(count) + "\n";
    for (const char* name : {"x", "y", "z", "nx", "ny", "nz", "f_dc_0", "f_dc_1", "f_dc_2"})
        header += std::string("property float ") + name + "\n";
    for (int i = 0; i < RestCount(degree); ++i)
        header += "property float f_rest_" + std::to_string(i) + "\n";
    if (withOpacity)
        header += "property float opacity\n";
    for (const char* name : {"scale_0", "scale_1", "scale_2", "rot_0", "rot_1", "rot_2", "rot_3"})
        header += std::string("property float ") + name + "\n";
    return header + "end_header\n";
}

std::string PlainRows(const std::vector<Splat>& splats, int degree, bool withOpacity)
{
    std::string rows;
    for (const Splat& s : splats) {
        for (int a = 0; a < 3; ++a)
            Append(rows, s.mPosition[a]);
        for (int a = 0; a < 3; ++a)
            Append(rows, 0.f);
        for (int a = 0; a < 3; ++a)
            Append(rows, s.mDc[a]);
        for (int i = 0; i < RestCount(degree); ++i)
            Append(rows, i < int(s.mRest.size()) ? s.mRest[size_t(i)] : 0.f);
        if (withOpacity)
            Append(rows, s.mOpacity);
        for (int a = 0; a < 3; ++a)
            Append(rows, s.mLogScale[a]);
        for (int a = 0; a < 4; ++a)
            Append(rows, s.mRotation[a]);
    }
    return rows;
}

std::string PlainFile(const std::vector<Splat>& splats, int degree, bool withOpacity)
{
    return PlainHeader(splats.size(), degree, withOpacity) + PlainRows(splats, degree, withOpacity);
}

std::string CompressedHeader(uint64_t chunks, uint64_t vertices)
{
    std::string header = "ply\nformat binary_little_endian 1.0\nelement chunk " + std::to_string(chunks) + "\n";
    for (const char* name : {"min_x", "min_y", "min_z", "max_x", "max_y", "max_z", "min_scale_x", "min_scale_y",
                             "min_scale_z", "max_scale_x", "max_scale_y", "max_scale_z"})
        header += std::string("property float ") + name + "\n";
    header += "element vertex " + std::to_string(vertices) + "\n";
    for (const char* name : {"packed_position", "packed_rotation", "packed_scale", "packed_color"})
        header += std::string("property uint ") + name + "\n";
    return header + "end_header\n";
}

std::string CompressedFile(const std::vector<float>& chunkFloats, const std::vector<uint32_t>& vertexWords)
{
    std::string file = CompressedHeader(chunkFloats.size() / 12, vertexWords.size() / 4);
    for (const float f : chunkFloats)
        Append(file, f);
    for (const uint32_t w : vertexWords)
        Append(file, w);
    return file;
}

std::vector<Splat> RandomSplats(size_t count, int degree, uint32_t seed, float edge)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.f, 1.f);
    std::vector<Splat> splats(count);
    for (Splat& s : splats) {
        s.mPosition = glm::vec3(unit(random), unit(random), unit(random)) * (edge * 0.5f);
        s.mDc = glm::vec3(unit(random), unit(random), unit(random)) * 1.5f;
        s.mRest.resize(size_t(RestCount(degree)));
        for (float& r : s.mRest)
            r = unit(random) * 0.3f;
        s.mOpacity = unit(random) * 4.f;
        s.mLogScale = glm::vec3(unit(random), unit(random), unit(random)) * 2.f - 4.f;
        s.mRotation = glm::vec4(unit(random), unit(random), unit(random), unit(random));
    }
    return splats;
}

std::span<const uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string FailureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const qe::Exception& e) {
        EXPECT_EQ(e.GetCode(), 512);
        return e.GetMessageText();
    }
    return "";
}

} // namespace fixtures

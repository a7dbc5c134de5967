#pragma once

#include <cstdint>

namespace qe::render {

// Pixel and vertex formats, in Direct3D 12's order so that back ends map them by table.
enum class Format : uint8_t {
    Unknown = 0,
    R32G32B32A32_FLOAT = 1,
    R32G32B32A32_UINT = 2,
    R32G32B32A32_SINT = 3,
    R32G32B32_FLOAT = 4, // vertex data only
    R16G16B16A16_FLOAT = 5,
    R16G16B16A16_UNORM = 6,
    R16G16B16A16_UINT = 7,
    R16G16B16A16_SNORM = 8,
    R16G16B16A16_SINT = 9,
    R32G32_FLOAT = 10,
    R32G32_UINT = 11,
    R32G32_SINT = 12,
    R8G8B8A8_UNORM = 13,
    R8G8B8A8_UNORM_SRGB = 14,
    R8G8B8A8_UINT = 15,
    R8G8B8A8_SNORM = 16,
    R8G8B8A8_SINT = 17,
    R16G16_FLOAT = 18,
    R16G16_UNORM = 19,
    R16G16_UINT = 20,
    R16G16_SNORM = 21,
    R16G16_SINT = 22,
    D32_FLOAT = 23,
    R32_FLOAT = 24,
    R32_UINT = 25,
    R32_SINT = 26,
    D24_UNORM_S8_UINT = 27,
    X24_TYPELESS_G8_UINT = 28,
    R16_FLOAT = 29,
    D16_UNORM = 30,
    R16_UNORM = 31,
    R16_UINT = 32,
    R16_SNORM = 33,
    R16_SINT = 34,
    R8_UNORM = 35,
    R8_UINT = 36,
    R8_SNORM = 37,
    R8_SINT = 38,
    A8_UNORM = 39,
    B8G8R8A8_UNORM = 40,
    B8G8R8A8_UNORM_SRGB = 41,
};

enum class IndexFormat : int32_t { Uint16 = 0, Uint32 = 1 };

// Bytes of one element of the format. Throws qe::Exception 512 for Unknown and for values
// outside the enumeration.
int32_t GetFormatSizeInBytes(Format format);
// 2 or 4; throws qe::Exception 512 for other values.
int32_t GetIndexFormatSizeInBytes(IndexFormat format);

} // namespace qe::render

// PF ANSI Suite (string copy) and PF Fill Matte Suite (filling worlds with a colour).

#include "Guarded.h"
#include "SuiteEntry.h"

#include "ae/PFUtilSuites.h"

#include <algorithm>
#include <cstring>

namespace brimlow::host {

namespace {

// Answers dest in every case, as strcpy does, and copies nothing if either pointer is null. It
// returns a pointer and not an error code, and it touches no host state, so it has no suite entry
// line and takes no lock. The caller must provide room for the text and its closing zero.
A_char* CopyString(A_char* dest, const A_char* src)
{
    if (dest == nullptr || src == nullptr)
        return dest;
    return std::strcpy(dest, src);
}

// One colour in the pixel layout of a world format: 8-bit, 16-bit (0 to 32768) or float ARGB.
template <class Pixel>
Pixel Convert(const PF_Pixel& color);

template <>
PF_Pixel Convert<PF_Pixel>(const PF_Pixel& color)
{
    return color;
}

// Scales 0..255 to 0..32768, and adding 127 before the division rounds to the nearest value. For 1
// this is 32895 / 255 = 129, where plain division would give 128; 255 gives exactly 32768.
template <>
PF_Pixel16 Convert<PF_Pixel16>(const PF_Pixel& color)
{
    const auto to16 = [](A_u_char v) { return static_cast<A_u_short>((v * 32768 + 127) / 255); };
    return PF_Pixel16{to16(color.alpha), to16(color.red), to16(color.green), to16(color.blue)};
}

// Maps 0 to 0.0 and 255 to 1.0; 51, for example, becomes 0.2.
template <>
PF_PixelFloat Convert<PF_PixelFloat>(const PF_Pixel& color)
{
    const auto toFloat = [](A_u_char v) { return static_cast<PF_FpShort>(v) / 255.0f; };
    return PF_PixelFloat{toFloat(color.alpha), toFloat(color.red), toFloat(color.green), toFloat(color.blue)};
}

// Expects a rectangle already clipped to the world, with right and bottom exclusive, and a Pixel
// type that matches the world's format. The colour is converted once, before the loop.
template <class Pixel>
void FillRows(PF_EffectWorld& world, const PF_Pixel& color, const PF_Rect& rect)
{
    const Pixel pixel = Convert<Pixel>(color);
    for (A_long y = rect.top; y < rect.bottom; ++y) {
        // Rows lie rowbytes apart, which may be more than the width in pixels, so the step is made
        // in bytes before the cast to Pixel. The product is widened first so that it does not
        // overflow 32 bits in a large world.
        auto* row = reinterpret_cast<Pixel*>(static_cast<char*>(world.data) + static_cast<ptrdiff_t>(y) * world.rowbytes);
        std::fill(row + rect.left, row + rect.right, pixel);
    }
}

// Fills the rectangle (null: the whole world) clipped to the world, in world pixel coordinates.
PF_Err Fill(PF_ProgPtr, const PF_Pixel* color, const PF_Rect* rect, PF_EffectWorld* world)
{
    BRIMLOW_SUITE_ENTRY("fill");
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    if (color == nullptr || world == nullptr || host.GetWorlds().GetPixelFormat(world, &format) != PF_Err_NONE)
        return PF_Err_BAD_CALLBACK_PARAM;
    PF_Rect clipped{0, 0, world->width, world->height};
    // A rectangle from -10 to 50 in a world 40 wide becomes 0 to 40.
    if (rect != nullptr)
        clipped = PF_Rect{std::max(rect->left, A_long{0}), std::max(rect->top, A_long{0}),
                          std::min(rect->right, world->width), std::min(rect->bottom, world->height)};
    // A rectangle outside the world ends up reversed, such as 50 to 40 for one from 50 to 60 in a
    // world 40 wide. That is a fill of nothing, which counts as success.
    if (clipped.left >= clipped.right || clipped.top >= clipped.bottom)
        return PF_Err_NONE;
    // The format chooses the pixel type, and with it the pixel size that FillRows steps by. Other
    // formats are refused with the world unchanged.
    switch (format) {
    case PF_PixelFormat_ARGB32: FillRows<PF_Pixel>(*world, *color, clipped); return PF_Err_NONE;
    case PF_PixelFormat_ARGB64: FillRows<PF_Pixel16>(*world, *color, clipped); return PF_Err_NONE;
    case PF_PixelFormat_ARGB128: FillRows<PF_PixelFloat>(*world, *color, clipped); return PF_Err_NONE;
    default: return PF_Err_BAD_CALLBACK_PARAM;
    }
}

const PF_ANSICallbacksSuite1 kANSISuite = GuardedSuite<PF_ANSICallbacksSuite1, &CopyString>();
const PF_FillMatteSuite2 kFillMatteSuite = GuardedSuite<PF_FillMatteSuite2, &Fill>();

} // namespace

void RegisterPFUtilSuites(SuiteRegistry& registry)
{
    registry.Add(kPFANSISuite, kPFANSISuiteVersion1, &kANSISuite);
    registry.Add(kPFFillMatteSuite, kPFFillMatteSuiteVersion2, &kFillMatteSuite);
}

} // namespace brimlow::host

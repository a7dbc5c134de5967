/*
 * Paints the grey placeholder frame with one host fill, without reading the file or the InSpec's
 * options.
 */
#include "Callbacks.h"

#include "CallbackGuard.h"

#include "ae/AEGPSuiteHandler.h"

namespace quillary {

namespace {

// The frame of every PLY footage item: opaque 8-bit grey. The effect reads the file itself.
constexpr PF_Pixel kGrey{255, 50, 50, 50};

bool IsEmpty(const A_LRect& rect)
{
    // Tests the edges, not the area: {5, 5, 5, 5} has no area but is still passed on as a region.
    return rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0;
}

} // namespace

A_Err DrawSparseFrame(AEIO_BasicData* basic, AEIO_InSpecH, const AEIO_DrawSparseFramePB* frame,
                      PF_EffectWorld* world, AEIO_DrawingFlags*)
{
    return RunCallback([&]() -> A_Err {
        const AEGP_SuiteHandler suites(basic != nullptr ? basic->pica_basicP : nullptr);
        PF_Rect region{};
        const bool whole = frame == nullptr || IsEmpty(frame->required_region0);
        if (!whole)
            region = PF_Rect{frame->required_region0.left, frame->required_region0.top,
                             frame->required_region0.right, frame->required_region0.bottom};
        // A null rectangle makes the fill cover the whole world.
        return suites.FillMatteSuite2()->fill(nullptr, &kGrey, whole ? nullptr : &region, world);
    });
}

} // namespace quillary

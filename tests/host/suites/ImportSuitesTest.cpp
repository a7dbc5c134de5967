// The suites the host offers input modules: the InSpec they describe and the worlds they fill.

#include "BrimlowHost/Host.h"

#include "ae/AEIO.h"
#include "ae/PFUtilSuites.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace brimlow::host;

// The tests call suites as a plug-in would, through the typed reference Acquire gets from the
// host's basic suite, and check the effect on the host's own objects. One registers an InSpec,
// changes it through its handle and reads its fields directly; the other makes a world for each
// pixel format and compares its bytes after a fill. Both also pass things the host does not know
// and expect an error code.
template <class Suite>
const Suite& Acquire(Host& host, const char* name, int32_t version)
{
    const void* suite = nullptr;
    EXPECT_EQ(host.GetBasicSuite()->AcquireSuite(name, version, &suite), kSPNoError) << name;
    return *static_cast<const Suite*>(suite);
}

TEST(IOInSuite, DescribesKnownInSpecsAndRefusesUnknownOnesAndBadValues)
{
    Host host;
    const auto& io = Acquire<AEGP_IOInSuite4>(host, kAEGPIOInSuite, kAEGPIOInSuiteVersion4);
    InSpec inSpec;
    // The handle is known to the suite only between this call and RemoveInSpec, which has to come
    // before inSpec goes out of scope: it is destroyed ahead of the host.
    host.GetInputModules().AddInSpec(inSpec);
    const AEIO_InSpecH h = inSpec.GetHandle();

    const AEIO_Handle options = host.GetMemHandles().New("options", 4, true);
    // Starts as something other than null, so the null expected below must have been written by
    // the call.
    AEIO_Handle previous = options;
    EXPECT_EQ(io.AEGP_SetInSpecOptionsHandle(h, options, &previous), A_Err_NONE);
    EXPECT_EQ(previous, nullptr);
    AEIO_Handle current = nullptr;
    EXPECT_EQ(io.AEGP_GetInSpecOptionsHandle(h, &current), A_Err_NONE);
    EXPECT_EQ(current, options);
    // A length of zero is valid as long as the scale is not zero; 0/0 and -1/1 are refused below.
    const A_Time still{0, 1};
    EXPECT_EQ(io.AEGP_SetInSpecDuration(h, &still), A_Err_NONE);
    EXPECT_EQ(io.AEGP_SetInSpecDimensions(h, 64, 32), A_Err_NONE);
    EXPECT_EQ(io.AEGP_SetInSpecDepth(h, 32), A_Err_NONE);
    EXPECT_EQ(inSpec.width, 64);
    EXPECT_EQ(inSpec.height, 32);
    EXPECT_EQ(inSpec.depth, 32);

    const A_Time noScale{0, 0};
    const A_Time negative{-1, 1};
    // The address of a local variable, which was never registered as an InSpec.
    const auto unknown = reinterpret_cast<AEIO_InSpecH>(&previous);
    // The calls run in this order while the table is being built, so all of them are over before
    // the first check.
    const std::pair<const char*, A_Err> refused[] = {
        {"unknown InSpec", io.AEGP_SetInSpecDepth(unknown, 24)},
        {"unknown InSpec's options", io.AEGP_GetInSpecOptionsHandle(unknown, &current)},
        {"no place for the previous options", io.AEGP_SetInSpecOptionsHandle(h, nullptr, nullptr)},
        {"duration without a scale", io.AEGP_SetInSpecDuration(h, &noScale)},
        {"negative duration", io.AEGP_SetInSpecDuration(h, &negative)},
        {"empty dimensions", io.AEGP_SetInSpecDimensions(h, 0, 128)},
        {"no interlace label", io.AEGP_SetInSpecInterlaceLabel(h, nullptr)},
    };
    for (const auto& [what, error] : refused)
        EXPECT_EQ(error, A_Err_PARAMETER) << what;
    EXPECT_EQ(inSpec.width, 64); // unchanged by the refused calls
    // The refused call asked for null options, so it must have failed before replacing the ones
    // held.
    EXPECT_EQ(inSpec.options, options);
    host.GetInputModules().RemoveInSpec(inSpec);
}

TEST(FillMatteSuite, FillsTheClippedRectangleInEachPixelFormat)
{
    Host host;
    const auto& fill = Acquire<PF_FillMatteSuite2>(host, kPFFillMatteSuite, kPFFillMatteSuiteVersion2);
    const PF_Pixel grey{255, 50, 50, 50};
    // The fill colour is always given in 8 bits and scaled to the world's depth: 50 * 32768 / 255
    // is 6425.1, kept as 6425, and 255 becomes 32768.
    const PF_Pixel16 grey16{32768, 6425, 6425, 6425}; // the 16-bit range is 0 to 32768
    // Compared byte for byte below, so the host's division has to give exactly these floats.
    const PF_PixelFloat greyFloat{1.0f, 50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f};
    const struct {
        PF_PixelFormat format;
        const void* expected;
        size_t size;
    } formats[] = {{PF_PixelFormat_ARGB32, &grey, sizeof(grey)},
                   {PF_PixelFormat_ARGB64, &grey16, sizeof(grey16)},
                   {PF_PixelFormat_ARGB128, &greyFloat, sizeof(greyFloat)}};
    // Right and bottom are exclusive: clipped to the world, columns 0 and 1 of rows 1 and 2
    // remain, 4 pixels of the 9.
    const PF_Rect rect{-2, 1, 2, 9}; // runs off the left and bottom edges of a 3 x 3 world
    for (const auto& f : formats) {
        PF_EffectWorld* world = host.GetWorlds().New(3, 3, f.format, 64);
        ASSERT_EQ(fill.fill(nullptr, &grey, &rect, world), PF_Err_NONE);
        for (A_long y = 0; y < 3; ++y)
            for (A_long x = 0; x < 3; ++x) {
                // Rows are stepped by rowbytes, since a row may be longer than its three pixels.
                const char* pixel = static_cast<char*>(world->data) + y * world->rowbytes + x * f.size;
                const bool inside = x < 2 && y >= 1;
                // Pixels outside the rectangle must still be zero, which checks both that a new
                // world starts cleared and that the fill stays within its bounds.
                const std::vector<char> zero(f.size, 0);
                EXPECT_EQ(std::memcmp(pixel, inside ? f.expected : zero.data(), f.size), 0)
                    << f.format << " " << x << "," << y;
            }
        host.GetWorlds().Dispose(world);
    }
    // A world not made by GetWorlds().New is refused, even though its structure is a valid, zeroed
    // one.
    PF_EffectWorld notTheHosts{};
    EXPECT_EQ(fill.fill(nullptr, &grey, nullptr, &notTheHosts), PF_Err_BAD_CALLBACK_PARAM);
}

} // namespace

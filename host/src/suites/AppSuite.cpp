// PF AE App Suite: the application's theme colours and its colour picker.

#include "Guarded.h"
#include "SuiteEntry.h"

#include "ae/EffectSuites.h"

#include <fmt/format.h>

namespace brimlow::host {

namespace {

// A dark theme, 16-bit channels.
PF_App_Color ThemeColor(PF_App_ColorType type)
{
    // Each colour is red, green, blue on a scale where 0xFFFF is full intensity.
    switch (type) {
    case PF_App_Color_FRAME: return {0x2000, 0x2000, 0x2000};
    case PF_App_Color_TEXT: return {0xC000, 0xC000, 0xC000};
    case PF_App_Color_HILITE: return {0x3000, 0x8000, 0xFFFF};
    case PF_App_Color_PANEL_BACKGROUND: return {0x2800, 0x2800, 0x2800};
    // A type without a case of its own gets this mid grey (0x8000 of 0xFFFF, about half), so
    // AppGetColor answers it like a listed one instead of failing.
    default: return {0x8000, 0x8000, 0x8000};
    }
}

// Takes the same table entry that AppGetColor returns for PF_App_Color_PANEL_BACKGROUND, so the
// two agree.
PF_Err AppGetBgColor(PF_App_Color* colorP)
{
    BRIMLOW_SUITE_ENTRY("PF_AppGetBgColor");
    BRIMLOW_REQUIRE(colorP != nullptr);
    *colorP = ThemeColor(PF_App_Color_PANEL_BACKGROUND);
    return PF_Err_NONE;
}

PF_Err AppGetColor(PF_App_ColorType type, PF_App_Color* colorP)
{
    BRIMLOW_SUITE_ENTRY("PF_AppGetColor");
    BRIMLOW_REQUIRE(colorP != nullptr);
    *colorP = ThemeColor(type);
    return PF_Err_NONE;
}

// No dialog opens: the pickedColor setting, made before the call, plays the user's answer, and an
// empty setting stands for cancelling.
PF_Err AppColorPickerDialog(const A_char* title, const PF_PixelFloat* sample, PF_Boolean, PF_PixelFloat* result)
{
    BRIMLOW_SUITE_ENTRY("PF_AppColorPickerDialog");
    BRIMLOW_REQUIRE(sample != nullptr && result != nullptr);
    const auto& picked = host.GetSettings().pickedColor;
    // Logged before the cancel check, so both outcomes leave an entry; a null title is written as
    // an empty string.
    host.GetLog().Add(fmt::format("colour picker \"{}\" from ({}, {}, {}, {}): {}", title != nullptr ? title : "",
                                  sample->alpha, sample->red, sample->green, sample->blue,
                                  picked ? "picked" : "cancelled"));
    // On cancel the result stays untouched. Otherwise the setting's four values are copied in
    // PF_PixelFloat's member order, alpha first.
    if (!picked)
        return PF_Interrupt_CANCEL;
    *result = PF_PixelFloat{(*picked)[0], (*picked)[1], (*picked)[2], (*picked)[3]};
    return PF_Err_NONE;
}

const PF_AppSuite1 kAppSuite = GuardedSuite<PF_AppSuite1, &AppGetBgColor, &AppGetColor, &AppColorPickerDialog>();

} // namespace

void RegisterAppSuite(SuiteRegistry& registry)
{
    registry.Add(kPFAppSuite, kPFAppSuiteVersion1, &kAppSuite);
}

} // namespace brimlow::host

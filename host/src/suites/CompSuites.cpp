// AEGP Comp Suite, versions 9 and 25.

#include "Guarded.h"
#include "SuiteEntry.h"

#include <utf8.h>

namespace brimlow::host {

namespace {

// The handle is the host object's own address under another type, so nothing is allocated for the
// caller to free.
A_Err GetCompFromItem(AEGP_ItemH itemH, AEGP_CompH* compPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetCompFromItem");
    BRIMLOW_FIND(Item, item, itemH);
    BRIMLOW_REQUIRE(compPH != nullptr);
    *compPH = reinterpret_cast<AEGP_CompH>(item->GetComp());
    return A_Err_NONE;
}

A_Err GetItemFromComp(AEGP_CompH compH, AEGP_ItemH* itemPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetItemFromComp");
    BRIMLOW_FIND(Comp, comp, compH);
    BRIMLOW_REQUIRE(itemPH != nullptr);
    *itemPH = reinterpret_cast<AEGP_ItemH>(&comp->GetItem());
    return A_Err_NONE;
}

A_Err CreateNullInComp(const A_UTF16Char* nameZ, AEGP_CompH compH, const A_Time* durationPT, AEGP_LayerH* layerPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_CreateNullInComp");
    BRIMLOW_FIND(Comp, comp, compH);
    BRIMLOW_REQUIRE(nameZ != nullptr && layerPH != nullptr);
    // The view finds its length by searching for the terminating zero, hence the null check first.
    // utf16to8 throws on an unpaired surrogate, which happens before a layer is added.
    const std::string name = utf8::utf16to8(std::u16string_view(reinterpret_cast<const char16_t*>(nameZ)));
    // A null duration is valid and makes the layer as long as the composition.
    const double duration = durationPT != nullptr ? ToSeconds(*durationPT) : comp->GetDuration();
    *layerPH = reinterpret_cast<AEGP_LayerH>(&host.GetProject().AddNullLayer(*comp, name, duration));
    return A_Err_NONE;
}

const AEGP_CompSuite4 kCompSuite9 = GuardedSuite<AEGP_CompSuite4, &GetCompFromItem, &GetItemFromComp>();
const AEGP_CompSuite11 kCompSuite25 = GuardedSuite<AEGP_CompSuite11, &CreateNullInComp>();

} // namespace

void RegisterCompSuites(SuiteRegistry& registry)
{
    // Both tables share one suite name and only the version tells them apart, so each version
    // constant must stay paired with the table of its own struct type.
    registry.Add(kAEGPCompSuite, kAEGPCompSuiteVersion4, &kCompSuite9);
    registry.Add(kAEGPCompSuite, kAEGPCompSuiteVersion11, &kCompSuite25);
}

} // namespace brimlow::host

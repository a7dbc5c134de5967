/*
 * Wraps a host composition handle: it counts, finds and adds layers, and gives the composition as
 * a project item. The handle is passed to the base as not owned. Each call starts from a null or
 * zero result, lets the host fill it, raises a host error as an exception, and wraps the result
 * with the same suites object.
 */
#include "PluginBase/AE/AEGP/Comp.h"

#include "PluginBase/AE/AEGP/Item.h"
#include "PluginBase/AE/AEGP/Layer.h"
#include "PluginBase/AE/CheckAE.h"
#include "PluginBase/StringUtils.h"

#include <fmt/format.h>

#include <set>

namespace qe::AEGP {

Comp::Comp(Suites& suites, AEGP_CompH handle) : ObjectBase(suites, 0), mCompHandle(handle)
{
}

A_long Comp::GetCompNumLayers()
{
    A_long numLayers = 0;
    QE_CHECK_AE(GetSuites().LayerSuite8()->AEGP_GetCompNumLayers(mCompHandle, &numLayers));
    return numLayers;
}

Layer Comp::GetCompLayerByIndex(A_long layerIndex)
{
    AEGP_LayerH layerH = nullptr;
    QE_CHECK_AE(GetSuites().LayerSuite8()->AEGP_GetCompLayerByIndex(
        mCompHandle, layerIndex, &layerH));
    return Layer(GetSuitesObject(), layerH);
}

bool Comp::IsAddLayerValid(const Item& itemToAdd)
{
    A_Boolean isValid = FALSE;
    QE_CHECK_AE(GetSuites().LayerSuite8()->AEGP_IsAddLayerValid(
        itemToAdd.mItemHandle, mCompHandle, &isValid));
    return isValid != FALSE;
}

Layer Comp::AddLayer(const Item& itemToAdd)
{
    AEGP_LayerH layerH = nullptr;
    QE_CHECK_AE(GetSuites().LayerSuite8()->AEGP_AddLayer(
        itemToAdd.mItemHandle, mCompHandle, &layerH));
    return Layer(GetSuitesObject(), layerH);
}

Layer Comp::GetLayerFromLayerID(AEGP_LayerIDVal layerId)
{
    AEGP_LayerH layerH = nullptr;
    QE_CHECK_AE(GetSuites().LayerSuite8()->AEGP_GetLayerFromLayerID(
        mCompHandle, layerId, &layerH));
    return Layer(GetSuitesObject(), layerH);
}

Item Comp::GetItemFromComp()
{
    AEGP_ItemH itemH = nullptr;
    QE_CHECK_AE(GetSuites().CompSuite4()->AEGP_GetItemFromComp(mCompHandle, &itemH));
    return Item(GetSuitesObject(), itemH);
}

Layer Comp::CreateNullInComp(const std::string& name, const A_Time* duration)
{
    // The host gets a bare pointer into this string, so it has to stay alive until the call
    // returns. A name that is not valid UTF-8 raises an exception before the host is called.
    const std::u16string u16Str = UTF8ToUTF16(StrAsUTF8View(name));
    AEGP_LayerH layerH = nullptr;
    QE_CHECK_AE(GetSuites().CompSuite11()->AEGP_CreateNullInComp(
        reinterpret_cast<const A_UTF16Char*>(u16Str.c_str()), mCompHandle, duration, &layerH));
    return Layer(GetSuitesObject(), layerH);
}

// Compares the names of the layers' sources, not the layers' own names. A source name that merely
// begins with the base also counts as taken: with base "Light" and a source "Lighting", the result
// is "Light 1"; with "Light" and "Light 1" it is "Light 2".
std::string MakeUniqueName(Comp& comp, const std::string& base)
{
    std::set<std::string> taken;
    const A_long count = comp.GetCompNumLayers();
    for (A_long i = 0; i < count; ++i) {
        std::string sourceName = comp.GetCompLayerByIndex(i).GetSourceName();
        if (sourceName.starts_with(base))
            taken.insert(std::move(sourceName));
    }
    if (taken.empty())
        return base;
    for (int n = 1; n <= 999; ++n) {
        std::string candidate = fmt::format("{} {}", base, n);
        if (!taken.contains(candidate))
            return candidate;
    }
    // All names from 1 to 999 are in use; callers must be ready for an empty result.
    return {};
}

} // namespace qe::AEGP

/*
 * Turns a reference to a framework object into one to its General class, choosing the target type
 * at compile time. The macro adds the place of the call and the argument's text, and
 * DownCastGeneral hands them to DownCastChecked together with the GeneralClass table. The primary
 * template has no definition, so a framework class needs its own specialisation here before it can
 * be cast.
 */
#pragma once

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Render/DownCast.h"
#include "PluginBase/Render/General/DescriptorHeapGeneral.h"
#include "PluginBase/Render/General/DescriptorRangeGeneral.h"
#include "PluginBase/Render/General/RootSignatureGeneral.h"

#include <string_view>

namespace qe::render {

// The General family's table of framework class to General class.
template <class Base>
struct GeneralClass;
template <>
struct GeneralClass<RootSignature> {
    using Type = RootSignatureGeneral;
    // The framework name comes first and the General name second, as in the other specialisations.
    static constexpr std::string_view kNames[2] = {"RootSignature", "RootSignatureGeneral"};
};
template <>
struct GeneralClass<DescriptorHeap> {
    using Type = DescriptorHeapGeneral;
    static constexpr std::string_view kNames[2] = {"DescriptorHeap", "DescriptorHeapGeneral"};
};
template <>
struct GeneralClass<DescriptorRange> {
    using Type = DescriptorRangeGeneral;
    static constexpr std::string_view kNames[2] = {"DescriptorRange", "DescriptorRangeGeneral"};
};

template <class Base>
auto& DownCastGeneral(const char* file, int line, const char* function, std::string_view expression, Base& object)
{
    return DownCastChecked<GeneralClass>(file, line, function, expression, object);
}

} // namespace qe::render

// A refusal names the argument as written here.
#define QE_DOWN_CAST_GENERAL(object) ::qe::render::DownCastGeneral(QE_HERE, #object, object)

#include "PluginBase/Parameters/ParameterDefaultValueGetter.h"

namespace qe {
namespace {

// glm's vectors are not zeroed by their default constructor: the fallback is given explicitly.
template <class Map>
typename Map::mapped_type Find(const Map& map, int32_t index, const typename Map::mapped_type& fallback)
{
    const auto found = map.find(index);
    return found != map.end() ? found->second : fallback;
}

} // namespace

int32_t ParameterDefaultValueGetter::DoGetInt(const ParameterDescription& description) const
{
    return Find(mInts, description.mDescriptionIndex, 0);
}

double ParameterDefaultValueGetter::DoGetDouble(const ParameterDescription& description) const
{
    const double value = Find(mDoubles, description.mDescriptionIndex, 0.0);
    // Percent sliders are described in percent and read as fractions.
    return description.HasFlag(ParameterDefinitionFlag::DisplayPercent) ? value * 0.01 : value;
}

glm::vec2 ParameterDefaultValueGetter::DoGetVec2(const ParameterDescription& description) const
{
    return Find(mVec2s, description.mDescriptionIndex, glm::vec2(0.0f));
}

glm::vec3 ParameterDefaultValueGetter::DoGetVec3(const ParameterDescription& description) const
{
    return Find(mVec3s, description.mDescriptionIndex, glm::vec3(0.0f));
}

bool ParameterDefaultValueGetter::DoGetBool(const ParameterDescription& description) const
{
    return Find(mBools, description.mDescriptionIndex, false);
}

std::filesystem::path ParameterDefaultValueGetter::DoGetFilePath(const ParameterDescription&) const
{
    return {};
}

int32_t ParameterDefaultValueGetter::DoGetEnumValue(const ParameterDescription& description) const
{
    return Find(mEnums, description.mDescriptionIndex, 0);
}

std::string ParameterDefaultValueGetter::DoGetCustomString(const ParameterDescription& description) const
{
    return Find(mCustomStrings, description.mDescriptionIndex, {});
}

} // namespace qe

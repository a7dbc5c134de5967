#include "PluginBase/Parameters/ParameterDefaultValueGetter.h"

#include "PluginBase/Parameters/ParametersManagerBase.h"

namespace qe {
namespace {

// glm's vectors are not zeroed by their default constructor: the fallback is given explicitly.
template <class Map>
typename Map::mapped_type Find(const Map& map, int32_t index, const typename Map::mapped_type& fallback)
{
    const auto found = map.find(index);
    return found != map.end() ? found->second : fallback;
}

// A composite's default is stored as one vec3 under the composite's description index, which its
// sub-controls share. When a sub-control is read (an Angle3D's angles, a Point3's parts in modes
// 1 and 2), this says which components of that vec3 it stands for: the first and the count.
struct CompositePart {
    int mFirst = 0;
    int mCount = 0;
};

CompositePart FindCompositePart(const ParameterDescription& composite, const ParameterDescription& part)
{
    if (&composite == &part)
        return {};
    if (composite.mControl == ControlType::Angle3D) {
        const auto& settings = composite.GetSettings<ParameterAngle3DSettings>();
        const ParameterDescription* axes[] = {&settings.mX, &settings.mY, &settings.mZ};
        for (int axis = 0; axis < 3; ++axis)
            if (axes[axis] == &part)
                return {axis, 1};
    } else if (composite.mControl == ControlType::Point3) {
        const auto& settings = composite.GetSettings<ParameterPoint3Settings>();
        if (&settings.mXY == &part)
            return {0, 2};
        const ParameterDescription* axes[] = {&settings.mX, &settings.mY, &settings.mZ};
        for (int axis = 0; axis < 3; ++axis)
            if (axes[axis] == &part)
                return {axis, 1};
    }
    return {};
}

} // namespace

CompositePartDefault ParameterDefaultValueGetter::FindCompositeDefault(const ParameterDescription& description) const
{
    const int32_t index = description.mDescriptionIndex;
    if (index < 0 || static_cast<size_t>(index) >= GetDescriptions().GetManager().GetDescriptions().size())
        return {};
    const auto part = FindCompositePart(GetDescriptions().GetDesc(index), description);
    if (part.mCount == 0)
        return {};
    const glm::vec3 value = Find(mVec3s, index, glm::vec3(0.0f));
    return {true, glm::vec2(value[part.mFirst], part.mCount == 2 ? value[part.mFirst + 1] : 0.0f)};
}

int32_t ParameterDefaultValueGetter::DoGetInt(const ParameterDescription& description) const
{
    return Find(mInts, description.mDescriptionIndex, 0);
}

double ParameterDefaultValueGetter::DoGetDouble(const ParameterDescription& description) const
{
    if (const auto part = FindCompositeDefault(description); part.mFound)
        return part.mValue.x;
    const double value = Find(mDoubles, description.mDescriptionIndex, 0.0);
    // Percent sliders are described in percent and read as fractions.
    return description.HasFlag(ParameterDefinitionFlag::DisplayPercent) ? value * 0.01 : value;
}

glm::vec2 ParameterDefaultValueGetter::DoGetVec2(const ParameterDescription& description) const
{
    if (const auto part = FindCompositeDefault(description); part.mFound)
        return part.mValue;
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

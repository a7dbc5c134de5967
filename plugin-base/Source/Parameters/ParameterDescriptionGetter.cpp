/*
 * Finds descriptions by their position in the manager's list; an index outside it, negative ones
 * included, throws, and the value type is ignored.
 */
#include "PluginBase/Parameters/ParameterDescriptionGetter.h"

#include "PluginBase/Parameters/ParametersManagerBase.h"

namespace qe {

const ParameterDescription& ParameterDescriptionGetter::GetDesc(int32_t descriptionIndex) const
{
    return mManager.GetDescriptions().at(static_cast<size_t>(descriptionIndex));
}

const ParameterDescription& ParameterDescriptionGetter::GetDesc(int32_t descriptionIndex, ParameterValueType) const
{
    return GetDesc(descriptionIndex);
}

} // namespace qe

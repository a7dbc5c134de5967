/*
 * Looks up a description's flags and deals out parameter indexes.
 */
#include "PluginBase/Parameters/ParameterDescription.h"

#include "PluginBase/AE/Exception.h"

#include <algorithm>

namespace qe {

bool ParameterDescription::HasFlag(ParameterDefinitionFlag flag) const
{
    return std::find(mFlags.begin(), mFlags.end(), flag) != mFlags.end();
}

// Returns the first index free for the next description: from 5, an Angle3D gives 8, a Point3 7 in
// mode 1 and 6 in mode 0.
int32_t ParameterDescription::AssignParameterIndex(int32_t first)
{
    if (mControl == ControlType::Point3) {
        const int32_t mode = GetSettings<ParameterPoint3Settings>().mMode;
        if (mode != 0 && mode != 1)
            QE_THROW(kErrInternalStructDamaged, "Unexpected Point3 config.");
        mParameterIndex = first;
        return first + (mode == 1 ? 2 : 1);
    }
    mParameterIndex = first;
    return first + (mControl == ControlType::Angle3D ? 3 : 1);
}

} // namespace qe

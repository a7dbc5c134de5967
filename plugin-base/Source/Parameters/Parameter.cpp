/*
 * Hands out a parameter's value getters by reference, throwing while the pointer is still unset,
 * so that callers need no null test.
 */
#include "PluginBase/Parameters/Parameter.h"

namespace qe {

const ParameterCurrentValueGetter& ParameterBase::GetCurrentValueGetter() const
{
    if (!mCurrent)
        QE_THROW(kErrInternalStructDamaged, "Failed to get the current value getter.");
    return *mCurrent;
}

const ParameterTemporalValueGetter& ParameterBase::GetTemporalValueGetter() const
{
    if (!mTemporal)
        QE_THROW(kErrInternalStructDamaged, "Failed to get the temporal value getter.");
    return *mTemporal;
}

} // namespace qe

/*
 * Default answers for interacts: visible in each context, and a hit test of the frame that counts
 * its four borders as inside.
 */
#include "PluginBase/Parameters/Custom/InteractBase.h"

namespace qe {

bool InteractBase::IsVisible(ContextType, const ParameterCurrentValueGetter&) const
{
    return true;
}

bool InteractBase::IsInside(const InputInfo& info)
{
    const glm::vec2 m = info.mPosition;
    const glm::vec4 frame = info.mFrame;
    return frame.x <= m.x && m.x <= frame.x + frame.z && frame.y <= m.y && m.y <= frame.y + frame.w;
}

} // namespace qe

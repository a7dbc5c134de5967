#pragma once

#include <map>
#include <optional>

namespace qe {

// The place at which an editor drops a dragged key that the mouse puts at `place` (within [0, 1])
// among the value's other keys, whose positions are the map's keys: `place` itself where no key
// sits there; else the first place at which none sits, stepping by 0.001 towards the middle of the
// range, as the ramp and gradient editors step. The walk stops at 0 and 1, which are the last places
// it tries; where it finds none free up to there, it walks the other way from `place`. None where
// neither way reaches a free place in [0, 1]: every place the walks reach holds a key, and the key
// cannot be dropped. So no dropped key ever leaves [0, 1], and a drop costs at most the few thousand
// places between 0 and 1, however many keys the value holds.
template <class Key>
std::optional<float> DropPlace(const std::map<float, Key>& keys, float place)
{
    const float towardsMiddle = place < 0.5f ? 0.001f : -0.001f;
    for (const float step : {towardsMiddle, -towardsMiddle}) {
        const float end = step > 0.0f ? 1.0f : 0.0f;
        float at = place;
        while (keys.contains(at)) {
            if (at == end)
                break;
            const float next = at + step;
            at = step > 0.0f ? (next < end ? next : end) : (next > end ? next : end);
        }
        if (!keys.contains(at))
            return at;
    }
    return std::nullopt;
}

} // namespace qe

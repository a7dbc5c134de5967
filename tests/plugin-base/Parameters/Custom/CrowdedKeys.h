#pragma once

// Keys of a ramp or gradient crowded by earlier drops: every place the editors' walk meets from a
// drop by a step, up to the end of the range it walks to, that end included.
#include <map>

namespace qe::test {

template <class Key>
std::map<float, Key> Crowded(float from, float step, const Key& key, std::map<float, Key> keys = {})
{
    for (float at = from; step > 0.0f ? at < 1.0f : at > 0.0f; at += step)
        keys.emplace(at, key);
    keys.emplace(step > 0.0f ? 1.0f : 0.0f, key);
    return keys;
}

} // namespace qe::test

/*
 * Gives a stream's value at a time: a constant while it has no keyframes, otherwise a linear blend
 * of the two around that time. Before the first keyframe and after the last, the nearest one's
 * value holds. GetValue picks the neighbours and Interpolate blends them by the stream's type.
 */
#include "BrimlowHost/Project.h"

#include <iterator>

namespace brimlow::host {

namespace {

AEGP_StreamVal2 Interpolate(AEGP_StreamType type, const AEGP_StreamVal2& a, const AEGP_StreamVal2& b, double t)
{
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    // Starts as the earlier value, so types without a case below keep it whole.
    AEGP_StreamVal2 result = a;
    switch (type) {
    case AEGP_StreamType_OneD: result.one_d = mix(a.one_d, b.one_d); break;
    case AEGP_StreamType_TwoD:
    case AEGP_StreamType_TwoD_SPATIAL:
        result.two_d = {mix(a.two_d.x, b.two_d.x), mix(a.two_d.y, b.two_d.y)};
        break;
    case AEGP_StreamType_ThreeD:
    case AEGP_StreamType_ThreeD_SPATIAL:
        result.three_d = {mix(a.three_d.x, b.three_d.x), mix(a.three_d.y, b.three_d.y), mix(a.three_d.z, b.three_d.z)};
        break;
    case AEGP_StreamType_COLOR:
        result.color = {mix(a.color.alphaF, b.color.alphaF), mix(a.color.redF, b.color.redF),
                        mix(a.color.greenF, b.color.greenF), mix(a.color.blueF, b.color.blueF)};
        break;
    default: break; // layer ids and data hold until the next keyframe
    }
    return result;
}

} // namespace

Stream::Stream(std::string name, AEGP_StreamType type, const AEGP_StreamVal2& value)
    : mName(std::move(name)), mType(type), mValue(value)
{
}

AEGP_StreamVal2 Stream::GetValue(double seconds) const
{
    if (mKeyframes.empty())
        return mValue;
    const auto after = mKeyframes.lower_bound(seconds);
    if (after == mKeyframes.begin())
        return after->second;
    if (after == mKeyframes.end())
        return std::prev(after)->second;
    const auto before = std::prev(after);
    // Keyframe times are unique, so the divisor is never zero. Between 10 at 1 s and 20 at 3 s,
    // 2.5 s gives t = 0.75 and a value of 17.5.
    const double t = (seconds - before->first) / (after->first - before->first);
    return Interpolate(mType, before->second, after->second, t);
}

void Stream::SetValue(const AEGP_StreamVal2& value)
{
    // GetValue ignores mValue while any keyframe exists, so they must go for the constant to show.
    mKeyframes.clear();
    mValue = value;
}

void Stream::SetKeyframe(double seconds, const AEGP_StreamVal2& value)
{
    // A second keyframe at the same time replaces the first.
    mKeyframes[seconds] = value;
}

void Stream::SetFlag(AEGP_DynStreamFlags flag, bool set)
{
    mFlags = set ? (mFlags | flag) : (mFlags & ~flag);
}

} // namespace brimlow::host

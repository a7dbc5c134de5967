/*
 * Holds a property's value over time, either as one constant or as keyframes ordered by their time
 * in seconds, and works out the value at any moment. GetSpan finds the keyframes around a time and
 * how far along the way it lies, eased where the left keyframe asks for it; GetValue then mixes
 * the two values by that fraction. Setting a value or keyframe, or clearing the keyframes, also
 * counts up a shared change counter when one is attached.
 */
#include "BrimlowHost/project/Project.h"

#include <iterator>

namespace brimlow::host {

namespace {

AEGP_StreamVal2 Interpolate(AEGP_StreamType type, const AEGP_StreamVal2& a, const AEGP_StreamVal2& b, double t)
{
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    // Starting from the left value means that types without a case below keep it unmixed.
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

// The eased fraction of a temporal Bezier whose handles are flat (speed 0 at both keyframes) and
// reach `out` of the span after the left keyframe and `in` before the right one: the curve
// (0,0) (out,0) (1-in,1) (1,1), solved for x = t by bisection (x grows with the curve parameter).
double Ease(double t, double out, double in)
{
    const auto bezier = [](double p1, double p2, double s) {
        const double r = 1.0 - s;
        return 3.0 * r * r * s * p1 + 3.0 * r * s * s * p2 + s * s * s;
    };
    double low = 0.0;
    double high = 1.0;
    // Each step halves the interval, so 48 of them leave a width of 2^-48, far finer than a
    // frame's time needs.
    for (int step = 0; step < 48; ++step) {
        // Where the curve's x at the middle falls short of t, the solution lies to the right and
        // `low` moves up; otherwise `high` moves down.
        const double mid = 0.5 * (low + high);
        (bezier(out, 1.0 - in, mid) < t ? low : high) = mid;
    }
    // With heights 0 and 1 for the handles the curve is 3s² - 2s³: s = 0.25 gives 0.15625 and s =
    // 0.5 gives 0.5.
    return bezier(0.0, 1.0, 0.5 * (low + high));
}

} // namespace

Stream::Stream(std::string name, AEGP_StreamType type, const AEGP_StreamVal2& value)
    : mName(std::move(name)), mType(type), mValue(value)
{
}

KeySpan Stream::GetSpan(double seconds) const
{
    if (mKeyframes.empty())
        return {};
    // The first keyframe strictly later than the time, so a time exactly on a keyframe has that
    // keyframe on its left, with a fraction of 0.
    const auto after = mKeyframes.upper_bound(seconds);
    if (after == mKeyframes.begin())
        return {&after->second, &after->second, 0.0};
    const auto before = std::prev(after);
    if (after == mKeyframes.end())
        return {&before->second, &before->second, 0.0};
    const Keyframe& left = before->second;
    // Keyframes at 2 and 4 seconds give 0.25 at 2.5. The divisor is above zero, because `after` is
    // later than `seconds` and `before` is not.
    const double t = (seconds - before->first) / (after->first - before->first);
    switch (left.interpolation) {
    // A fraction of 0 makes GetValue return the left value until the next keyframe's time is
    // reached.
    case KeyInterpolation::Hold: return {&left, &after->second, 0.0};
    case KeyInterpolation::Bezier:
        return {&left, &after->second, Ease(t, left.influenceOut, after->second.influenceIn)};
    case KeyInterpolation::Linear: break;
    }
    return {&left, &after->second, t};
}

AEGP_StreamVal2 Stream::GetValue(double seconds) const
{
    const KeySpan span = GetSpan(seconds);
    // A null left side means there are no keyframes, so the constant applies.
    if (span.left == nullptr)
        return mValue;
    return span.t == 0.0 ? span.left->value : Interpolate(mType, span.left->value, span.right->value, span.t);
}

void Stream::Changed()
{
    if (mChanges != nullptr)
        ++*mChanges;
}

void Stream::SetValue(const AEGP_StreamVal2& value)
{
    // A constant replaces the whole animation; otherwise GetValue would go on reading the
    // keyframes and ignore it.
    mKeyframes.clear();
    mValue = value;
    Changed();
}

bool Stream::SetKeyframe(double seconds, const Keyframe& keyframe)
{
    // A refusal changes nothing and is not counted as a change.
    if (!mCanVary || mType == AEGP_StreamType_NO_DATA)
        return false;
    // A keyframe already at exactly this time is overwritten.
    Keyframe& stored = mKeyframes[seconds] = keyframe;
    if (!mCanInterpolate)
        stored.interpolation = KeyInterpolation::Hold;
    Changed();
    return true;
}

void Stream::ClearKeyframes()
{
    // The constant in mValue is untouched, so GetValue falls back to it.
    mKeyframes.clear();
    Changed();
}

bool Stream::SetKeyframe(double seconds, const AEGP_StreamVal2& value)
{
    return SetKeyframe(seconds, Keyframe{.value = value, .interpolation = GetDefaultInterpolation()});
}

void Stream::SetFlag(AEGP_DynStreamFlags flag, bool set)
{
    mFlags = set ? (mFlags | flag) : (mFlags & ~flag);
}

} // namespace brimlow::host

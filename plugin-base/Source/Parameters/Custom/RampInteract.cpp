/*
 * Draws a ramp parameter as a curve with square key handles and edits it with the mouse. Each
 * event reads its own Ramp through the getter, and an edit changes that object and stores it with
 * SetCustom. Between events only the indexes of the hovered and dragged keys and the drag offset
 * are kept. The indexes count keys in ascending position, so they must be worked out again
 * whenever a key is added, removed or moved past another. Plot does the mapping between ramp and
 * window coordinates for drawing and hit tests alike.
 */
#include "PluginBase/Parameters/Custom/RampInteract.h"

#include "PluginBase/Parameters/Custom/DropPlace.h"

#include "PluginBase/Parameters/ParameterValueGetter.h"
#include "PluginBase/Parameters/ParameterValueSetter.h"
#include "PluginBase/Ramp.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qe {
namespace {

constexpr float kMargin = 6.0f;    // 5 pixels of border and 1 of frame on every side
constexpr float kHitRadius = 8.0f; // the hit square around a key, in pixels

// The plot area of an event's frame and the mapping between ramp and window coordinates.
struct Plot {
    // The margin is taken off both sides, so a frame 112 wide leaves a plot of 100, and one of 12
    // or less leaves an empty plot.
    explicit Plot(const InteractBase::CommonInfo& info)
        : origin(info.mFrame.x + kMargin, info.mFrame.y + kMargin),
          size(info.mFrame.z - 2.0f * kMargin, info.mFrame.w - 2.0f * kMargin), yAxisUp(info.mYAxisUp != 0)
    {
    }

    // A mouse position cannot be mapped into an area without extent.
    bool IsEmpty() const { return !(size.x > 0.0f && size.y > 0.0f); }
    // The value as drawn: 1 at the top of a window whose y grows downward.
    float Flip(float value) const { return yAxisUp ? value : 1.0f - value; }
    // With origin 6, size 100 and y growing downward, position 0.25 and value 0.25 land at x = 31
    // and y = 81, since the value is flipped to 0.75.
    ui::Point ToScreen(float position, float value) const
    {
        return {origin.x + position * size.x, origin.y + Flip(value) * size.y};
    }
    // Divides by the size, so callers test IsEmpty first. The y returned is still as drawn; Flip,
    // which is its own inverse, turns it into a value.
    glm::vec2 FromScreen(glm::vec2 m) const { return (m - origin) / size; }

    glm::vec2 origin;
    glm::vec2 size;
    bool yAxisUp;
};

// The first key, in ascending position, whose handle lies within 8 pixels of the mouse on both
// axes; -1 when none. Measured in window pixels, so that a key exactly 8 pixels away is missed
// whatever the rounding of the plot's fractions.
int32_t HitTest(const Ramp& ramp, const Plot& plot, glm::vec2 mouse)
{
    int32_t index = 0;
    for (const auto& [position, value] : ramp.GetKeys()) {
        const ui::Point p = plot.ToScreen(position, value);
        if (std::abs(p.x - mouse.x) < kHitRadius && std::abs(p.y - mouse.y) < kHitRadius)
            return index;
        ++index;
    }
    return -1;
}

// The position must be that of an existing key; for another one the result is the number of keys,
// which is no valid index.
int32_t IndexOf(const Ramp& ramp, float position)
{
    const auto& keys = ramp.GetKeys();
    return static_cast<int32_t>(std::distance(keys.begin(), keys.find(position)));
}

// The curve's points in ramp coordinates: key points keep their stored values, points between
// keys follow the evaluated (clamped) curve.
std::vector<glm::vec2> CurvePoints(const Ramp& ramp, const Plot& plot)
{
    const auto& keys = ramp.GetKeys();
    std::vector<glm::vec2> points;
    // Must return here, as the code below reads the first and last key.
    if (keys.empty())
        return {{0.0f, ramp.GetValueAt(0.0f)}, {1.0f, ramp.GetValueAt(1.0f)}};
    // Extends the curve to the left edge; a key within 0.001 of it counts as already being there.
    if (keys.begin()->first > 0.001f)
        points.emplace_back(0.0f, ramp.GetValueAt(0.0f));
    switch (ramp.GetInterpolation()) {
    case Ramp::kCosine:
    case Ramp::kBezier:
        for (auto a = keys.begin(); a != keys.end(); ++a) {
            const auto b = std::next(a);
            points.emplace_back(a->first, a->second);
            // Leaves the loop over the keys, not the switch; the last key has no segment after it.
            if (b == keys.end())
                break;
            // Roughly one piece per 3 pixels of width plus height. On a plot of 200 by 100, going
            // from (0, 0.2) to (0.5, 0.8) gives (60 + 100) / 3, so n is 53 and 52 points are added
            // between the keys.
            const float step = (std::abs(b->second - a->second) * plot.size.y + plot.size.x * (b->first - a->first)) / 3.0f;
            const int32_t n = std::max(1, static_cast<int32_t>(step));
            // Starts at 1 and stops before n because the key points themselves are added by the
            // outer loop.
            for (int32_t j = 1; j < n; ++j) {
                const float x = a->first + static_cast<float>(j) * (b->first - a->first) / static_cast<float>(n);
                points.emplace_back(x, ramp.GetValueAt(x));
            }
        }
        break;
    case Ramp::kLinear:
        // Unlike the other cases, this one takes the evaluated value at the key itself, not the
        // stored one.
        for (const auto& [position, value] : keys)
            points.emplace_back(position, ramp.GetValueAt(position));
        break;
    case Ramp::kHold:
        // Each key runs level to the next one's position, where the next key's own point makes the
        // vertical step: (0.2, 0.5) and (0.6, 0.9) give (0.2, 0.5), (0.6, 0.5), (0.6, 0.9).
        for (auto a = keys.begin(); a != keys.end(); ++a) {
            points.emplace_back(a->first, a->second);
            if (const auto b = std::next(a); b != keys.end())
                points.emplace_back(b->first, a->second);
        }
        break;
    default: break;
    }
    if (std::prev(keys.end())->first < 0.999f)
        points.emplace_back(1.0f, ramp.GetValueAt(1.0f));
    return points;
}

} // namespace

RampInteract::RampInteract(int32_t descriptionIndex, int32_t showControlIndex)
    : mDescriptionIndex(descriptionIndex), mShowControlIndex(showControlIndex)
{
}

// In a window the ramp shows regardless of the control parameter; elsewhere that parameter
// decides, and -1 means there is none.
bool RampInteract::IsVisible(ContextType context, const ParameterCurrentValueGetter& getter) const
{
    if (context == ContextType::Window || mShowControlIndex == -1)
        return true;
    return getter.GetBool(mShowControlIndex);
}

int32_t RampInteract::NextInterpolation(int32_t rampType, int32_t interpolation)
{
    // The tables below are indexed by the current interpolation, so a value outside 0 to 3 must be
    // handed back before it reaches them.
    if (interpolation < 0 || interpolation > 3)
        return interpolation;
    static constexpr int32_t kAny[4] = {Ramp::kBezier, Ramp::kHold, Ramp::kCosine, Ramp::kLinear};
    // Ramps of type 1 alternate between two kinds: entry 1 leads to hold and the other entries to
    // linear.
    static constexpr int32_t kLinearOrHold[4] = {Ramp::kLinear, Ramp::kHold, Ramp::kLinear, Ramp::kLinear};
    switch (rampType) {
    case 0: return kAny[interpolation];
    case 1: return kLinearOrHold[interpolation];
    default: return interpolation;
    }
}

// Paints background, curve, key handles and frame in that order, each over the one before.
// Contexts other than ControlArea draw nothing and return false.
bool RampInteract::Draw(const ParameterCurrentValueGetter& getter, const CommonInfo& info, const ui::Graphics& graphics)
{
    if (info.mContextType != ContextType::ControlArea)
        return false;
    const UniquePtr<Ramp> ramp = ParameterCurrentValueGetter::CustomGetter<Ramp>::Get(getter, mDescriptionIndex);
    const Plot plot(info);

    ui::Color background = graphics.GetStandardColor(ui::StandardColor::Background);
    background.a = 0.7f;
    graphics.FillRect({info.mFrame.x, info.mFrame.y, info.mFrame.z, info.mFrame.w}, *graphics.MakeBrush(background));

    std::vector<ui::Point> curve;
    for (const glm::vec2 point : CurvePoints(*ramp, plot))
        curve.push_back(plot.ToScreen(point.x, point.y));
    graphics.DrawLineStrip(curve, *graphics.MakePen(graphics.GetStandardColor(ui::StandardColor::Curve), 2.0f));

    const ui::Color outline = graphics.GetStandardColor(ui::StandardColor::Outline);
    const UniquePtr<ui::Pen> pen = graphics.MakePen(outline, 1.0f);
    const UniquePtr<ui::Pen> hoverPen = graphics.MakePen(outline, 2.0f);
    // Counts keys in the same order as HitTest, which is what makes the comparison with
    // mHoverIndex pick the right handle.
    int32_t index = 0;
    for (const auto& [position, value] : ramp->GetKeys()) {
        const ui::Point p = plot.ToScreen(position, value);
        // The handle reaches 5 pixels to each side of the key while HitTest accepts less than 8,
        // so it reacts slightly outside its outline.
        graphics.DrawRect({p.x - 5.0f, p.y - 5.0f, 10.0f, 10.0f}, index == mHoverIndex ? *hoverPen : *pen);
        ++index;
    }

    graphics.DrawRect({plot.origin.x - 1.0f, plot.origin.y - 1.0f, plot.size.x + 2.0f, plot.size.y + 2.0f},
                      *graphics.MakePen(graphics.GetStandardColor(ui::StandardColor::Frame), 1.0f));
    return true;
}

// With Command held, a click switches the interpolation. Otherwise a double click removes the key
// under the mouse or adds one where there is none, and any other click count picks a key for
// dragging without writing the parameter.
InteractBase::MouseResult RampInteract::MouseClick(const ParameterCurrentValueGetter& getter,
                                                   const ParameterValueSetter& setter, const InputInfo& info,
                                                   int32_t clicks)
{
    const Plot plot(info);
    if (info.mContextType != ContextType::ControlArea || !IsInside(info) || plot.IsEmpty())
        return {};
    // Cleared before the Command branch, which returns without picking a key, so that a drag after
    // it moves nothing.
    mDragIndex = -1;
    const UniquePtr<Ramp> ramp = ParameterCurrentValueGetter::CustomGetter<Ramp>::Get(getter, mDescriptionIndex);

    if ((info.mModifiers & Command) != 0) {
        ramp->SetInterpolation(NextInterpolation(static_cast<int32_t>(ramp->GetRampType()), ramp->GetInterpolation()));
        setter.SetCustom(mDescriptionIndex, *ramp);
        return {true, true, false};
    }

    const glm::vec2 uv = plot.FromScreen(info.mPosition);
    const int32_t hit = HitTest(*ramp, plot, info.mPosition);
    mDragIndex = hit;
    mHoverIndex = hit;
    if (clicks != 2) {
        // The click is still handled when no key is hit, so interacts beneath do not receive it.
        if (hit < 0)
            return {true, false, false};
        const auto key = std::next(ramp->GetKeys().begin(), hit);
        const ui::Point p = plot.ToScreen(key->first, key->second);
        // Distance in pixels from the mouse to the key's centre, added back by MouseDrag so that
        // the key does not jump to the mouse. A key at x = 50 grabbed at 47 gives 3, and dragging
        // to 60 then puts it at 63.
        mDragOffset = glm::vec2(p.x, p.y) - info.mPosition;
        return {true, false, true};
    }

    // Removing the last key leaves a ramp without keys, which is flat at 1.0.
    auto& keys = ramp->GetKeys();
    // A key already at exactly this position takes the new value, as positions are unique in the
    // map.
    if (hit < 0)
        keys.insert_or_assign(uv.x, plot.Flip(uv.y));
    else
        keys.erase(std::next(keys.begin(), hit));
    // Tested again because the edit shifts the indexes, and removing a key can uncover another one
    // under the mouse.
    mHoverIndex = HitTest(*ramp, plot, info.mPosition);
    setter.SetCustom(mDescriptionIndex, *ramp);
    return {true, true, false};
}

// Only updates the hovered key, and reports a change just when that key differs from before.
InteractBase::MouseResult RampInteract::MouseMove(const ParameterCurrentValueGetter& getter,
                                                  const ParameterValueSetter&, const InputInfo& info)
{
    if (info.mContextType != ContextType::ControlArea)
        return {};
    const int32_t before = mHoverIndex;
    const Plot plot(info);
    // Outside the frame the event is left unhandled, so the manager goes on to the interacts
    // beneath, but losing a hovered key still counts as a change.
    if (!IsInside(info) || plot.IsEmpty()) {
        mHoverIndex = -1;
        return {false, before != -1, false};
    }
    const UniquePtr<Ramp> ramp = ParameterCurrentValueGetter::CustomGetter<Ramp>::Get(getter, mDescriptionIndex);
    mHoverIndex = ramp->GetKeys().empty() ? -1 : HitTest(*ramp, plot, info.mPosition);
    return {true, mHoverIndex != before, false};
}

// Clears the hover but leaves mDragIndex alone, so a drag survives the mouse leaving the area.
InteractBase::MouseResult RampInteract::MouseLeave(const ParameterCurrentValueGetter&, const ParameterValueSetter&,
                                                   const InputInfo& info)
{
    if (info.mContextType != ContextType::ControlArea)
        return {};
    const int32_t before = mHoverIndex;
    mHoverIndex = -1;
    return {true, before != -1, false};
}

// Moves the picked key by removing it and inserting it again, since a map's keys cannot be changed
// in place. There is no test against the frame: outside it the key follows along the nearest edge.
InteractBase::MouseResult RampInteract::MouseDrag(const ParameterCurrentValueGetter& getter,
                                                  const ParameterValueSetter& setter, const InputInfo& info)
{
    if (info.mContextType != ContextType::ControlArea)
        return {};
    const Plot plot(info);
    if (mDragIndex == -1 || plot.IsEmpty())
        return {true, false, false};
    const UniquePtr<Ramp> ramp = ParameterCurrentValueGetter::CustomGetter<Ramp>::Get(getter, mDescriptionIndex);
    glm::vec2 p = plot.FromScreen(info.mPosition + mDragOffset);
    // Limits both axes to 0 to 1. The negated comparison also turns a NaN, which passes through
    // std::min here, into 0.
    for (int axis = 0; axis < 2; ++axis) {
        p[axis] = std::min(p[axis], 1.0f);
        if (!(p[axis] > 0.0f))
            p[axis] = 0.0f;
    }
    auto& keys = ramp->GetKeys();
    // The ramp is read anew for each event and may hold fewer keys than when the key was picked;
    // std::next must not run past the end.
    if (mDragIndex < 0 || mDragIndex >= static_cast<int32_t>(keys.size()))
        return {true, false, false};
    // Removed before the search so that the key's own old place counts as free. This touches only
    // the local ramp: returning without SetCustom leaves the stored one as it was.
    keys.erase(std::next(keys.begin(), mDragIndex));
    const std::optional<float> place = DropPlace(keys, p.x);
    if (!place) // every place from the drop to both ends holds a key: the key stays where it was
        return {true, false, false};
    keys.emplace(*place, plot.Flip(p.y));
    // The key may have passed a neighbour. With keys at 0.2, 0.5 and 0.8, dragging the first to
    // 0.6 changes its index from 0 to 1, and the next drag event must use 1 to move the same key.
    mDragIndex = IndexOf(*ramp, *place);
    mHoverIndex = mDragIndex;
    setter.SetCustom(mDescriptionIndex, *ramp);
    return {true, true, false};
}

std::vector<int32_t> RampInteract::GetMasterDescriptionIndexes() const
{
    return {mDescriptionIndex};
}

} // namespace qe

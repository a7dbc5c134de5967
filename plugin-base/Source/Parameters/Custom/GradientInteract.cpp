/*
 * Draws and edits a gradient in the effect controls: a colour bar with a row of key markers beside
 * it. Each event reads its own copy of the gradient, changes it and hands it back through the
 * setter, so a return before that call leaves the parameter as it was. Between events the editor
 * keeps only the dragged key's index, its mouse offset and a copy of the key, which a click sets
 * up for the drags that follow. Without a colour picker one key is active, its index travels
 * inside the gradient, and two static handlers keep it and the Color parameter in step.
 */
#include "PluginBase/Parameters/Custom/GradientInteract.h"

#include "PluginBase/Parameters/Custom/DropPlace.h"

#include "PluginBase/Parameters/ParameterProperties.h"
#include "PluginBase/Parameters/ParameterValueGetter.h"
#include "PluginBase/Parameters/ParameterValueSetter.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"
#include "PluginBase/PluginBase.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qe {
namespace {

constexpr float kMargin = 6.0f;      // left and right of the bar
constexpr float kMarkerRow = 17.0f;  // the markers' row below the bar
constexpr float kMarkerHeight = 15.0f;
constexpr float kHitRadius = 8.0f;   // horizontal pixels around a key's position

// The bar and marker row of an event's frame.
struct Bar {
    // For a frame at 0, 0 of 150 by 50 pixels with y pointing down, the bar starts at x 6, is 138
    // wide and 33 high, and the markers start at y 33.5. With y pointing up the marker row takes
    // the low y values instead, so it stays below the bar on screen.
    explicit Bar(const InteractBase::CommonInfo& info)
        : x0(info.mFrame.x + kMargin), width(info.mFrame.z - 2.0f * kMargin),
          top(info.mYAxisUp != 0 ? info.mFrame.y + kMarkerRow : info.mFrame.y),
          height(info.mFrame.w - kMarkerRow),
          markerTop(info.mYAxisUp != 0 ? info.mFrame.y + 2.5f : info.mFrame.y + info.mFrame.w - kMarkerRow + 0.5f),
          columns(static_cast<int32_t>(width))
    {
    }

    // Written as a negation so that a NaN width counts as empty too. Callers check this before
    // FromScreen, which divides by the width.
    bool IsEmpty() const { return !(width > 0.0f); }
    float MarkerCenter(float position) const
    {
        // Rounds to a whole column and then adds half a pixel, so markers sit on pixel centres.
        // With 138 columns from x 6, position 0.5 gives 69 + 6 + 0.5 = 75.5.
        return std::round(position * static_cast<float>(columns)) + x0 + 0.5f;
    }
    float FromScreen(float x) const { return (x - x0) / width; }

    float x0;
    float width;
    float top;
    float height;
    float markerTop;
    int32_t columns;
};

// The first key, in ascending position, within 8 pixels of the mouse along the bar; -1 when none.
int32_t HitTest(const Gradient& gradient, const Bar& bar, float mouseX)
{
    int32_t index = 0;
    for (const auto& [position, key] : gradient.GetKeys()) {
        // The distance is taken in pixels, so the reach doesn't change with the bar's width. On a
        // 138 pixel bar, 8 pixels are about 0.058 of the gradient's range.
        if (std::abs(bar.x0 + position * bar.width - mouseX) < kHitRadius)
            return index;
        ++index;
    }
    return -1;
}

// The position must be exactly one of the keys. For any other value find gives the end, and the
// result is the number of keys, which is no valid index.
int32_t IndexOf(const Gradient& gradient, float position)
{
    const auto& keys = gradient.GetKeys();
    return static_cast<int32_t>(std::distance(keys.begin(), keys.find(position)));
}

// A marker's outline from its top point: the right half shows how the key blends into the next
// one, the left half how the previous key arrives.
void AddMarkerPoints(ui::Polygon& polygon, float cx, float b, int32_t ownType, int32_t previousType)
{
    // The points run down the right side and back up the left, so the two halves join into one
    // outline. Types come from stored data and may be any integer; an unknown one adds no points
    // for its half.
    polygon.AddPoint({cx, b});
    switch (ownType) {
    case Gradient::kLinear:
        polygon.AddPoint({cx + 5.0f, b + 7.5f});
        polygon.AddPoint({cx, b + 15.0f});
        break;
    case Gradient::kSmooth:
        polygon.AddPoint({cx + 2.5f, b});
        polygon.AddPoint({cx + 5.0f, b + 3.75f});
        polygon.AddPoint({cx + 5.0f, b + 11.25f});
        polygon.AddPoint({cx + 2.5f, b + 15.0f});
        break;
    case Gradient::kHold:
        polygon.AddPoint({cx + 5.0f, b});
        polygon.AddPoint({cx + 5.0f, b + 15.0f});
        polygon.AddPoint({cx, b + 15.0f});
        break;
    default: break;
    }
    switch (previousType) {
    case Gradient::kLinear: polygon.AddPoint({cx - 5.0f, b + 7.5f}); break;
    case Gradient::kSmooth:
        polygon.AddPoint({cx - 2.5f, b + 15.0f});
        polygon.AddPoint({cx - 5.0f, b + 11.25f});
        polygon.AddPoint({cx - 5.0f, b + 3.75f});
        polygon.AddPoint({cx - 2.5f, b});
        break;
    case Gradient::kHold:
        polygon.AddPoint({cx - 5.0f, b + 15.0f});
        polygon.AddPoint({cx - 5.0f, b});
        break;
    default: break;
    }
    polygon.Close();
}

} // namespace

GradientInteract::GradientInteract(int32_t descriptionIndex, int32_t colorIndex, int32_t showControlIndex,
                                   bool hasColorPicker)
    : mDescriptionIndex(descriptionIndex), mColorIndex(colorIndex), mShowControlIndex(showControlIndex),
      mHasColorPicker(hasColorPicker)
{
}

bool GradientInteract::IsVisible(ContextType context, const ParameterCurrentValueGetter& getter) const
{
    // An index of -1 means that no parameter controls the visibility, so it must not reach the
    // getter.
    if (context == ContextType::Window || mShowControlIndex == -1)
        return true;
    return getter.GetBool(mShowControlIndex);
}

int32_t GradientInteract::NextKeyType(int32_t type)
{
    switch (type) {
    case Gradient::kLinear: return Gradient::kSmooth;
    case Gradient::kSmooth: return Gradient::kHold;
    case Gradient::kHold: return Gradient::kLinear;
    // An unknown type is kept as it is, so cycling never replaces it.
    default: return type;
    }
}

bool GradientInteract::Draw(const ParameterCurrentValueGetter& getter, const CommonInfo& info,
                            const ui::Graphics& graphics)
{
    if (info.mContextType != ContextType::ControlArea)
        return false;
    const UniquePtr<Gradient> gradient =
        ParameterCurrentValueGetter::CustomGetter<Gradient>::Get(getter, mDescriptionIndex);
    const Bar bar(info);

    ui::Color background = graphics.GetStandardColor(ui::StandardColor::Background);
    background.a = 0.7f;
    graphics.FillRect({info.mFrame.x, info.mFrame.y, info.mFrame.z, info.mFrame.w}, *graphics.MakeBrush(background));

    if (bar.columns > 0) {
        std::vector<ui::Color> colors(static_cast<size_t>(bar.columns));
        // One column samples the gradient's start.
        const float last = static_cast<float>(std::max(bar.columns - 1, 1));
        for (int32_t i = 0; i < bar.columns; ++i) {
            const glm::vec3 c = gradient->GetValueAt(static_cast<float>(i) / last);
            colors[static_cast<size_t>(i)] = {c.r, c.g, c.b, 1.0f};
        }
        graphics.FillGradientRect({bar.x0, bar.top, bar.width, bar.height}, colors.data());
    }

    const ui::Color outline = graphics.GetStandardColor(ui::StandardColor::Outline);
    const UniquePtr<ui::Pen> pen = graphics.MakePen(outline, 1.0f);
    const UniquePtr<ui::Pen> activePen = graphics.MakePen(outline, 2.0f);
    // With a colour picker no key is active; -1 matches no index in the loop, so all outlines get
    // the thin pen.
    const int32_t active = mHasColorPicker ? -1 : Gradient::GetActivePointIndex(*gradient);
    int32_t index = 0;
    // The first key has no predecessor. Starting from Hold gives its marker a square left half.
    int32_t previousType = Gradient::kHold;
    for (const auto& [position, key] : gradient->GetKeys()) {
        const UniquePtr<ui::Polygon> marker = graphics.MakePolygon();
        AddMarkerPoints(*marker, bar.MarkerCenter(position), bar.markerTop, key.mType, previousType);
        graphics.FillPolygon(*marker, *graphics.MakeBrush({key.mColor.r, key.mColor.g, key.mColor.b, 1.0f}));
        graphics.DrawPolygon(*marker, index == active ? *activePen : *pen);
        previousType = key.mType;
        ++index;
    }
    return true;
}

// The index must be that of an existing key. The offset keeps the key from jumping to the mouse:
// with the bar at 6 and 138 wide, a key at 0.5 lies at pixel 75, so a click at 72 stores 3, and
// dragging to 100 gives (100 + 3 - 6) / 138, about 0.70. The key itself is copied because
// MouseDrag erases it and inserts it again.
void GradientInteract::StartDrag(const Gradient& gradient, int32_t index, float x0, float width,
                                 const InputInfo& info, MouseResult& result)
{
    const auto key = std::next(gradient.GetKeys().begin(), index);
    mDragIndex = index;
    mDragOffset = key->first * width + x0 - info.mPosition.x;
    mDragKey = key->second;
    result.mStartDrag = true;
}

InteractBase::MouseResult GradientInteract::MouseClick(const ParameterCurrentValueGetter& getter,
                                                       const ParameterValueSetter& setter, const InputInfo& info,
                                                       int32_t clicks)
{
    const Bar bar(info);
    if (info.mContextType != ContextType::ControlArea || !IsInside(info) || bar.IsEmpty())
        return {};
    MouseResult result{true, false, false};
    // Forgets the key of an earlier drag; only StartDrag sets an index again.
    mDragIndex = -1;
    const UniquePtr<Gradient> gradient =
        ParameterCurrentValueGetter::CustomGetter<Gradient>::Get(getter, mDescriptionIndex);
    auto& keys = gradient->GetKeys();

    float u = bar.FromScreen(info.mPosition.x);
    int32_t hit = HitTest(*gradient, bar, info.mPosition.x);
    if (hit >= 0)
        u = std::next(keys.begin(), hit)->first;

    // A click with Command changes the key's type and returns before any drag starts or the active
    // key changes. On an empty place it does nothing.
    if ((info.mModifiers & Command) != 0) {
        if (hit < 0)
            return result;
        Gradient::Key& key = std::next(keys.begin(), hit)->second;
        key.mType = NextKeyType(key.mType);
        setter.SetCustom(mDescriptionIndex, *gradient);
        result.mChanged = true;
        return result;
    }

    // Read before any key is added, because an insertion shifts the indexes behind it.
    const int32_t active = mHasColorPicker ? -1 : Gradient::GetActivePointIndex(*gradient);
    bool added = false;
    if (clicks == 2 && hit < 0) {
        Gradient::Key key{Gradient::kSmooth, glm::vec3(0.0f)};
        // The new key takes the colour already shown at that place. Its type stays kSmooth unless
        // GetValueAt reports another, as it does on a held segment and beyond the outer keys.
        key.mColor = gradient->GetValueAt(u, &key.mType);
        keys.insert_or_assign(u, key);
        hit = IndexOf(*gradient, u);
        added = true;
        StartDrag(*gradient, hit, bar.x0, bar.width, info, result);
    } else if (clicks == 2 && mHasColorPicker) {
        Gradient::Key& key = std::next(keys.begin(), hit)->second;
        // The key's colour has no alpha, so 1 is passed in and the returned alpha is dropped.
        const glm::vec4 picked =
            GetPluginBase().ColorPickerDialog(glm::vec4(key.mColor, 1.0f), "Gradient Color");
        key.mColor = glm::vec3(picked);
    } else if (hit >= 0) {
        StartDrag(*gradient, hit, bar.x0, bar.width, info, result);
    }

    if (!mHasColorPicker) {
        // An added key is written even when its index equals the old active one. With keys at 0
        // and 1 and the second active, a key added between them also gets index 1, and comparing
        // indexes alone would lose it. A click on an empty place gives -1 and clears the active
        // key.
        if (added || hit != active) {
            Gradient::SetActivePointIndex(*gradient, hit);
            // The Color parameter must take the new active key's colour, because OnColorChanged
            // copies that parameter into the active key and would otherwise bring in the previous
            // key's colour.
            if (hit >= 0)
                setter.SetVec3(mColorIndex, std::next(keys.begin(), hit)->second.mColor);
            setter.SetCustom(mDescriptionIndex, *gradient);
            result.mChanged = true;
        }
    } else if (clicks == 2) {
        setter.SetCustom(mDescriptionIndex, *gradient);
        result.mChanged = true;
    }
    return result;
}

InteractBase::MouseResult GradientInteract::MouseMove(const ParameterCurrentValueGetter&, const ParameterValueSetter&,
                                                      const InputInfo& info)
{
    return {info.mContextType == ContextType::ControlArea, false, false};
}

InteractBase::MouseResult GradientInteract::MouseLeave(const ParameterCurrentValueGetter&, const ParameterValueSetter&,
                                                       const InputInfo& info)
{
    return {info.mContextType == ContextType::ControlArea, false, false};
}

InteractBase::MouseResult GradientInteract::MouseDrag(const ParameterCurrentValueGetter& getter,
                                                      const ParameterValueSetter& setter, const InputInfo& info)
{
    const Bar bar(info);
    if (info.mContextType != ContextType::ControlArea || bar.IsEmpty())
        return {};
    const float y = info.mFrame.y;
    const float h = info.mFrame.w;
    // Only the edge on the marker side counts. In a frame from y 0 to 50 with y pointing down, a
    // mouse at 60 takes the key off, while one at -20 still moves it.
    const bool keep = info.mYAxisUp != 0 ? info.mPosition.y >= y : info.mPosition.y <= y + h;
    float t = std::min((info.mPosition.x + mDragOffset - bar.x0) / bar.width, 1.0f);
    // The negated test also turns NaN into 0, which keeps it from becoming a map key.
    if (!(t > 0.0f))
        t = 0.0f;

    const UniquePtr<Gradient> gradient =
        ParameterCurrentValueGetter::CustomGetter<Gradient>::Get(getter, mDescriptionIndex);
    auto& keys = gradient->GetKeys();
    bool removed = false;
    // An index of -1 means the key was already dragged off. Nothing is erased then, and moving
    // back into range inserts it again from mDragKey.
    if (mDragIndex != -1) {
        // The gradient is read anew for each event and may have fewer keys than when the drag
        // began.
        if (mDragIndex < 0 || mDragIndex >= static_cast<int32_t>(keys.size()))
            return {true, false, false};
        const auto key = std::next(keys.begin(), mDragIndex);
        if (keep && key->first == t)
            return {true, false, false};
        // Erased before the search for a place, so that the key's own old position doesn't count
        // as taken.
        keys.erase(key);
        removed = true;
    }

    if (keep) {
        const std::optional<float> place = DropPlace(keys, t);
        if (!place) // every place from the drop to both ends holds a key: the key stays where it was
            return {true, false, false};
        keys.emplace(*place, mDragKey);
        // Passing a neighbour changes the order: the first of the keys 0.2 and 0.5, moved to 0.7,
        // goes from index 0 to 1. The drag index, and the active index without a picker, must
        // follow it.
        mDragIndex = IndexOf(*gradient, *place);
        if (!mHasColorPicker)
            Gradient::SetActivePointIndex(*gradient, mDragIndex);
        setter.SetCustom(mDescriptionIndex, *gradient);
        return {true, true, false};
    }

    mDragIndex = -1;
    // The stored index would now name the following key, or none, so it is cleared in the same
    // write that removes the key.
    if (!mHasColorPicker && Gradient::GetActivePointIndex(*gradient) != -1) {
        Gradient::SetActivePointIndex(*gradient, -1);
        setter.SetCustom(mDescriptionIndex, *gradient);
        return {true, true, false};
    }
    // Further moves while the key is off find nothing to erase and skip the write.
    if (!removed)
        return {true, false, false};
    setter.SetCustom(mDescriptionIndex, *gradient);
    return {true, true, false};
}

std::vector<int32_t> GradientInteract::GetMasterDescriptionIndexes() const
{
    // The show index is passed on unchanged, so the list can hold the -1 that IsVisible reads as
    // no control.
    return {mColorIndex, mShowControlIndex};
}

void GradientInteract::OnColorChanged(const ParameterCurrentValueGetter& getter, const ParameterValueSetter& setter,
                                      int32_t gradientIndex, int32_t colorIndex)
{
    const UniquePtr<Gradient> gradient = ParameterCurrentValueGetter::CustomGetter<Gradient>::Get(getter, gradientIndex);
    const int32_t active = Gradient::GetActivePointIndex(*gradient);
    auto& keys = gradient->GetKeys();
    // The index comes from stored state and may be any integer, so both ends are checked, not just
    // -1.
    if (active < 0 || active >= static_cast<int32_t>(keys.size()))
        return;
    // Only the colour changes; the key's position stays, so the map's order and the active index
    // remain valid.
    std::next(keys.begin(), active)->second.mColor = getter.GetVec3(colorIndex);
    setter.SetCustom(gradientIndex, *gradient);
}

void GradientInteract::OnUpdateColorUI(const ParameterCurrentValueGetter& getter, ParameterProperties& properties,
                                       int32_t gradientIndex, int32_t colorIndex, int32_t showIndex)
{
    const ParameterDescription& color = properties.GetManager().GetDescriptions().at(colorIndex);
    const bool shown = getter.GetBool(showIndex);
    properties.Show(color, shown);
    if (!shown)
        return;
    const UniquePtr<Gradient> gradient = ParameterCurrentValueGetter::CustomGetter<Gradient>::Get(getter, gradientIndex);
    // With no active key the colour would have nowhere to go, so its control stays visible but
    // disabled.
    properties.Enable(color, Gradient::GetActivePointIndex(*gradient) != -1);
}

} // namespace qe

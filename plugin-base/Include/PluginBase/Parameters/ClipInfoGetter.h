#pragma once

#include <cstdint>

namespace qe {

// What the effect may ask about its layers while it decides its output rectangle (smart
// pre-render): whether a layer parameter, or the effect's own input, has content, and the
// rectangle it covers in the layer's coordinates.
class ClipInfoGetter {
public:
    struct Rect {
        int32_t mX = 0;
        int32_t mY = 0;
        int32_t mWidth = 0;
        int32_t mHeight = 0;
        bool operator==(const Rect&) const = default;
    };

    virtual ~ClipInfoGetter() = default;

    virtual bool IsSet(int32_t descriptionIndex) const = 0;
    virtual Rect GetRect(int32_t descriptionIndex) const = 0;
    virtual bool IsSourceSet() const = 0;
    virtual Rect GetSourceRect() const = 0;
};

} // namespace qe

/*
 * Plain aggregates for positions, extents, colours and rectangles. They check nothing themselves:
 * code that takes an Origin and a Size, such as the blit copies, has to test them against the
 * texture before using them.
 */
#pragma once

#include "Foundation/Foundation.hpp"

namespace MTL {

struct Origin {
    static Origin Make(NS::UInteger x, NS::UInteger y, NS::UInteger z) { return {x, y, z}; }
    NS::UInteger x, y, z;
};

struct Size {
    static Size Make(NS::UInteger width, NS::UInteger height, NS::UInteger depth) { return {width, height, depth}; }
    NS::UInteger width, height, depth;
};

struct Region {
    Origin origin;
    Size size;
};

struct ClearColor {
    static ClearColor Make(double red, double green, double blue, double alpha) { return {red, green, blue, alpha}; }
    double red, green, blue, alpha;
};

struct Viewport {
    double originX, originY, width, height, znear, zfar;
};

struct ScissorRect {
    NS::UInteger x, y, width, height;
};

} // namespace MTL

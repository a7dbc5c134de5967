#pragma once

namespace qe {

template <class T>
struct Point2 {
    T x{};
    T y{};
};

} // namespace qe

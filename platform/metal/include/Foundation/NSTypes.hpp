#pragma once

#include <cstdint>

namespace NS {

using Integer = long;
using UInteger = unsigned long;
using TimeInterval = double;

struct Range {
    static Range Make(UInteger location, UInteger length) { return {location, length}; }
    UInteger location;
    UInteger length;
};

enum StringEncoding : UInteger {
    ASCIIStringEncoding = 1,
    UTF8StringEncoding = 4,
};

} // namespace NS

// Selectors name messages (respondsToSelector); here they are interned C strings.
using SEL = const struct objc_selector*;
SEL sel_registerName(const char* name);

#pragma once

#include "PluginBase/AE/Exception.h"

namespace qe {

// A failed call of the native GPU interface, told apart from the framework's other errors. Its
// host error code is always 512.
class RenderException : public Exception {
public:
    using Exception::Exception;
};

} // namespace qe

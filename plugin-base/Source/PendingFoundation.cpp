// TEMPORARY: removed before landing.
#include "PluginBase/PendingFoundation.h"
#include <cstdio>
namespace qe {
void WriteExceptionMessage(std::string_view message) noexcept { std::fprintf(stderr, "%.*s\n", int(message.size()), message.data()); }
const char* GetPluginNameWithoutSpaces() noexcept { return "Brimlow"; }
} // namespace qe

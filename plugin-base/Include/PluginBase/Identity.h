#pragma once
// TEMPORARY until the foundation lands its identity header.
namespace qe {
const char* GetPluginNameWithoutSpaces() noexcept;
}

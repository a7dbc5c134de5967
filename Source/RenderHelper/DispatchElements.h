#pragma once

#include "ElementGrid.h"

#include "PluginBase/Render/Commands.h"

#include <cstdint>

// Dispatches of the engine's kernels that run one thread per element (ElementGrid.h).

constexpr int32_t kElementGroupThreads = ELEMENT_GROUP_THREADS;

// The thread groups for `count` elements: one row of groups while they fit one dimension,
// otherwise rows of ELEMENT_ROW_GROUPS groups.
struct ElementGrid {
    int32_t mGroupsX = 0;
    int32_t mRows = 0;
};
ElementGrid GetElementGrid(int64_t count);

// Records the dispatch of `count` elements on the kernel set on the encoder; nothing for 0.
void DispatchElements(qe::render::ComputeCommandEncoder& encoder, int64_t count);

// The grid of the engine's kernels that run one thread per element: groups of
// ELEMENT_GROUP_THREADS threads along x. A count that needs more groups than one dimension takes
// (65,535 on Direct3D 12) runs as rows of ELEMENT_ROW_GROUPS groups along y, the last row partly
// idle. Read by the kernels (HLSL) and by the host code that dispatches them (C++,
// RenderHelper/DispatchElements).
#ifndef ELEMENT_GRID_H
#define ELEMENT_GRID_H

#define ELEMENT_GROUP_THREADS 256
#define ELEMENT_ROW_GROUPS 4096

#ifndef __cplusplus
// The element of thread `thread` (SV_GroupThreadID.x) of the group `group` (SV_GroupID).
uint ElementIndex(uint3 group, uint thread)
{
    return (group.y * ELEMENT_ROW_GROUPS + group.x) * ELEMENT_GROUP_THREADS + thread;
}
#endif

#endif

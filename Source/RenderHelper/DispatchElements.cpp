#include "RenderHelper/DispatchElements.h"

namespace {

// The most groups one dimension of a dispatch takes on Direct3D 12
// (D3D12_CS_DISPATCH_MAX_THREAD_GROUPS_PER_DIMENSION); Metal takes more.
constexpr int64_t kMaxGroupsPerDimension = 65535;

} // namespace

ElementGrid GetElementGrid(int64_t count)
{
    const int64_t groups = (count + kElementGroupThreads - 1) / kElementGroupThreads;
    if (groups <= kMaxGroupsPerDimension)
        return {static_cast<int32_t>(groups), groups > 0 ? 1 : 0};
    return {ELEMENT_ROW_GROUPS, static_cast<int32_t>((groups + ELEMENT_ROW_GROUPS - 1) / ELEMENT_ROW_GROUPS)};
}

void DispatchElements(qe::render::ComputeCommandEncoder& encoder, int64_t count)
{
    const ElementGrid grid = GetElementGrid(count);
    if (grid.mRows > 0)
        encoder.Dispatch(grid.mGroupsX, grid.mRows, 1, kElementGroupThreads, 1, 1);
}

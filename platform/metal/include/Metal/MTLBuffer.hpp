#pragma once

#include "Metal/MTLResource.hpp"

namespace MTL {

// A buffer. Shared buffers have one copy that CPU and GPU see; managed buffers keep a CPU copy
// that didModifyRange() sends to the GPU and a blit synchronizeResource() refreshes (with
// unified memory they behave as shared ones); private buffers have no CPU address.
class Buffer : public NS::Referencing<Buffer, Resource> {
public:
    NS::UInteger length() const;
    // The CPU address of the first byte; null for private buffers.
    void* contents();
    void didModifyRange(NS::Range range);
};

} // namespace MTL

#pragma once

#include "Foundation/Foundation.hpp"

namespace MTL {

class CommandBuffer;
class Device;

class CommandQueue : public NS::Referencing<CommandQueue> {
public:
    NS::String* label() const;
    void setLabel(const NS::String* label);
    Device* device() const;
    // Autoreleased; the queue keeps an enqueued buffer until it has completed.
    CommandBuffer* commandBuffer();
    // As commandBuffer(), for callers that keep the used resources alive themselves.
    CommandBuffer* commandBufferWithUnretainedReferences();
};

} // namespace MTL

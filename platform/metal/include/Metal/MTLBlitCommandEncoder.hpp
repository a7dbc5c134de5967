#pragma once

#include "Metal/MTLCommandEncoder.hpp"
#include "Metal/MTLTypes.hpp"

namespace MTL {

class Buffer;
class Resource;
class Texture;

// Copies. Buffer rows are tight or as given (bytesPerRow), in bytes.
class BlitCommandEncoder : public NS::Referencing<BlitCommandEncoder, CommandEncoder> {
public:
    void copyFromBuffer(const Buffer* sourceBuffer, NS::UInteger sourceOffset, NS::UInteger sourceBytesPerRow,
                        NS::UInteger sourceBytesPerImage, Size sourceSize, const Texture* destinationTexture,
                        NS::UInteger destinationSlice, NS::UInteger destinationLevel, Origin destinationOrigin);
    void copyFromTexture(const Texture* sourceTexture, NS::UInteger sourceSlice, NS::UInteger sourceLevel,
                         Origin sourceOrigin, Size sourceSize, const Buffer* destinationBuffer,
                         NS::UInteger destinationOffset, NS::UInteger destinationBytesPerRow,
                         NS::UInteger destinationBytesPerImage);
    void copyFromTexture(const Texture* sourceTexture, NS::UInteger sourceSlice, NS::UInteger sourceLevel,
                         Origin sourceOrigin, Size sourceSize, const Texture* destinationTexture,
                         NS::UInteger destinationSlice, NS::UInteger destinationLevel, Origin destinationOrigin);
    void copyFromBuffer(const Buffer* sourceBuffer, NS::UInteger sourceOffset, const Buffer* destinationBuffer,
                        NS::UInteger destinationOffset, NS::UInteger size);
    // Makes the GPU's writes to a managed resource visible to the CPU once the command buffer
    // has completed.
    void synchronizeResource(const Resource* resource);
};

} // namespace MTL

#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <span>
#include <vector>

namespace vkcore {

// Shaders read their constants (Metal's constant buffers and inline bytes, Direct3D 12's
// constant buffers and root constants: the HLSL cbuffers, uniform blocks in SPIR-V) through
// storage buffers. Mesa's lavapipe (22.x) builds the values of uniform blocks that bound a
// shader's loops into a new variant of the shader at every draw or dispatch, and frees none of
// those variants: about a megabyte would stay behind with every frame. It builds in no values of
// storage buffers. A uniform block's layout is also a storage block's, so the shaders read the
// same bytes at the same offsets.

// The module with its uniform blocks made storage blocks: the Uniform storage class becomes
// StorageBuffer and BufferBlock becomes Block (SPIR-V 1.3 at least, which has that class). Code
// that is not a well-formed sequence of instructions comes back unchanged, for Vulkan to refuse.
std::vector<uint32_t> UniformBlocksAsStorage(std::span<const uint32_t> spirv);

// The descriptor type that binds a resource of this type to such a module.
VkDescriptorType BoundDescriptorType(VkDescriptorType type);

} // namespace vkcore

/*
 * Turns the uniform blocks of a SPIR-V module into storage buffers by changing single words in a
 * copy, so no instruction moves or changes length. BoundDescriptorType makes the matching change
 * to descriptor types, and the two must agree.
 */
#include "VulkanCore/StorageBlocks.h"

#include <algorithm>

namespace vkcore {

namespace {

// The words of the SPIR-V module format that the rewrite reads and writes.
constexpr uint32_t kMagic = 0x07230203;
constexpr uint32_t kHeaderWords = 5;
constexpr uint32_t kVersion1_3 = 0x00010300;
constexpr uint32_t kOpTypeForwardPointer = 39;
constexpr uint32_t kOpTypePointer = 32;
constexpr uint32_t kOpVariable = 59;
constexpr uint32_t kOpDecorate = 71;
constexpr uint32_t kUniform = 2;
constexpr uint32_t kStorageBuffer = 12;
constexpr uint32_t kBlock = 2;
constexpr uint32_t kBufferBlock = 3;

// The word of an instruction that holds what the rewrite changes (storage class or decoration),
// 0 for none.
uint32_t ChangedWord(uint32_t opcode)
{
    switch (opcode) {
    case kOpTypePointer:
    case kOpTypeForwardPointer:
    case kOpDecorate:
        return 2;
    case kOpVariable:
        return 3;
    default:
        return 0;
    }
}

void Change(uint32_t opcode, uint32_t& word)
{
    if (opcode == kOpDecorate)
        word = word == kBufferBlock ? kBlock : word;
    else
        word = word == kUniform ? kStorageBuffer : word;
}

} // namespace

std::vector<uint32_t> UniformBlocksAsStorage(std::span<const uint32_t> spirv)
{
    std::vector<uint32_t> code(spirv.begin(), spirv.end());
    if (code.size() < kHeaderWords || code[0] != kMagic)
        return code;
    for (size_t at = kHeaderWords; at < code.size();) {
        // The high half of the first word is the instruction's length, itself included: 0x0004003B
        // is an OpVariable of four words.
        const uint32_t words = code[at] >> 16;
        const uint32_t opcode = code[at] & 0xFFFF;
        // A length of 0 would never advance; a damaged module is returned unchanged, not half
        // rewritten.
        if (words == 0 || words > code.size() - at)
            return {spirv.begin(), spirv.end()};
        if (const uint32_t changed = ChangedWord(opcode); changed != 0 && changed < words)
            Change(opcode, code[at + changed]);
        at += words;
    }
    // The StorageBuffer class is core SPIR-V only from 1.3 on; a newer version number stays.
    code[1] = std::max(code[1], kVersion1_3);
    return code;
}

VkDescriptorType BoundDescriptorType(VkDescriptorType type)
{
    return type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER : type;
}

} // namespace vkcore

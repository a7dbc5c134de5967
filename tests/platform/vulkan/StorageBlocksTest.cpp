#include "VulkanCore/StorageBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kMagic = 0x07230203;

// An instruction's first word: its length in words and its opcode.
constexpr uint32_t Op(uint32_t words, uint32_t opcode)
{
    return words << 16 | opcode;
}

// A module of the given SPIR-V version with a buffer block of each kind: %1 a Block (a constant
// buffer), %2 a BufferBlock (a storage buffer as SPIR-V 1.0 declares one), a pointer type and a
// variable of the Uniform class for each, and an image variable of the UniformConstant class (0).
std::vector<uint32_t> Module(uint32_t version, uint32_t blockClass, uint32_t storageDecoration)
{
    return {kMagic, version, 0, 10, 0,
            Op(3, 71), 1, 2,                  // OpDecorate %1 Block
            Op(3, 71), 2, storageDecoration,  // OpDecorate %2 BufferBlock
            Op(4, 71), 1, 33, 0,              // OpDecorate %1 Binding 0: another decoration, kept
            Op(4, 32), 3, blockClass, 1,      // OpTypePointer %3 Uniform %1
            Op(4, 32), 4, blockClass, 2,      // OpTypePointer %4 Uniform %2
            Op(4, 32), 5, 0, 6,               // OpTypePointer %5 UniformConstant %6
            Op(4, 59), 3, 7, blockClass,      // OpVariable %3 %7 Uniform
            Op(4, 59), 4, 8, blockClass,      // OpVariable %4 %8 Uniform
            Op(4, 59), 5, 9, 0};              // OpVariable %5 %9 UniformConstant
}

// Uniform (2) becomes StorageBuffer (12) and BufferBlock (3) Block (2) wherever they stand, and
// the module is at least SPIR-V 1.3, the first with that storage class; what is not a sequence
// of whole instructions comes back as it was, for Vulkan to refuse.
TEST(StorageBlocks, UniformBlocksBecomeStorageBlocksAndMalformedCodeStaysAsItIs)
{
    const std::vector<uint32_t> rewritten = Module(0x00010300, 12, 2);
    std::vector<uint32_t> cutShort = Module(0x00010300, 2, 3);
    cutShort.pop_back();
    std::vector<uint32_t> emptyInstruction = Module(0x00010300, 2, 3);
    emptyInstruction[5] = Op(0, 71);
    std::vector<uint32_t> notSpirv = Module(0x00010300, 2, 3);
    notSpirv[0] = 0x03022307; // the other byte order
    struct Case {
        const char* name;
        std::vector<uint32_t> code;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"SPIR-V 1.3", Module(0x00010300, 2, 3), rewritten},
        {"SPIR-V 1.0, raised to 1.3", Module(0x00010000, 2, 3), rewritten},
        {"SPIR-V 1.5, kept", Module(0x00010500, 2, 3), Module(0x00010500, 12, 2)},
        {"storage blocks already", rewritten, rewritten},
        {"the last instruction cut short", cutShort, cutShort},
        {"an instruction of no words", emptyInstruction, emptyInstruction},
        {"another magic number", notSpirv, notSpirv},
        {"a header alone", {kMagic, 0x00010000, 0, 1, 0}, {kMagic, 0x00010300, 0, 1, 0}},
        {"shorter than a header", {kMagic, 0x00010000}, {kMagic, 0x00010000}},
        {"nothing", {}, {}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(vkcore::UniformBlocksAsStorage(test.code), test.expected) << test.name;
}

} // namespace

#include "VulkanCore/Device.h"
#include "VulkanCore/Buffer.h"
#include "VulkanCore/Image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

vkcore::Settings Validated()
{
    vkcore::Settings settings;
    settings.mValidation = true;
    return settings;
}

// The harness every GPU test relies on: the layer is loaded and its errors are recorded.
TEST(Validation, RecordsTheLayersErrors)
{
    auto device = std::make_shared<vkcore::Device>(Validated());
    vkcore::TakeValidationMessages();
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = 0; // invalid: Vulkan buffers are never empty
    info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    vkCreateBuffer(device->Handle(), &info, nullptr, &buffer);
    if (buffer)
        vkDestroyBuffer(device->Handle(), buffer, nullptr);
    EXPECT_THAT(vkcore::TakeValidationMessages(), ::testing::Contains(::testing::HasSubstr("VUID-VkBufferCreateInfo-size-00912")));
}

// A validation error may quote a name the user gave (a texture's label, a model's): it is recorded
// as it is, and reaches the standard error escaped as every stand-in's line, so that no byte of the
// name can move a terminal's cursor.
TEST(Validation, AnErrorReachesTheStandardErrorEscaped)
{
    auto device = std::make_shared<vkcore::Device>(Validated());
    vkcore::TakeValidationMessages();
    ::testing::internal::CaptureStderr();
    device->ReportValidationError("a texture \"a\x1b]0;t\x07\x1b[2J\" was released in use");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "GPU validation: a texture \"a\\x1b]0;t\\x07\\x1b[2J\" was released in use\n");
    EXPECT_THAT(vkcore::TakeValidationMessages(),
                ::testing::ElementsAre("a texture \"a\x1b]0;t\x07\x1b[2J\" was released in use"));
}

// The layer's synchronisation checks are on: two copies into one buffer with no barrier between
// them are a hazard that the run records.
TEST(Validation, RecordsSynchronisationHazards)
{
    auto device = std::make_shared<vkcore::Device>(Validated());
    vkcore::TakeValidationMessages();
    vkcore::Buffer source(device, 16, true);
    vkcore::Buffer destination(device, 16, false);
    device->RunNow([&](VkCommandBuffer commands) {
        const VkBufferCopy region{0, 0, 16};
        vkCmdCopyBuffer(commands, source.Handle(), destination.Handle(), 1, &region);
        vkCmdCopyBuffer(commands, source.Handle(), destination.Handle(), 1, &region);
    });
    EXPECT_THAT(vkcore::TakeValidationMessages(), ::testing::Contains(::testing::HasSubstr("SYNC-HAZARD-WRITE-AFTER-WRITE")));
}

// Empty buffers are rounded up, images always allow copies: Metal and Direct3D 12 semantics,
// valid Vulkan.
TEST(Validation, ResourcesOfEveryShapeAreValid)
{
    auto device = std::make_shared<vkcore::Device>(Validated());
    vkcore::TakeValidationMessages();
    vkcore::Buffer empty(device, 0, false);
    EXPECT_EQ(empty.Size(), 0u);
    vkcore::ImageDescription description;
    description.mFormat = VK_FORMAT_R32G32B32A32_SFLOAT;
    description.mExtent = {4, 4, 1};
    description.mRenderTarget = true;
    description.mStorage = true;
    vkcore::Image image(device, description);
    EXPECT_TRUE(image.HasUsage(VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                               VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT |
                               VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT));
    description.mFormat = VK_FORMAT_R8G8B8A8_SRGB;
    EXPECT_THROW(vkcore::Image(device, description), vkcore::Error) << "sRGB images cannot be storage images";
    EXPECT_THAT(vkcore::TakeValidationMessages(), ::testing::IsEmpty());
}

} // namespace

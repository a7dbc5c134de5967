/*
 * Collects the arguments set on an encoder and turns them into Vulkan descriptor writes when work
 * is recorded. The Bind functions check the index and note the object or bytes in an
 * ArgumentTable; a refused call fails the encoder and leaves the table as it was. ResolveArguments
 * later walks the arguments that a function declares, looks each one up in the table, tells the
 * command buffer what is used and appends the writes. Stages that share bindings pass the same
 * list of writes, and must agree on what they put there.
 */
#include "Internal.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace metal_standin {

namespace {

// Takes a reference so that the object lives as long as the table keeps it. Binding an index again
// does not drop the earlier object here, since commands already recorded may still use it.
template <class T>
void Keep(ArgumentTable& table, const T* object)
{
    if (object)
        table.mKept.push_back(Ref<NS::Object>::Retain(object));
}

const char* KindName(uint32_t kind)
{
    return kind == 0 ? "buffer" : kind == 1 ? "texture" : "sampler";
}

// One resolved argument before it becomes a descriptor write.
struct Resolved {
    vkcore::DescriptorWrite mWrite;
    // Points into the argument table, not at a copy, so the table must not change while this entry
    // is in use. Set only for a buffer argument that was given as inline bytes.
    const std::vector<unsigned char>* mBytes = nullptr;
};

// Inline bytes are equal by content and never equal to a bound resource. Resources are equal by
// identity, plus the offset for buffers; the range and the descriptor type are not compared.
bool SameResource(const Resolved& a, const Resolved& b)
{
    if (a.mBytes || b.mBytes)
        return a.mBytes && b.mBytes && *a.mBytes == *b.mBytes;
    return a.mWrite.mBuffer == b.mWrite.mBuffer && a.mWrite.mOffset == b.mWrite.mOffset &&
           a.mWrite.mImage == b.mWrite.mImage && a.mWrite.mSampler == b.mWrite.mSampler;
}

} // namespace

void BindBuffer(EncoderBase& encoder, ArgumentTable& table, const MTL::Buffer* buffer, NS::UInteger offset,
                NS::UInteger index)
{
    if (index >= ArgumentTable::kBuffers)
        return encoder.Fail(fmt::format("buffer index {} is out of range (0 to {})", index, ArgumentTable::kBuffers - 1));
    BoundBuffer& bound = table.mBuffers[index];
    // Clearing the whole slot first removes inline bytes or a buffer set earlier, and makes a null
    // buffer mean that the index is unset.
    bound = {};
    if (!buffer)
        return;
    const auto& impl = static_cast<const BufferImpl&>(*buffer);
    Keep(table, buffer);
    bound.mImpl = &impl;
    bound.mBuffer = impl.mGpu;
    // The offset is not checked yet: the alignment it needs depends on how the function declares
    // the argument, which is known only in ResolveArguments.
    bound.mOffset = offset;
}

void BindBytes(EncoderBase& encoder, ArgumentTable& table, const void* bytes, NS::UInteger length, NS::UInteger index)
{
    if (index >= ArgumentTable::kBuffers)
        return encoder.Fail(fmt::format("buffer index {} is out of range (0 to {})", index, ArgumentTable::kBuffers - 1));
    // Tested before the slot is touched, so a refused length leaves the earlier binding in place.
    if (length == 0 || length > 4096)
        return encoder.Fail(fmt::format("setBytes of {} bytes: Metal takes 1 to 4096", length));
    BoundBuffer& bound = table.mBuffers[index];
    bound = {};
    const auto* begin = static_cast<const unsigned char*>(bytes);
    // The bytes are copied, so the caller may reuse its memory as soon as the call returns.
    bound.mBytes.assign(begin, begin + length);
}

void BindTexture(EncoderBase& encoder, ArgumentTable& table, const MTL::Texture* texture, NS::UInteger index)
{
    if (index >= ArgumentTable::kTextures)
        return encoder.Fail(fmt::format("texture index {} is out of range (0 to {})", index, ArgumentTable::kTextures - 1));
    Keep(table, texture);
    // A null texture is stored as null, which unsets the index.
    table.mTextures[index] = const_cast<TextureImpl*>(static_cast<const TextureImpl*>(texture));
}

void BindSampler(EncoderBase& encoder, ArgumentTable& table, const MTL::SamplerState* sampler, NS::UInteger index)
{
    if (index >= ArgumentTable::kSamplers)
        return encoder.Fail(fmt::format("sampler index {} is out of range (0 to {})", index, ArgumentTable::kSamplers - 1));
    Keep(table, sampler);
    table.mSamplers[index] = const_cast<SamplerImpl*>(static_cast<const SamplerImpl*>(sampler));
    // A sampler is noted as used when it is bound, whereas buffers and textures are noted in
    // ResolveArguments, once a function really declares them and it is known whether it writes
    // them.
    encoder.mBuffer->Use(table.mSamplers[index]);
}

// Works in two passes. The first checks every declared argument and collects one entry for each;
// the second uploads inline bytes and merges the entries into writes. Nothing is uploaded for a
// function with an unset argument, because the first pass has already returned. On false the
// encoder has been failed and writes may be partly filled, so the caller must record nothing with
// it.
bool ResolveArguments(EncoderBase& encoder, const FunctionImpl& function, const ArgumentTable& table,
                      std::vector<vkcore::DescriptorWrite>& writes)
{
    const VkPhysicalDeviceLimits& limits = function.mDevice->mCore->Limits();
    std::vector<Resolved> resolved;
    for (const Argument& argument : function.mArguments) {
        Resolved entry;
        vkcore::DescriptorWrite& write = entry.mWrite;
        write.mBinding = argument.mBinding.mBinding;
        write.mType = argument.mBinding.mType;
        bool bound = false;
        if (argument.mKind == 0) {
            const BoundBuffer& buffer = table.mBuffers[argument.mIndex];
            bound = buffer.IsSet();
            if (buffer.mBuffer) {
                if (buffer.mOffset > buffer.mBuffer->Size()) {
                    encoder.Fail(fmt::format("function {}: the offset {} of buffer {} is beyond its length {}",
                                             function.mName->utf8String(), buffer.mOffset, argument.mIndex,
                                             buffer.mBuffer->Size()));
                    return false;
                }
                // Constant-space buffers bind at multiples of 256 bytes, device-space ones of 4.
                const uint64_t alignment = write.mType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER ? 256 : 4;
                // An offset of 260 passes for a device buffer, as 260 is a multiple of 4, but
                // fails for a constant one, as 260 % 256 is 4.
                if (buffer.mOffset % alignment != 0) {
                    encoder.Fail(fmt::format("function {}: the offset {} of {} buffer {} is not a multiple of {}",
                                             function.mName->utf8String(), buffer.mOffset,
                                             alignment == 256 ? "constant" : "device", argument.mIndex, alignment));
                    return false;
                }
                // Bindings from kFirstWrittenBinding upwards count as written, which is what
                // CheckQueueHazards later relies on.
                encoder.mBuffer->Use(buffer.mImpl, argument.mBinding.mBinding >= kFirstWrittenBinding);
                write.mBuffer = buffer.mBuffer.get();
                write.mOffset = buffer.mOffset;
                // The rest of the buffer (at least 4 bytes: Vulkan refuses empty ranges).
                write.mRange = std::max<uint64_t>(buffer.mBuffer->Size() - buffer.mOffset, 4);
                // Without the cap a large buffer would exceed what the device allows for one
                // uniform range. With a limit of 65536, a buffer of 1 MiB binds its first 65536
                // bytes from the offset on.
                if (write.mType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)
                    write.mRange = std::min<uint64_t>(write.mRange, limits.maxUniformBufferRange);
            } else if (bound) {
                entry.mBytes = &buffer.mBytes;
            }
        } else if (argument.mKind == 1) {
            const TextureImpl* texture = table.mTextures[argument.mIndex];
            bound = texture;
            if (texture) {
                if (write.mType == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE && !texture->mImage->HasUsage(VK_IMAGE_USAGE_STORAGE_BIT)) {
                    encoder.Fail(fmt::format("function {}: texture {} is written but has no ShaderWrite usage",
                                             function.mName->utf8String(), argument.mIndex));
                    return false;
                }
                // Unknown usage has to be let through by name: it has no ShaderRead bit, so the
                // second test alone would refuse it.
                if (write.mType != VK_DESCRIPTOR_TYPE_STORAGE_IMAGE && texture->mUsage != MTL::TextureUsageUnknown &&
                    !(texture->mUsage & MTL::TextureUsageShaderRead)) {
                    encoder.Fail(fmt::format("function {}: texture {} is read but has no ShaderRead usage",
                                             function.mName->utf8String(), argument.mIndex));
                    return false;
                }
                encoder.mBuffer->Use(texture, write.mType == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
                write.mImage = texture->mImage.get();
            }
        } else {
            const SamplerImpl* sampler = table.mSamplers[argument.mIndex];
            bound = sampler;
            if (sampler)
                write.mSampler = sampler->mSampler.get();
        }
        if (!bound) {
            encoder.Fail(fmt::format("function {} reads {} {}, which is not set", function.mName->utf8String(),
                                     KindName(argument.mKind), argument.mIndex));
            return false;
        }
        // Each turn of the loop either returns or adds exactly one entry, so resolved[i] belongs
        // to function.mArguments[i]. The second pass depends on that.
        resolved.push_back(entry);
    }
    // Inline bytes go to the list's upload ring, padded to the block the shader reads.
    for (size_t i = 0; i < resolved.size(); ++i) {
        Resolved& entry = resolved[i];
        // A hit means that this binding was already written, usually by the stage resolved before
        // this one into the same list.
        auto existing = std::find_if(writes.begin(), writes.end(),
                                     [&](const vkcore::DescriptorWrite& w) { return w.mBinding == entry.mWrite.mBinding; });
        if (entry.mBytes) {
            // The slice is padded up to the block size and the range covers the larger of the two:
            // 12 bytes for a 16-byte block bind a range of 16, so the shader never reads past the
            // slice.
            const vkcore::UploadSlice slice = encoder.List().Upload(entry.mBytes->data(), entry.mBytes->size(),
                                                                    function.mArguments[i].mBinding.mBlockSize);
            entry.mWrite.mBuffer = slice.mBuffer;
            entry.mWrite.mOffset = slice.mOffset;
            entry.mWrite.mRange = std::max<uint64_t>(entry.mBytes->size(), function.mArguments[i].mBinding.mBlockSize);
        }
        if (existing == writes.end()) {
            writes.push_back(entry.mWrite);
            continue;
        }
        // The vertex and fragment functions share one Vulkan binding per register: both must see
        // the same resource there (same buffer and offset, or the same inline bytes).
        const bool sameBytes = entry.mBytes && existing->mBuffer && existing->mBuffer->Mapped() &&
                               existing->mRange >= entry.mBytes->size() &&
                               std::memcmp(existing->mBuffer->Mapped() + existing->mOffset, entry.mBytes->data(),
                                           entry.mBytes->size()) == 0;
        // The earlier write has no pointer to inline bytes any more, because they were uploaded by
        // then. That is why sameBytes above compares the mapped upload memory: two stages given
        // equal bytes get two slices, and only their contents match.
        Resolved other{*existing, nullptr};
        // Inline bytes are judged by sameBytes alone, since their fresh slice would never equal
        // the earlier one. When the two agree, the first write stays and no second one is added.
        if (!sameBytes && (entry.mBytes || !SameResource(entry, other))) {
            encoder.Fail(fmt::format("function {}: binding {} differs from what the other stage binds there",
                                     function.mName->utf8String(), entry.mWrite.mBinding));
            return false;
        }
    }
    return true;
}

} // namespace metal_standin

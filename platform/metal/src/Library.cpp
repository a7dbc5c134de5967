/*
 * Decodes a library blob into function records and turns a record into a shader module when a
 * function is asked for by name. ParseLibrary checks the tag and version, then reads each function
 * in sequence through one Reader, whose position is the only parsing state; the fields have no
 * tags, so the order of reads is the format. A parse either yields all functions or fails with a
 * reason. Shader modules are not built until newFunction, so Vulkan's refusal of one function does
 * not affect the others.
 */
#include "Internal.h"

#include <fmt/format.h>

#include <cstring>

namespace metal_standin {

namespace {

// Reads the little-endian words of a library blob (layout: scripts/shaders.py).
class Reader {
public:
    // Keeps a reference, not a copy: the byte vector must outlive the reader.
    explicit Reader(const std::vector<unsigned char>& bytes) : mBytes(bytes) {}

    bool U32(uint32_t& value)
    {
        if (mPosition + 4 > mBytes.size())
            return false;
        // Each byte is widened before its shift. The bytes 01 02 00 00 give 1 + 2 * 256 = 513 on a
        // host of either byte order.
        value = uint32_t{mBytes[mPosition]} | uint32_t{mBytes[mPosition + 1]} << 8 |
                uint32_t{mBytes[mPosition + 2]} << 16 | uint32_t{mBytes[mPosition + 3]} << 24;
        mPosition += 4;
        return true;
    }

    bool String(std::string& value)
    {
        uint32_t length = 0;
        // Compared by subtraction, so a huge length cannot overflow the sum. The subtraction
        // itself relies on mPosition not exceeding the size, which holds as long as reading stops
        // at the first failure.
        if (!U32(length) || length > mBytes.size() - mPosition)
            return false;
        value.assign(reinterpret_cast<const char*>(mBytes.data() + mPosition), length);
        // Strings are padded to whole words: a length of 5 advances by 8, a length of 8 by 8.
        mPosition += (length + 3) & ~3u;
        // The padding may run past the end even when the text fits, so the position is checked
        // again.
        return mPosition <= mBytes.size();
    }

    bool Words(std::vector<uint32_t>& words, uint32_t count)
    {
        // The count is checked against the bytes left before resizing, so a damaged count cannot
        // cause a huge allocation.
        if (count > (mBytes.size() - mPosition) / 4)
            return false;
        words.resize(count);
        // The results of U32 need no test, as the check above covers every word.
        for (uint32_t& word : words)
            U32(word);
        return true;
    }

private:
    const std::vector<unsigned char>& mBytes;
    size_t mPosition = 0;
};

bool ReadFunction(Reader& reader, FunctionRecord& function)
{
    uint32_t type = 0, count = 0;
    // The range check comes before the cast to FunctionType, so StageOf later sees only the three
    // known kinds.
    if (!reader.String(function.mName) || !reader.U32(type) || type < 1 || type > 3)
        return false;
    function.mType = static_cast<MTL::FunctionType>(type);
    for (uint32_t& threads : function.mThreads) {
        if (!reader.U32(threads))
            return false;
    }
    // Unlike in Words, this count is not measured against the bytes left, so a fixed cap bounds
    // the resize.
    if (!reader.U32(count) || count > 4096)
        return false;
    function.mArguments.resize(count);
    for (Argument& argument : function.mArguments) {
        uint32_t descriptorType = 0, flags = 0;
        if (!reader.U32(argument.mKind) || !reader.U32(argument.mIndex) || !reader.U32(argument.mBinding.mBinding) ||
            !reader.U32(descriptorType) || !reader.U32(argument.mBinding.mBlockSize) || !reader.U32(flags) ||
            argument.mKind > 2)
            return false;
        argument.mBinding.mType = static_cast<VkDescriptorType>(descriptorType);
    }
    if (!reader.U32(count) || !reader.Words(function.mVertexInputs, count))
        return false;
    // A SPIR-V module has a five-word header, so more than five words means at least one
    // instruction word. The first word must be the SPIR-V magic number, which also catches words
    // stored in the wrong byte order.
    return reader.U32(count) && count > 5 && reader.Words(function.mSpirv, count) && function.mSpirv[0] == 0x07230203;
}

} // namespace

std::optional<std::vector<FunctionRecord>> ParseLibrary(const std::vector<unsigned char>& bytes, std::string& reason)
{
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "MTLB", 4) != 0) {
        reason = "Invalid library file: the data is not a Metal library";
        return std::nullopt;
    }
    // The tag is cut off, so the reader starts at the version word. The copy lives until the
    // function returns, as the reader needs.
    std::vector<unsigned char> body(bytes.begin() + 4, bytes.end());
    Reader reader(body);
    uint32_t version = 0, count = 0;
    if (!reader.U32(version) || version != 1) {
        reason = fmt::format("Invalid library file: unsupported library version {}", version);
        return std::nullopt;
    }
    std::vector<FunctionRecord> functions;
    if (reader.U32(count) && count < 256) {
        functions.resize(count);
        // Stops at the first bad record: without its full length, the start of the next one is
        // unknown. Bytes after the last record are not examined.
        for (FunctionRecord& function : functions) {
            if (!ReadFunction(reader, function)) {
                reason = "Invalid library file: the library is truncated or damaged";
                return std::nullopt;
            }
        }
        return functions;
    }
    reason = "Invalid library file: the library is truncated or damaged";
    return std::nullopt;
}

} // namespace metal_standin

using namespace metal_standin;

namespace {

LibraryImpl& Impl(const MTL::Library* library)
{
    // The cast down holds because LibraryImpl is the one class that implements MTL::Library. It
    // also drops const, so const getters can share this helper.
    return static_cast<LibraryImpl&>(*const_cast<MTL::Library*>(library));
}

FunctionImpl& Impl(const MTL::Function* function)
{
    return static_cast<FunctionImpl&>(*const_cast<MTL::Function*>(function));
}

VkShaderStageFlagBits StageOf(MTL::FunctionType type)
{
    switch (type) {
    case MTL::FunctionTypeVertex: return VK_SHADER_STAGE_VERTEX_BIT;
    case MTL::FunctionTypeFragment: return VK_SHADER_STAGE_FRAGMENT_BIT;
    case MTL::FunctionTypeKernel: break;
    }
    // Kernels leave the switch by break and get their stage here.
    return VK_SHADER_STAGE_COMPUTE_BIT;
}

} // namespace

MTL::Function* MTL::Library::newFunction(const NS::String* functionName)
{
    LibraryImpl& library = Impl(this);
    if (!functionName)
        return nullptr;
    // The first record of that name wins. An unknown name gives nil without a report, unlike a
    // module that Vulkan refuses.
    for (const FunctionRecord& record : library.mFunctions) {
        if (record.mName != functionName->utf8String())
            continue;
        std::vector<vkcore::BindingInfo> bindings;
        for (const Argument& argument : record.mArguments)
            bindings.push_back(argument.mBinding);
        try {
            auto* function = new FunctionImpl();
            function->mDevice = library.mDevice;
            // Adopt takes over the reference from alloc() without a further retain.
            function->mName = Ref<NS::String>::Adopt(NS::String::alloc()->init(record.mName.c_str(), NS::UTF8StringEncoding));
            function->mType = record.mType;
            function->mArguments = record.mArguments;
            function->mVertexInputs = record.mVertexInputs;
            function->mModule = std::make_shared<vkcore::ShaderModule>(library.mDevice->mCore, record.mSpirv, record.mName,
                                                                       StageOf(record.mType), std::move(bindings),
                                                                       record.mThreads);
            // The caller owns the returned function. It holds the device and copies of the
            // record's data, so it may outlive the library.
            return function;
        } catch (const vkcore::Error& error) {
            ReportStandIn(fmt::format("newFunction({}): {}", record.mName, error.what()));
            return nullptr;
        }
    }
    return nullptr;
}

NS::Array* MTL::Library::functionNames() const
{
    std::vector<NS::Object*> names;
    for (const FunctionRecord& record : Impl(this).mFunctions)
        names.push_back(NS::String::string(record.mName.c_str(), NS::UTF8StringEncoding));
    // The strings are autoreleased, but the array holds its own references to them and so keeps
    // them beyond the pool.
    return NS::Array::MakeOwned(names)->autorelease();
}

MTL::Device* MTL::Library::device() const { return Impl(this).mDevice.get(); }
NS::String* MTL::Library::label() const { return Impl(this).Label(); }
void MTL::Library::setLabel(const NS::String* label) { Impl(this).SetLabel(label); }

NS::String* MTL::Function::name() const { return Impl(this).mName.get(); }
MTL::FunctionType MTL::Function::functionType() const { return Impl(this).mType; }
MTL::Device* MTL::Function::device() const { return Impl(this).mDevice.get(); }
NS::String* MTL::Function::label() const { return Impl(this).Label(); }
void MTL::Function::setLabel(const NS::String* label) { Impl(this).SetLabel(label); }

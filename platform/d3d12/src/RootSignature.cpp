/*
 * Packs D3D12 root signature descriptions into a flat block of 32-bit words and turns such a block
 * back into a root signature object. The two extern "C" functions copy a 1.0 or 1.1 description
 * into one RootLayout, which Serialize passes through Validate before WriteRootLayout packs it
 * into a blob. DeviceImpl::CreateRootSignature goes the other way, through ReadRootLayout, which
 * accepts a block only if its words are used up exactly. Writer and reader share field order and
 * width by convention alone, so a change to one needs the same change to the other.
 */
#include "Internal.h"

#include <cstring>

namespace d3d12_standin {

namespace {

constexpr uint32_t kMagic = 0x53545242; // "BRTS"
constexpr uint32_t kMaxRootDwords = 64;

const char* RangeClass(D3D12_DESCRIPTOR_RANGE_TYPE type)
{
    // Indexed by the enum's value, so the order must stay SRV 0, UAV 1, CBV 2, sampler 3. Validate
    // refuses range types above sampler before it records a claim, which keeps the index within
    // the array.
    static const char* kNames[] = {"SRV (t)", "UAV (u)", "CBV (b)", "sampler (s)"};
    return kNames[type];
}

// The register class of a root parameter that is not a table.
D3D12_DESCRIPTOR_RANGE_TYPE ClassOf(D3D12_ROOT_PARAMETER_TYPE type)
{
    return type == D3D12_ROOT_PARAMETER_TYPE_SRV   ? D3D12_DESCRIPTOR_RANGE_TYPE_SRV
           : type == D3D12_ROOT_PARAMETER_TYPE_UAV ? D3D12_DESCRIPTOR_RANGE_TYPE_UAV
                                                   : D3D12_DESCRIPTOR_RANGE_TYPE_CBV;
}

// Two visibilities meet when they are equal or when either is ALL: VERTEX and PIXEL may both use
// t0, while ALL and PIXEL may not.
bool Overlap(D3D12_SHADER_VISIBILITY a, D3D12_SHADER_VISIBILITY b)
{
    return a == D3D12_SHADER_VISIBILITY_ALL || b == D3D12_SHADER_VISIBILITY_ALL || a == b;
}

// What the serialiser refuses, or empty: the checks of the real serialiser that matter here.
std::string Validate(const RootLayout& layout)
{
    // One run of shader registers, both ends included, that a root parameter binds. Tables,
    // constants and root descriptors are all reduced to this form so that a single pairwise test
    // can compare them.
    struct Claim {
        D3D12_DESCRIPTOR_RANGE_TYPE mClass;
        uint32_t mFirst, mLast;
        D3D12_SHADER_VISIBILITY mVisibility;
        size_t mParameter;
    };
    std::vector<Claim> claims;
    uint32_t dwords = 0;
    for (size_t i = 0; i < layout.mParameters.size(); ++i) {
        const RootParameter& parameter = layout.mParameters[i];
        // Visibilities run from ALL (0) to PIXEL (5), so one upper bound is enough here.
        if (parameter.mVisibility > D3D12_SHADER_VISIBILITY_PIXEL)
            return fmt::format("Root parameter [{}] has an invalid shader visibility {}.", i,
                               static_cast<int>(parameter.mVisibility));
        switch (parameter.mType) {
        case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE: {
            // A table costs one DWORD however many ranges it has. With 16 constants (16) and a
            // root CBV (2) beside it, the total is 19.
            dwords += 1;
            if (parameter.mRanges.empty())
                return fmt::format("Root parameter [{}] is a descriptor table without ranges.", i);
            // Samplers live in a descriptor heap of their own, so one table cannot hold them
            // together with SRVs, UAVs or CBVs.
            bool samplers = false, others = false;
            for (const RootParameter::Range& range : parameter.mRanges) {
                if (range.mType > D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER || range.mCount == 0)
                    return fmt::format("Root parameter [{}] has a range of invalid type or of no descriptors.", i);
                (range.mType == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER ? samplers : others) = true;
                // The last register is inclusive, hence the minus one: base 2 with 3 descriptors
                // claims registers 2 to 4. A count of zero has been refused above, so the
                // subtraction does not turn an empty range into a claim.
                claims.push_back({range.mType, range.mBaseRegister, range.mBaseRegister + range.mCount - 1,
                                  parameter.mVisibility, i});
            }
            if (samplers && others)
                return fmt::format("Root parameter [{}] mixes samplers with other descriptors in one table.", i);
            break;
        }
        case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
            dwords += parameter.mNum32BitValues;
            if (parameter.mNum32BitValues == 0)
                return fmt::format("Root parameter [{}] holds no constants.", i);
            // Root constants are read by the shader through a constant buffer register, so they
            // compete with CBVs for it, and take one register whatever their number.
            claims.push_back({D3D12_DESCRIPTOR_RANGE_TYPE_CBV, parameter.mRegister, parameter.mRegister,
                              parameter.mVisibility, i});
            break;
        case D3D12_ROOT_PARAMETER_TYPE_CBV:
        case D3D12_ROOT_PARAMETER_TYPE_SRV:
        case D3D12_ROOT_PARAMETER_TYPE_UAV:
            // A root descriptor is a 64-bit GPU address, hence two DWORDs.
            dwords += 2;
            claims.push_back({ClassOf(parameter.mType), parameter.mRegister, parameter.mRegister, parameter.mVisibility, i});
            break;
        default: return fmt::format("Root parameter [{}] has an invalid type {}.", i, static_cast<int>(parameter.mType));
        }
    }
    // Checked after the loop, so a malformed parameter is reported in preference to the size.
    if (dwords > kMaxRootDwords)
        return fmt::format("The root signature takes {} DWORDs; the limit is {}.", dwords, kMaxRootDwords);
    for (size_t a = 0; a < claims.size(); ++a) {
        for (size_t b = a + 1; b < claims.size(); ++b) {
            const Claim& x = claims[a];
            const Claim& y = claims[b];
            // Inclusive runs intersect when each starts no later than the other ends: t0 to t3 and
            // t2 to t2 pass both tests (0 <= 2 and 2 <= 3) and clash if their visibilities meet.
            // Two ranges of one table are compared as well, and the message then names the same
            // parameter twice.
            if (x.mClass == y.mClass && x.mFirst <= y.mLast && y.mFirst <= x.mLast && Overlap(x.mVisibility, y.mVisibility))
                return fmt::format("Shader register range of type {} (root parameter [{}]) overlaps with another "
                                   "shader register range (root parameter [{}]).",
                                   RangeClass(x.mClass), y.mParameter, x.mParameter);
        }
    }
    return {};
}

HRESULT Serialize(RootLayout layout, ID3DBlob** blob, ID3DBlob** errorBlob)
{
    // Both outputs are cleared before anything can fail, so a caller never finds a stale pointer
    // after an error from here.
    if (blob)
        *blob = nullptr;
    if (errorBlob)
        *errorBlob = nullptr;
    if (!blob)
        return E_INVALIDARG;
    std::string problem = Validate(layout);
    if (!problem.empty()) {
        // The error text is optional for the caller. The blob holds the characters without a
        // terminating null, so its size gives the length.
        if (errorBlob)
            *errorBlob = new BlobImpl(std::vector<unsigned char>(problem.begin(), problem.end()));
        return E_INVALIDARG;
    }
    *blob = new BlobImpl(WriteRootLayout(layout));
    return S_OK;
}

// A template because the 1.0 and 1.1 range structures differ in type but share the fields used
// here. A null array gives no ranges whatever the count, and Validate then refuses the table.
template <class Range>
std::vector<RootParameter::Range> ReadRanges(const Range* ranges, UINT count)
{
    std::vector<RootParameter::Range> out;
    uint32_t next = 0;
    for (UINT i = 0; ranges && i < count; ++i) {
        // APPEND places a range right after the one before it. Counts 3, 2, 1 with offsets APPEND,
        // 10, APPEND become 0, 10 and 12, so the stored layout holds resolved offsets only.
        const uint32_t offset =
            ranges[i].OffsetInDescriptorsFromTableStart == D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND ? next
                                                                                                 : ranges[i].OffsetInDescriptorsFromTableStart;
        out.push_back({ranges[i].RangeType, ranges[i].NumDescriptors, ranges[i].BaseShaderRegister, offset});
        next = offset + ranges[i].NumDescriptors;
    }
    return out;
}

template <class Parameter>
RootLayout ReadDescription(D3D_ROOT_SIGNATURE_VERSION version, const Parameter* parameters, UINT count, UINT flags)
{
    RootLayout layout;
    layout.mVersion = version;
    layout.mFlags = flags;
    for (UINT i = 0; parameters && i < count; ++i) {
        const Parameter& in = parameters[i];
        RootParameter out;
        out.mType = in.ParameterType;
        out.mVisibility = in.ShaderVisibility;
        // The parameter's payload is a union, so its type must choose which member is read.
        if (in.ParameterType == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
            out.mRanges = ReadRanges(in.DescriptorTable.pDescriptorRanges, in.DescriptorTable.NumDescriptorRanges);
        } else if (in.ParameterType == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS) {
            out.mRegister = in.Constants.ShaderRegister;
            out.mNum32BitValues = in.Constants.Num32BitValues;
        } else {
            out.mRegister = in.Descriptor.ShaderRegister;
        }
        layout.mParameters.push_back(std::move(out));
    }
    return layout;
}

// Writes the low byte first, the order in which ReadRootLayout's memcpy takes the word back on a
// little-endian machine.
void Put(std::vector<unsigned char>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

} // namespace

// The block is a header of 4 words, then 5 words for each parameter, directly followed by 4 words
// for each of its ranges. One table with two ranges takes 16 + 20 + 32 = 68 bytes.
std::vector<unsigned char> WriteRootLayout(const RootLayout& layout)
{
    std::vector<unsigned char> bytes;
    for (uint32_t value : {kMagic, static_cast<uint32_t>(layout.mVersion), layout.mFlags,
                           static_cast<uint32_t>(layout.mParameters.size())})
        Put(bytes, value);
    for (const RootParameter& parameter : layout.mParameters) {
        for (uint32_t value : {static_cast<uint32_t>(parameter.mType), static_cast<uint32_t>(parameter.mVisibility),
                               parameter.mRegister, parameter.mNum32BitValues,
                               static_cast<uint32_t>(parameter.mRanges.size())})
            Put(bytes, value);
        for (const RootParameter::Range& range : parameter.mRanges) {
            for (uint32_t value : {static_cast<uint32_t>(range.mType), range.mCount, range.mBaseRegister, range.mOffset})
                Put(bytes, value);
        }
    }
    return bytes;
}

std::optional<RootLayout> ReadRootLayout(const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t position = 0;
    bool ok = true;
    // A read past the end, or from null, clears ok and yields 0. The flag is never set again, so a
    // run of fields can be read without a check after each one.
    const auto next = [&]() -> uint32_t {
        if (!bytes || position + 4 > size) {
            ok = false;
            return 0;
        }
        uint32_t value = 0;
        std::memcpy(&value, bytes + position, 4);
        position += 4;
        return value;
    };
    RootLayout layout;
    if (next() != kMagic)
        return std::nullopt;
    layout.mVersion = static_cast<D3D_ROOT_SIGNATURE_VERSION>(next());
    layout.mFlags = next();
    const uint32_t count = next();
    // The count comes from the block, so the loop also stops at the first failed read and at 256
    // parameters; a larger count then fails the size comparison at the end.
    for (uint32_t i = 0; ok && i < count && i < 256; ++i) {
        RootParameter parameter;
        parameter.mType = static_cast<D3D12_ROOT_PARAMETER_TYPE>(next());
        parameter.mVisibility = static_cast<D3D12_SHADER_VISIBILITY>(next());
        parameter.mRegister = next();
        parameter.mNum32BitValues = next();
        const uint32_t ranges = next();
        for (uint32_t r = 0; ok && r < ranges && r < 256; ++r) {
            RootParameter::Range range;
            range.mType = static_cast<D3D12_DESCRIPTOR_RANGE_TYPE>(next());
            range.mCount = next();
            range.mBaseRegister = next();
            range.mOffset = next();
            parameter.mRanges.push_back(range);
        }
        layout.mParameters.push_back(std::move(parameter));
    }
    // Trailing bytes are refused as well as missing ones. This also discards a layout whose last
    // parameter was filled with zeros by failed reads.
    if (!ok || position != size || layout.mParameters.size() != count)
        return std::nullopt;
    return layout;
}

HRESULT DeviceImpl::CreateRootSignature(UINT nodeMask, const void* blob, SIZE_T size, REFIID riid, void** rootSignature)
{
    if (rootSignature)
        *rootSignature = nullptr;
    if (mRemovedReason != S_OK)
        return DXGI_ERROR_DEVICE_REMOVED;
    // A node mask above 1 names a node other than the first; it takes the same refusal as an
    // unreadable block.
    std::optional<RootLayout> layout = nodeMask > 1 ? std::nullopt : ReadRootLayout(blob, size);
    if (!layout) {
        Report("CreateRootSignature: the bytes are not a serialised root signature");
        return E_INVALIDARG;
    }
    // The version is the one stored in the block by the serialising function, so a 1.1 description
    // is refused here even if it uses nothing beyond 1.0.
    if (layout->mVersion == D3D_ROOT_SIGNATURE_VERSION_1_1 && mRootSignature10Only) {
        Report("CreateRootSignature: this driver supports root signature version 1.0 only");
        return E_INVALIDARG;
    }
    return Hand(new RootSignatureImpl(std::move(*layout)), riid, rootSignature);
}

} // namespace d3d12_standin

using namespace d3d12_standin;

extern "C" HRESULT D3D12SerializeRootSignature(const D3D12_ROOT_SIGNATURE_DESC* desc, D3D_ROOT_SIGNATURE_VERSION version,
                                               ID3DBlob** blob, ID3DBlob** errorBlob)
{
    if (!desc || version != D3D_ROOT_SIGNATURE_VERSION_1_0)
        return E_INVALIDARG;
    return Serialize(ReadDescription(D3D_ROOT_SIGNATURE_VERSION_1_0, desc->pParameters, desc->NumParameters, desc->Flags),
                     blob, errorBlob);
}

extern "C" HRESULT D3D12SerializeVersionedRootSignature(const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* desc, ID3DBlob** blob,
                                                        ID3DBlob** errorBlob)
{
    if (!desc)
        return E_INVALIDARG;
    // The 1.0 member of the union has the type the older function takes, so both entry points
    // share one path for it.
    if (desc->Version == D3D_ROOT_SIGNATURE_VERSION_1_0)
        return D3D12SerializeRootSignature(&desc->Desc_1_0, desc->Version, blob, errorBlob);
    if (desc->Version != D3D_ROOT_SIGNATURE_VERSION_1_1)
        return E_INVALIDARG;
    const D3D12_ROOT_SIGNATURE_DESC1& d = desc->Desc_1_1;
    return Serialize(ReadDescription(D3D_ROOT_SIGNATURE_VERSION_1_1, d.pParameters, d.NumParameters, d.Flags), blob,
                     errorBlob);
}

// Stand-in for the Direct3D 12 interface that the back end uses, in the shape of its C++ COM
// interface, implemented on the Vulkan core. Our own declarations of only what the back end
// calls; enumeration values, flags and result codes are the real ones. The stand-in checks what
// the runtime's debug layer checks and reports it (D3D12StandIn.h).
#pragma once

#include <d3dcommon.h>
#include <dxgiformat.h>
#include <unknwn.h>

#include <cfloat>

// The cast matters because the literal does not fit a signed int and would stay unsigned, while
// HRESULT is signed. With its top bit set the value is negative, so FAILED() is true for it.
#define D3D12_ERROR_ADAPTER_NOT_FOUND ((HRESULT)0x887E0001)
#define D3D12_ERROR_DRIVER_VERSION_MISMATCH ((HRESULT)0x887E0002)

// As a transition's Subresource, this moves the whole resource at once. The next macro has the
// same bits but is read only as a range offset, so the two are not interchangeable in meaning.
#define D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES 0xffffffffu
#define D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND 0xffffffffu
// Identity swizzle: three bits per component hold 0, 1, 2 and 3 from the low end, and bit 12 is
// set as well. So 0 + (1 << 3) + (2 << 6) + (3 << 9) + (1 << 12) = 0x1688. A view whose mapping is
// left at 0 does not get this.
#define D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING 0x1688u
#define D3D12_FLOAT32_MAX 3.402823466e+38f
// Row pitch of texture data in a buffer must be a multiple of this. A row of 100 four-byte texels
// takes 400 bytes and is padded to 512.
#define D3D12_TEXTURE_DATA_PITCH_ALIGNMENT 256u
// Each subresource's data must start at a multiple of this within its buffer. It is stricter than
// the row pitch rule, so an offset of 256 suits a row but not a subresource.
#define D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT 512u
// Also the length of the RenderTarget and RTVFormats arrays below, which spell it as a plain 8.
// Keep all three in step.
#define D3D12_SIMULTANEOUS_RENDER_TARGET_COUNT 8

typedef uint64_t D3D12_GPU_VIRTUAL_ADDRESS;
typedef const char* LPCSTR;

// Descriptor i of a heap is at the start handle's ptr plus i times the increment size of that heap
// type. With an increment of 32, descriptor 5 is 160 past the start. The increment differs between
// devices, so ask the device rather than hard-code it.
typedef struct D3D12_CPU_DESCRIPTOR_HANDLE {
    SIZE_T ptr;
} D3D12_CPU_DESCRIPTOR_HANDLE;
// Stepped like the CPU handle, with the same increment, but names the descriptor as shaders see
// it. It is 64 bits wide whatever the size of SIZE_T, so the two handle types never convert into
// each other.
typedef struct D3D12_GPU_DESCRIPTOR_HANDLE {
    uint64_t ptr;
} D3D12_GPU_DESCRIPTOR_HANDLE;

// Byte range with End exclusive. Begin equal to End says that nothing is read or written, which
// differs from passing a null range to Map or Unmap: that stands for the whole subresource.
typedef struct D3D12_RANGE {
    SIZE_T Begin;
    SIZE_T End;
} D3D12_RANGE;

// Half-open on all three axes, in texels: left 0 and right 4 cover four columns. For a 2D texture
// front must be 0 and back 1, because a zeroed depth makes the box empty and the copy does
// nothing.
typedef struct D3D12_BOX {
    UINT left, top, front, right, bottom, back;
} D3D12_BOX;

typedef struct D3D12_RECT {
    LONG left, top, right, bottom;
} D3D12_RECT;

typedef struct D3D12_VIEWPORT {
    float TopLeftX, TopLeftY, Width, Height, MinDepth, MaxDepth;
} D3D12_VIEWPORT;

// Features.
typedef enum D3D12_FEATURE {
    D3D12_FEATURE_D3D12_OPTIONS = 0,
    D3D12_FEATURE_D3D12_OPTIONS1 = 8,
    D3D12_FEATURE_ROOT_SIGNATURE = 12,
} D3D12_FEATURE;

// The first two names share one value, so a switch cannot have a case for both.
typedef enum D3D_ROOT_SIGNATURE_VERSION {
    D3D_ROOT_SIGNATURE_VERSION_1 = 0x1,
    D3D_ROOT_SIGNATURE_VERSION_1_0 = 0x1,
    D3D_ROOT_SIGNATURE_VERSION_1_1 = 0x2,
} D3D_ROOT_SIGNATURE_VERSION;

typedef struct D3D12_FEATURE_DATA_ROOT_SIGNATURE {
    // Goes in and comes back: the caller stores the highest version it understands before the
    // query, and the answer is no higher. When the query fails, treat the driver as 1.0 rather
    // than reading this field.
    D3D_ROOT_SIGNATURE_VERSION HighestVersion;
} D3D12_FEATURE_DATA_ROOT_SIGNATURE;

typedef struct D3D12_FEATURE_DATA_D3D12_OPTIONS1 {
    // Test this before relying on the lane counts below, which describe wave operations and mean
    // nothing without them.
    BOOL WaveOps;
    UINT WaveLaneCountMin;
    UINT WaveLaneCountMax;
    UINT TotalLaneCount;
    BOOL ExpandedComputeResourceStates;
    BOOL Int64ShaderOps;
} D3D12_FEATURE_DATA_D3D12_OPTIONS1;

// Heaps and resources.
typedef enum D3D12_HEAP_TYPE {
    D3D12_HEAP_TYPE_DEFAULT = 1,
    D3D12_HEAP_TYPE_UPLOAD = 2,
    D3D12_HEAP_TYPE_READBACK = 3,
    D3D12_HEAP_TYPE_CUSTOM = 4,
} D3D12_HEAP_TYPE;

// UNKNOWN, here and for the memory pool, is what the heap types other than CUSTOM require, since
// the type already settles both properties.
typedef enum D3D12_CPU_PAGE_PROPERTY { D3D12_CPU_PAGE_PROPERTY_UNKNOWN = 0 } D3D12_CPU_PAGE_PROPERTY;
typedef enum D3D12_MEMORY_POOL { D3D12_MEMORY_POOL_UNKNOWN = 0 } D3D12_MEMORY_POOL;
typedef enum D3D12_HEAP_FLAGS { D3D12_HEAP_FLAG_NONE = 0 } D3D12_HEAP_FLAGS;

typedef struct D3D12_HEAP_PROPERTIES {
    D3D12_HEAP_TYPE Type;
    D3D12_CPU_PAGE_PROPERTY CPUPageProperty;
    D3D12_MEMORY_POOL MemoryPoolPreference;
    // Node masks select GPUs in a linked adapter. On a single GPU 0 and 1 mean the same.
    UINT CreationNodeMask;
    UINT VisibleNodeMask;
} D3D12_HEAP_PROPERTIES;

typedef enum D3D12_RESOURCE_DIMENSION {
    D3D12_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D12_RESOURCE_DIMENSION_BUFFER = 1,
    D3D12_RESOURCE_DIMENSION_TEXTURE1D = 2,
    D3D12_RESOURCE_DIMENSION_TEXTURE2D = 3,
    D3D12_RESOURCE_DIMENSION_TEXTURE3D = 4,
} D3D12_RESOURCE_DIMENSION;

typedef enum D3D12_TEXTURE_LAYOUT {
    D3D12_TEXTURE_LAYOUT_UNKNOWN = 0,
    D3D12_TEXTURE_LAYOUT_ROW_MAJOR = 1,
} D3D12_TEXTURE_LAYOUT;

// Bits to combine, within limits: depth-stencil use excludes render target, unordered and
// simultaneous access, and DENY_SHADER_RESOURCE is valid only together with ALLOW_DEPTH_STENCIL. A
// view of a kind that was not allowed at creation cannot be made later.
typedef enum D3D12_RESOURCE_FLAGS {
    D3D12_RESOURCE_FLAG_NONE = 0,
    D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET = 0x1,
    D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL = 0x2,
    D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS = 0x4,
    D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE = 0x8,
    D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS = 0x20,
} D3D12_RESOURCE_FLAGS;

// One description serves buffers and textures. A buffer puts its byte size in Width, sets Height,
// DepthOrArraySize, MipLevels and the sample count to 1, and must use DXGI_FORMAT_UNKNOWN with the
// ROW_MAJOR layout. Textures normally keep the layout UNKNOWN so that the driver can choose it.
typedef struct D3D12_RESOURCE_DESC {
    D3D12_RESOURCE_DIMENSION Dimension;
    // 0 asks for the default alignment of the resource kind.
    uint64_t Alignment;
    uint64_t Width;
    UINT Height;
    // Depth for a 3D texture, and the number of array slices for 1D and 2D ones. A 3D texture
    // therefore cannot be an array.
    uint16_t DepthOrArraySize;
    // 0 asks for the full chain down to 1x1: a 256x256 texture gets 9 levels.
    uint16_t MipLevels;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D12_TEXTURE_LAYOUT Layout;
    D3D12_RESOURCE_FLAGS Flags;
} D3D12_RESOURCE_DESC;

// Read states may be combined with OR, but a write state such as RENDER_TARGET, UNORDERED_ACCESS,
// DEPTH_WRITE or COPY_DEST must stand alone. COMMON is the absence of bits, so it cannot be tested
// with a mask.
typedef enum D3D12_RESOURCE_STATES {
    D3D12_RESOURCE_STATE_COMMON = 0,
    D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER = 0x1,
    D3D12_RESOURCE_STATE_INDEX_BUFFER = 0x2,
    D3D12_RESOURCE_STATE_RENDER_TARGET = 0x4,
    D3D12_RESOURCE_STATE_UNORDERED_ACCESS = 0x8,
    D3D12_RESOURCE_STATE_DEPTH_WRITE = 0x10,
    D3D12_RESOURCE_STATE_DEPTH_READ = 0x20,
    D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE = 0x40,
    D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE = 0x80,
    D3D12_RESOURCE_STATE_STREAM_OUT = 0x100,
    D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT = 0x200,
    D3D12_RESOURCE_STATE_COPY_DEST = 0x400,
    D3D12_RESOURCE_STATE_COPY_SOURCE = 0x800,
    D3D12_RESOURCE_STATE_RESOLVE_DEST = 0x1000,
    D3D12_RESOURCE_STATE_RESOLVE_SOURCE = 0x2000,
    // The OR of the vertex and constant, index, both shader resource, indirect argument and copy
    // source bits: 0x1 + 0x2 + 0x40 + 0x80 + 0x200 + 0x800 = 0xAC3. Depth read and resolve source
    // are not in it.
    D3D12_RESOURCE_STATE_GENERIC_READ = 0xAC3,
} D3D12_RESOURCE_STATES;

typedef struct D3D12_DEPTH_STENCIL_VALUE {
    float Depth;
    uint8_t Stencil;
} D3D12_DEPTH_STENCIL_VALUE;

// Format decides which union member counts: Color for colour formats, DepthStencil for depth ones.
// It is a hint given at creation that makes clears to the same value faster. It must be null for
// buffers and for textures that are neither render target nor depth-stencil.
typedef struct D3D12_CLEAR_VALUE {
    DXGI_FORMAT Format;
    union {
        float Color[4];
        D3D12_DEPTH_STENCIL_VALUE DepthStencil;
    };
} D3D12_CLEAR_VALUE;

// Describes texels laid out row by row in a buffer. Width, Height and Depth count texels, while
// RowPitch counts bytes and must be a multiple of 256.
typedef struct D3D12_SUBRESOURCE_FOOTPRINT {
    DXGI_FORMAT Format;
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT RowPitch;
} D3D12_SUBRESOURCE_FOOTPRINT;

typedef struct D3D12_PLACED_SUBRESOURCE_FOOTPRINT {
    uint64_t Offset;
    D3D12_SUBRESOURCE_FOOTPRINT Footprint;
} D3D12_PLACED_SUBRESOURCE_FOOTPRINT;

// Descriptor heaps and views.
typedef enum D3D12_DESCRIPTOR_HEAP_TYPE {
    D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV = 0,
    D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER = 1,
    D3D12_DESCRIPTOR_HEAP_TYPE_RTV = 2,
    D3D12_DESCRIPTOR_HEAP_TYPE_DSV = 3,
    D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES = 4,
} D3D12_DESCRIPTOR_HEAP_TYPE;

typedef enum D3D12_DESCRIPTOR_HEAP_FLAGS {
    D3D12_DESCRIPTOR_HEAP_FLAG_NONE = 0,
    // Valid only for CBV_SRV_UAV and SAMPLER heaps. Render target and depth views are reached
    // through CPU handles, so their heaps never carry this flag.
    D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE = 0x1,
} D3D12_DESCRIPTOR_HEAP_FLAGS;

typedef struct D3D12_DESCRIPTOR_HEAP_DESC {
    D3D12_DESCRIPTOR_HEAP_TYPE Type;
    UINT NumDescriptors;
    D3D12_DESCRIPTOR_HEAP_FLAGS Flags;
    UINT NodeMask;
} D3D12_DESCRIPTOR_HEAP_DESC;

// Both the address and the size must be multiples of 256, so a 100-byte constant block is viewed
// as 256 bytes and its buffer must be large enough for that.
typedef struct D3D12_CONSTANT_BUFFER_VIEW_DESC {
    D3D12_GPU_VIRTUAL_ADDRESS BufferLocation;
    UINT SizeInBytes;
} D3D12_CONSTANT_BUFFER_VIEW_DESC;

typedef enum D3D12_SRV_DIMENSION {
    D3D12_SRV_DIMENSION_UNKNOWN = 0,
    D3D12_SRV_DIMENSION_BUFFER = 1,
    D3D12_SRV_DIMENSION_TEXTURE1D = 2,
    D3D12_SRV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D12_SRV_DIMENSION_TEXTURE2D = 4,
    D3D12_SRV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D12_SRV_DIMENSION_TEXTURE2DMS = 6,
    D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D12_SRV_DIMENSION_TEXTURE3D = 8,
} D3D12_SRV_DIMENSION;

typedef enum D3D12_BUFFER_SRV_FLAGS {
    D3D12_BUFFER_SRV_FLAG_NONE = 0,
    D3D12_BUFFER_SRV_FLAG_RAW = 0x1,
} D3D12_BUFFER_SRV_FLAGS;

// Takes three forms. A typed view sets the view's Format and a stride of 0, a structured one uses
// DXGI_FORMAT_UNKNOWN with a nonzero stride, and a raw one uses an R32 typeless format, a stride
// of 0 and the RAW flag.
typedef struct D3D12_BUFFER_SRV {
    // Counted in elements, not bytes: element 4 starts at byte 16 in a raw view, whose elements
    // are 4 bytes, and at byte 192 in a structured view with a stride of 48.
    uint64_t FirstElement;
    UINT NumElements;
    UINT StructureByteStride;
    D3D12_BUFFER_SRV_FLAGS Flags;
} D3D12_BUFFER_SRV;

typedef struct D3D12_TEX1D_SRV {
    UINT MostDetailedMip;
    // Counts levels from MostDetailedMip on, and -1 takes all that remain. The other mipmapped
    // view structures below read it the same way.
    UINT MipLevels;
    FLOAT ResourceMinLODClamp;
} D3D12_TEX1D_SRV;

typedef struct D3D12_TEX1D_ARRAY_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
    UINT FirstArraySlice;
    UINT ArraySize;
    FLOAT ResourceMinLODClamp;
} D3D12_TEX1D_ARRAY_SRV;

typedef struct D3D12_TEX2D_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
    UINT PlaneSlice;
    FLOAT ResourceMinLODClamp;
} D3D12_TEX2D_SRV;

typedef struct D3D12_TEX2D_ARRAY_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
    UINT FirstArraySlice;
    UINT ArraySize;
    UINT PlaneSlice;
    FLOAT ResourceMinLODClamp;
} D3D12_TEX2D_ARRAY_SRV;

typedef struct D3D12_TEX2DMS_SRV {
    // C++ would accept an empty structure but C would not, hence a member that nobody reads.
    // Multisampled textures have no mip levels to choose from.
    UINT UnusedField_NothingToDefine;
} D3D12_TEX2DMS_SRV;

typedef struct D3D12_TEX2DMS_ARRAY_SRV {
    UINT FirstArraySlice;
    UINT ArraySize;
} D3D12_TEX2DMS_ARRAY_SRV;

typedef struct D3D12_TEX3D_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
    FLOAT ResourceMinLODClamp;
} D3D12_TEX3D_SRV;

// ViewDimension selects the union member to fill. The members overlap at different layouts, so
// filling Texture2D and naming TEXTURE2DARRAY would have slice numbers read from the wrong fields.
typedef struct D3D12_SHADER_RESOURCE_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D12_SRV_DIMENSION ViewDimension;
    UINT Shader4ComponentMapping;
    union {
        D3D12_BUFFER_SRV Buffer;
        D3D12_TEX1D_SRV Texture1D;
        D3D12_TEX1D_ARRAY_SRV Texture1DArray;
        D3D12_TEX2D_SRV Texture2D;
        D3D12_TEX2D_ARRAY_SRV Texture2DArray;
        D3D12_TEX2DMS_SRV Texture2DMS;
        D3D12_TEX2DMS_ARRAY_SRV Texture2DMSArray;
        D3D12_TEX3D_SRV Texture3D;
    };
} D3D12_SHADER_RESOURCE_VIEW_DESC;

typedef enum D3D12_UAV_DIMENSION {
    D3D12_UAV_DIMENSION_UNKNOWN = 0,
    D3D12_UAV_DIMENSION_BUFFER = 1,
    D3D12_UAV_DIMENSION_TEXTURE1D = 2,
    D3D12_UAV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D12_UAV_DIMENSION_TEXTURE2D = 4,
    D3D12_UAV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D12_UAV_DIMENSION_TEXTURE2DMS = 6,
    D3D12_UAV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D12_UAV_DIMENSION_TEXTURE3D = 8,
} D3D12_UAV_DIMENSION;

typedef enum D3D12_BUFFER_UAV_FLAGS {
    D3D12_BUFFER_UAV_FLAG_NONE = 0,
    D3D12_BUFFER_UAV_FLAG_RAW = 0x1,
} D3D12_BUFFER_UAV_FLAGS;

typedef struct D3D12_BUFFER_UAV {
    uint64_t FirstElement;
    UINT NumElements;
    UINT StructureByteStride;
    // Byte offset of the hidden counter in the separate counter resource. It applies to structured
    // views only, must be a multiple of 4096, and stays 0 when no counter is passed.
    uint64_t CounterOffsetInBytes;
    D3D12_BUFFER_UAV_FLAGS Flags;
} D3D12_BUFFER_UAV;

typedef struct D3D12_TEX1D_UAV {
    // An unordered access view exposes a single mip level, unlike a shader resource view, so
    // writing a whole chain takes one view per level.
    UINT MipSlice;
} D3D12_TEX1D_UAV;

typedef struct D3D12_TEX1D_ARRAY_UAV {
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
} D3D12_TEX1D_ARRAY_UAV;

typedef struct D3D12_TEX2D_UAV {
    UINT MipSlice;
    UINT PlaneSlice;
} D3D12_TEX2D_UAV;

typedef struct D3D12_TEX2D_ARRAY_UAV {
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
    UINT PlaneSlice;
} D3D12_TEX2D_ARRAY_UAV;

typedef struct D3D12_TEX2DMS_UAV {
    UINT UnusedField_NothingToDefine;
} D3D12_TEX2DMS_UAV;

typedef struct D3D12_TEX2DMS_ARRAY_UAV {
    UINT FirstArraySlice;
    UINT ArraySize;
} D3D12_TEX2DMS_ARRAY_UAV;

// A 3D view covers WSize depth slices from FirstWSlice (-1: all from there).
typedef struct D3D12_TEX3D_UAV {
    UINT MipSlice;
    UINT FirstWSlice;
    UINT WSize;
} D3D12_TEX3D_UAV;

// As with shader resource views, ViewDimension must name the union member that was filled. Format
// must be one that supports unordered access, or UNKNOWN for a structured buffer.
typedef struct D3D12_UNORDERED_ACCESS_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D12_UAV_DIMENSION ViewDimension;
    union {
        D3D12_BUFFER_UAV Buffer;
        D3D12_TEX1D_UAV Texture1D;
        D3D12_TEX1D_ARRAY_UAV Texture1DArray;
        D3D12_TEX2D_UAV Texture2D;
        D3D12_TEX2D_ARRAY_UAV Texture2DArray;
        D3D12_TEX2DMS_UAV Texture2DMS;
        D3D12_TEX2DMS_ARRAY_UAV Texture2DMSArray;
        D3D12_TEX3D_UAV Texture3D;
    };
} D3D12_UNORDERED_ACCESS_VIEW_DESC;

typedef enum D3D12_RTV_DIMENSION {
    D3D12_RTV_DIMENSION_UNKNOWN = 0,
    D3D12_RTV_DIMENSION_TEXTURE2D = 4,
} D3D12_RTV_DIMENSION;

typedef struct D3D12_TEX2D_RTV {
    UINT MipSlice;
    UINT PlaneSlice;
} D3D12_TEX2D_RTV;

typedef struct D3D12_RENDER_TARGET_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D12_RTV_DIMENSION ViewDimension;
    union {
        D3D12_TEX2D_RTV Texture2D;
    };
} D3D12_RENDER_TARGET_VIEW_DESC;

// The value is built from bit fields: the mip filter at bit 0, magnification at bit 2 and
// minification at bit 4, each a D3D12_FILTER_TYPE. All linear gives 1 + 4 + 16 = 0x15, and
// anisotropic adds 0x40 to make 0x55. Mixed filters can be composed the same way and cast.
typedef enum D3D12_FILTER {
    D3D12_FILTER_MIN_MAG_MIP_POINT = 0,
    D3D12_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
    D3D12_FILTER_ANISOTROPIC = 0x55,
} D3D12_FILTER;

typedef enum D3D12_FILTER_TYPE {
    D3D12_FILTER_TYPE_POINT = 0,
    D3D12_FILTER_TYPE_LINEAR = 1,
} D3D12_FILTER_TYPE;

typedef enum D3D12_TEXTURE_ADDRESS_MODE {
    D3D12_TEXTURE_ADDRESS_MODE_WRAP = 1,
    D3D12_TEXTURE_ADDRESS_MODE_MIRROR = 2,
    D3D12_TEXTURE_ADDRESS_MODE_CLAMP = 3,
    D3D12_TEXTURE_ADDRESS_MODE_BORDER = 4,
} D3D12_TEXTURE_ADDRESS_MODE;

// Starts at 1, so a zeroed sampler description holds no valid function.
typedef enum D3D12_COMPARISON_FUNC {
    D3D12_COMPARISON_FUNC_NEVER = 1,
    D3D12_COMPARISON_FUNC_ALWAYS = 8,
} D3D12_COMPARISON_FUNC;

typedef struct D3D12_SAMPLER_DESC {
    D3D12_FILTER Filter;
    D3D12_TEXTURE_ADDRESS_MODE AddressU;
    D3D12_TEXTURE_ADDRESS_MODE AddressV;
    D3D12_TEXTURE_ADDRESS_MODE AddressW;
    float MipLODBias;
    // Used by the anisotropic filter only, from 1 to 16.
    UINT MaxAnisotropy;
    D3D12_COMPARISON_FUNC ComparisonFunc;
    float BorderColor[4];
    float MinLOD;
    // D3D12_FLOAT32_MAX leaves the chain unlimited. A zeroed description would hold sampling at
    // the most detailed level.
    float MaxLOD;
} D3D12_SAMPLER_DESC;

// Root signatures.
typedef enum D3D12_DESCRIPTOR_RANGE_TYPE {
    D3D12_DESCRIPTOR_RANGE_TYPE_SRV = 0,
    D3D12_DESCRIPTOR_RANGE_TYPE_UAV = 1,
    D3D12_DESCRIPTOR_RANGE_TYPE_CBV = 2,
    D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER = 3,
} D3D12_DESCRIPTOR_RANGE_TYPE;

typedef enum D3D12_DESCRIPTOR_RANGE_FLAGS { D3D12_DESCRIPTOR_RANGE_FLAG_NONE = 0 } D3D12_DESCRIPTOR_RANGE_FLAGS;
typedef enum D3D12_ROOT_DESCRIPTOR_FLAGS { D3D12_ROOT_DESCRIPTOR_FLAG_NONE = 0 } D3D12_ROOT_DESCRIPTOR_FLAGS;

// Maps a run of shader registers onto consecutive descriptors of a table. Sampler ranges need a
// table of their own, because samplers live in a different heap.
typedef struct D3D12_DESCRIPTOR_RANGE {
    D3D12_DESCRIPTOR_RANGE_TYPE RangeType;
    UINT NumDescriptors;
    UINT BaseShaderRegister;
    UINT RegisterSpace;
    // APPEND places the range right after the previous one: with 3 SRVs followed by an appended
    // range of 2 UAVs, the UAVs take table entries 3 and 4.
    UINT OffsetInDescriptorsFromTableStart;
} D3D12_DESCRIPTOR_RANGE;

typedef struct D3D12_DESCRIPTOR_RANGE1 {
    D3D12_DESCRIPTOR_RANGE_TYPE RangeType;
    UINT NumDescriptors;
    UINT BaseShaderRegister;
    UINT RegisterSpace;
    // NONE promises more than version 1.0 did: the descriptors must be written before the table is
    // set on a list and must not change until that list has finished executing. Code that rewrites
    // descriptors later works under 1.0 rules but breaks them here.
    D3D12_DESCRIPTOR_RANGE_FLAGS Flags;
    UINT OffsetInDescriptorsFromTableStart;
} D3D12_DESCRIPTOR_RANGE1;

typedef struct D3D12_ROOT_DESCRIPTOR_TABLE {
    UINT NumDescriptorRanges;
    const D3D12_DESCRIPTOR_RANGE* pDescriptorRanges;
} D3D12_ROOT_DESCRIPTOR_TABLE;

typedef struct D3D12_ROOT_DESCRIPTOR_TABLE1 {
    UINT NumDescriptorRanges;
    const D3D12_DESCRIPTOR_RANGE1* pDescriptorRanges;
} D3D12_ROOT_DESCRIPTOR_TABLE1;

typedef struct D3D12_ROOT_CONSTANTS {
    UINT ShaderRegister;
    UINT RegisterSpace;
    // Each value takes one of the 64 DWORDs a root signature may use. A table costs one and a root
    // descriptor two, so one table, 8 constants and one root CBV come to 1 + 8 + 2 = 11.
    UINT Num32BitValues;
} D3D12_ROOT_CONSTANTS;

// Binds a buffer by address alone, with no heap entry. No size travels with the address, so the
// GPU cannot clamp reads past the end, and textures cannot be bound this way.
typedef struct D3D12_ROOT_DESCRIPTOR {
    UINT ShaderRegister;
    UINT RegisterSpace;
} D3D12_ROOT_DESCRIPTOR;

typedef struct D3D12_ROOT_DESCRIPTOR1 {
    UINT ShaderRegister;
    UINT RegisterSpace;
    D3D12_ROOT_DESCRIPTOR_FLAGS Flags;
} D3D12_ROOT_DESCRIPTOR1;

typedef enum D3D12_ROOT_PARAMETER_TYPE {
    D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE = 0,
    D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS = 1,
    D3D12_ROOT_PARAMETER_TYPE_CBV = 2,
    D3D12_ROOT_PARAMETER_TYPE_SRV = 3,
    D3D12_ROOT_PARAMETER_TYPE_UAV = 4,
} D3D12_ROOT_PARAMETER_TYPE;

typedef enum D3D12_SHADER_VISIBILITY {
    D3D12_SHADER_VISIBILITY_ALL = 0,
    D3D12_SHADER_VISIBILITY_VERTEX = 1,
    D3D12_SHADER_VISIBILITY_HULL = 2,
    D3D12_SHADER_VISIBILITY_DOMAIN = 3,
    D3D12_SHADER_VISIBILITY_GEOMETRY = 4,
    D3D12_SHADER_VISIBILITY_PIXEL = 5,
} D3D12_SHADER_VISIBILITY;

// The parameter's position in the array is the index that the SetComputeRoot and SetGraphicsRoot
// calls take, so reordering the array means changing the callers too.
typedef struct D3D12_ROOT_PARAMETER {
    D3D12_ROOT_PARAMETER_TYPE ParameterType;
    union {
        D3D12_ROOT_DESCRIPTOR_TABLE DescriptorTable;
        D3D12_ROOT_CONSTANTS Constants;
        D3D12_ROOT_DESCRIPTOR Descriptor;
    };
    D3D12_SHADER_VISIBILITY ShaderVisibility;
} D3D12_ROOT_PARAMETER;

typedef struct D3D12_ROOT_PARAMETER1 {
    D3D12_ROOT_PARAMETER_TYPE ParameterType;
    union {
        D3D12_ROOT_DESCRIPTOR_TABLE1 DescriptorTable;
        D3D12_ROOT_CONSTANTS Constants;
        D3D12_ROOT_DESCRIPTOR1 Descriptor;
    };
    D3D12_SHADER_VISIBILITY ShaderVisibility;
} D3D12_ROOT_PARAMETER1;

typedef enum D3D12_ROOT_SIGNATURE_FLAGS {
    D3D12_ROOT_SIGNATURE_FLAG_NONE = 0,
    // Needed by a graphics pipeline that has an input layout. Without it, creating such a pipeline
    // against the signature fails.
    D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT = 0x1,
    D3D12_ROOT_SIGNATURE_FLAG_DENY_VERTEX_SHADER_ROOT_ACCESS = 0x2,
    D3D12_ROOT_SIGNATURE_FLAG_DENY_HULL_SHADER_ROOT_ACCESS = 0x4,
    D3D12_ROOT_SIGNATURE_FLAG_DENY_DOMAIN_SHADER_ROOT_ACCESS = 0x8,
    D3D12_ROOT_SIGNATURE_FLAG_DENY_GEOMETRY_SHADER_ROOT_ACCESS = 0x10,
    D3D12_ROOT_SIGNATURE_FLAG_DENY_PIXEL_SHADER_ROOT_ACCESS = 0x20,
} D3D12_ROOT_SIGNATURE_FLAGS;

// Declared without a body, since the descriptions below need only a pointer to it. Users of this
// header can pass an empty list of static samplers.
typedef struct D3D12_STATIC_SAMPLER_DESC D3D12_STATIC_SAMPLER_DESC;

typedef struct D3D12_ROOT_SIGNATURE_DESC {
    UINT NumParameters;
    const D3D12_ROOT_PARAMETER* pParameters;
    UINT NumStaticSamplers;
    const D3D12_STATIC_SAMPLER_DESC* pStaticSamplers;
    D3D12_ROOT_SIGNATURE_FLAGS Flags;
} D3D12_ROOT_SIGNATURE_DESC;

typedef struct D3D12_ROOT_SIGNATURE_DESC1 {
    UINT NumParameters;
    const D3D12_ROOT_PARAMETER1* pParameters;
    UINT NumStaticSamplers;
    const D3D12_STATIC_SAMPLER_DESC* pStaticSamplers;
    D3D12_ROOT_SIGNATURE_FLAGS Flags;
} D3D12_ROOT_SIGNATURE_DESC1;

// Version must match the union member that was filled. The two parameter arrays have different
// element layouts, so a mismatch would have flags read as offsets.
typedef struct D3D12_VERSIONED_ROOT_SIGNATURE_DESC {
    D3D_ROOT_SIGNATURE_VERSION Version;
    union {
        D3D12_ROOT_SIGNATURE_DESC Desc_1_0;
        D3D12_ROOT_SIGNATURE_DESC1 Desc_1_1;
    };
} D3D12_VERSIONED_ROOT_SIGNATURE_DESC;

// Pipeline states.
typedef struct D3D12_SHADER_BYTECODE {
    const void* pShaderBytecode;
    SIZE_T BytecodeLength;
} D3D12_SHADER_BYTECODE;

// Starts at 1, so a zeroed blend description holds no valid factor. The factors ending in COLOR
// are not allowed in the alpha fields, which take the ALPHA ones, ZERO or ONE.
typedef enum D3D12_BLEND {
    D3D12_BLEND_ZERO = 1,
    D3D12_BLEND_ONE = 2,
    D3D12_BLEND_SRC_COLOR = 3,
    D3D12_BLEND_INV_SRC_COLOR = 4,
    D3D12_BLEND_SRC_ALPHA = 5,
    D3D12_BLEND_INV_SRC_ALPHA = 6,
    D3D12_BLEND_DEST_ALPHA = 7,
    D3D12_BLEND_INV_DEST_ALPHA = 8,
    D3D12_BLEND_DEST_COLOR = 9,
    D3D12_BLEND_INV_DEST_COLOR = 10,
} D3D12_BLEND;

typedef enum D3D12_BLEND_OP {
    D3D12_BLEND_OP_ADD = 1,
    D3D12_BLEND_OP_SUBTRACT = 2,
    D3D12_BLEND_OP_REV_SUBTRACT = 3,
    D3D12_BLEND_OP_MIN = 4,
    D3D12_BLEND_OP_MAX = 5,
} D3D12_BLEND_OP;

typedef enum D3D12_LOGIC_OP { D3D12_LOGIC_OP_CLEAR = 0, D3D12_LOGIC_OP_NOOP = 4 } D3D12_LOGIC_OP;

typedef struct D3D12_RENDER_TARGET_BLEND_DESC {
    BOOL BlendEnable;
    BOOL LogicOpEnable;
    D3D12_BLEND SrcBlend;
    D3D12_BLEND DestBlend;
    D3D12_BLEND_OP BlendOp;
    D3D12_BLEND SrcBlendAlpha;
    D3D12_BLEND DestBlendAlpha;
    D3D12_BLEND_OP BlendOpAlpha;
    D3D12_LOGIC_OP LogicOp;
    // One bit per channel, red 1, green 2, blue 4 and alpha 8. 0xF writes all four, while a zeroed
    // description writes none.
    uint8_t RenderTargetWriteMask;
} D3D12_RENDER_TARGET_BLEND_DESC;

typedef struct D3D12_BLEND_DESC {
    BOOL AlphaToCoverageEnable;
    // When FALSE, RenderTarget[0] applies to all targets and the other seven entries are ignored.
    BOOL IndependentBlendEnable;
    D3D12_RENDER_TARGET_BLEND_DESC RenderTarget[8];
} D3D12_BLEND_DESC;

// Neither the fill nor the cull modes have a 0, so a zeroed rasterizer description is not valid
// and both must be set.
typedef enum D3D12_FILL_MODE { D3D12_FILL_MODE_WIREFRAME = 2, D3D12_FILL_MODE_SOLID = 3 } D3D12_FILL_MODE;
typedef enum D3D12_CULL_MODE { D3D12_CULL_MODE_NONE = 1, D3D12_CULL_MODE_FRONT = 2, D3D12_CULL_MODE_BACK = 3 } D3D12_CULL_MODE;
typedef enum D3D12_CONSERVATIVE_RASTERIZATION_MODE {
    D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF = 0,
} D3D12_CONSERVATIVE_RASTERIZATION_MODE;

typedef struct D3D12_RASTERIZER_DESC {
    D3D12_FILL_MODE FillMode;
    D3D12_CULL_MODE CullMode;
    BOOL FrontCounterClockwise;
    INT DepthBias;
    float DepthBiasClamp;
    float SlopeScaledDepthBias;
    // FALSE, which is what zeroing gives, clamps depth to the viewport's range instead of clipping
    // geometry outside the near and far planes.
    BOOL DepthClipEnable;
    BOOL MultisampleEnable;
    BOOL AntialiasedLineEnable;
    UINT ForcedSampleCount;
    D3D12_CONSERVATIVE_RASTERIZATION_MODE ConservativeRaster;
} D3D12_RASTERIZER_DESC;

typedef enum D3D12_DEPTH_WRITE_MASK { D3D12_DEPTH_WRITE_MASK_ZERO = 0, D3D12_DEPTH_WRITE_MASK_ALL = 1 } D3D12_DEPTH_WRITE_MASK;

typedef struct D3D12_DEPTH_STENCILOP_DESC {
    // Plain integers here, so the compiler does not notice an operation and a comparison function
    // being swapped.
    UINT StencilFailOp, StencilDepthFailOp, StencilPassOp, StencilFunc;
} D3D12_DEPTH_STENCILOP_DESC;

typedef struct D3D12_DEPTH_STENCIL_DESC {
    BOOL DepthEnable;
    D3D12_DEPTH_WRITE_MASK DepthWriteMask;
    UINT DepthFunc;
    BOOL StencilEnable;
    uint8_t StencilReadMask;
    uint8_t StencilWriteMask;
    D3D12_DEPTH_STENCILOP_DESC FrontFace;
    D3D12_DEPTH_STENCILOP_DESC BackFace;
} D3D12_DEPTH_STENCIL_DESC;

typedef enum D3D12_INPUT_CLASSIFICATION {
    D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA = 0,
    D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA = 1,
} D3D12_INPUT_CLASSIFICATION;

typedef struct D3D12_INPUT_ELEMENT_DESC {
    LPCSTR SemanticName;
    UINT SemanticIndex;
    DXGI_FORMAT Format;
    UINT InputSlot;
    // Byte offset in the slot's vertex. 0xffffffff packs the element right after the previous one
    // of that slot.
    UINT AlignedByteOffset;
    D3D12_INPUT_CLASSIFICATION InputSlotClass;
    // Instances drawn before the element advances. It must be 0 for per-vertex data.
    UINT InstanceDataStepRate;
} D3D12_INPUT_ELEMENT_DESC;

typedef struct D3D12_INPUT_LAYOUT_DESC {
    const D3D12_INPUT_ELEMENT_DESC* pInputElementDescs;
    UINT NumElements;
} D3D12_INPUT_LAYOUT_DESC;

typedef struct D3D12_STREAM_OUTPUT_DESC {
    const void* pSODeclaration;
    UINT NumEntries;
    const UINT* pBufferStrides;
    UINT NumStrides;
    UINT RasterizedStream;
} D3D12_STREAM_OUTPUT_DESC;

typedef enum D3D12_INDEX_BUFFER_STRIP_CUT_VALUE {
    D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED = 0,
} D3D12_INDEX_BUFFER_STRIP_CUT_VALUE;

typedef enum D3D12_PRIMITIVE_TOPOLOGY_TYPE {
    D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED = 0,
    D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT = 1,
    D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE = 2,
    D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE = 3,
    D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH = 4,
} D3D12_PRIMITIVE_TOPOLOGY_TYPE;

typedef struct D3D12_CACHED_PIPELINE_STATE {
    const void* pCachedBlob;
    SIZE_T CachedBlobSizeInBytes;
} D3D12_CACHED_PIPELINE_STATE;

typedef enum D3D12_PIPELINE_STATE_FLAGS { D3D12_PIPELINE_STATE_FLAG_NONE = 0 } D3D12_PIPELINE_STATE_FLAGS;

struct ID3D12RootSignature;

// Zero it, then set what zero gets wrong: SampleMask, SampleDesc.Count, the fill and cull modes
// and the topology type. The stages stand in the order VS, PS, DS, HS, GS, which is not pipeline
// order and matters to positional initializers.
typedef struct D3D12_GRAPHICS_PIPELINE_STATE_DESC {
    ID3D12RootSignature* pRootSignature;
    D3D12_SHADER_BYTECODE VS;
    D3D12_SHADER_BYTECODE PS;
    D3D12_SHADER_BYTECODE DS;
    D3D12_SHADER_BYTECODE HS;
    D3D12_SHADER_BYTECODE GS;
    D3D12_STREAM_OUTPUT_DESC StreamOutput;
    D3D12_BLEND_DESC BlendState;
    // One bit per sample that may be written. 0 discards every sample, so the usual value is
    // 0xffffffff.
    UINT SampleMask;
    D3D12_RASTERIZER_DESC RasterizerState;
    D3D12_DEPTH_STENCIL_DESC DepthStencilState;
    D3D12_INPUT_LAYOUT_DESC InputLayout;
    D3D12_INDEX_BUFFER_STRIP_CUT_VALUE IBStripCutValue;
    // Only the class of primitive is fixed here. The list's IASetPrimitiveTopology picks the exact
    // one, list or strip, and must belong to the same class.
    D3D12_PRIMITIVE_TOPOLOGY_TYPE PrimitiveTopologyType;
    UINT NumRenderTargets;
    // Entries from NumRenderTargets on must be DXGI_FORMAT_UNKNOWN.
    DXGI_FORMAT RTVFormats[8];
    DXGI_FORMAT DSVFormat;
    DXGI_SAMPLE_DESC SampleDesc;
    UINT NodeMask;
    D3D12_CACHED_PIPELINE_STATE CachedPSO;
    D3D12_PIPELINE_STATE_FLAGS Flags;
} D3D12_GRAPHICS_PIPELINE_STATE_DESC;

typedef struct D3D12_COMPUTE_PIPELINE_STATE_DESC {
    ID3D12RootSignature* pRootSignature;
    D3D12_SHADER_BYTECODE CS;
    UINT NodeMask;
    D3D12_CACHED_PIPELINE_STATE CachedPSO;
    D3D12_PIPELINE_STATE_FLAGS Flags;
} D3D12_COMPUTE_PIPELINE_STATE_DESC;

// Commands.
typedef enum D3D12_COMMAND_LIST_TYPE {
    D3D12_COMMAND_LIST_TYPE_DIRECT = 0,
    D3D12_COMMAND_LIST_TYPE_BUNDLE = 1,
    D3D12_COMMAND_LIST_TYPE_COMPUTE = 2,
    D3D12_COMMAND_LIST_TYPE_COPY = 3,
} D3D12_COMMAND_LIST_TYPE;

typedef enum D3D12_COMMAND_QUEUE_PRIORITY { D3D12_COMMAND_QUEUE_PRIORITY_NORMAL = 0 } D3D12_COMMAND_QUEUE_PRIORITY;
typedef enum D3D12_COMMAND_QUEUE_FLAGS { D3D12_COMMAND_QUEUE_FLAG_NONE = 0 } D3D12_COMMAND_QUEUE_FLAGS;

typedef struct D3D12_COMMAND_QUEUE_DESC {
    D3D12_COMMAND_LIST_TYPE Type;
    INT Priority;
    D3D12_COMMAND_QUEUE_FLAGS Flags;
    UINT NodeMask;
} D3D12_COMMAND_QUEUE_DESC;

typedef enum D3D12_FENCE_FLAGS { D3D12_FENCE_FLAG_NONE = 0 } D3D12_FENCE_FLAGS;

typedef enum D3D12_RESOURCE_BARRIER_TYPE {
    D3D12_RESOURCE_BARRIER_TYPE_TRANSITION = 0,
    D3D12_RESOURCE_BARRIER_TYPE_ALIASING = 1,
    D3D12_RESOURCE_BARRIER_TYPE_UAV = 2,
} D3D12_RESOURCE_BARRIER_TYPE;

typedef enum D3D12_RESOURCE_BARRIER_FLAGS { D3D12_RESOURCE_BARRIER_FLAG_NONE = 0 } D3D12_RESOURCE_BARRIER_FLAGS;

struct ID3D12Resource;

typedef struct D3D12_RESOURCE_TRANSITION_BARRIER {
    ID3D12Resource* pResource;
    // Mip level plus array slice times the number of mip levels: mip 2 of slice 3 in a texture
    // with 5 levels is 2 + 3 * 5 = 17.
    UINT Subresource;
    // Must be the state the subresource is really in when the GPU gets there. The caller tracks
    // this, as the interface offers no way to ask for it, and before and after must differ.
    D3D12_RESOURCE_STATES StateBefore;
    D3D12_RESOURCE_STATES StateAfter;
} D3D12_RESOURCE_TRANSITION_BARRIER;

typedef struct D3D12_RESOURCE_UAV_BARRIER {
    // Orders unordered accesses before the barrier against those after it without a change of
    // state. Null covers every resource.
    ID3D12Resource* pResource;
} D3D12_RESOURCE_UAV_BARRIER;

typedef struct D3D12_RESOURCE_BARRIER {
    D3D12_RESOURCE_BARRIER_TYPE Type;
    D3D12_RESOURCE_BARRIER_FLAGS Flags;
    union {
        D3D12_RESOURCE_TRANSITION_BARRIER Transition;
        D3D12_RESOURCE_UAV_BARRIER UAV;
    };
} D3D12_RESOURCE_BARRIER;

typedef enum D3D12_TEXTURE_COPY_TYPE {
    D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX = 0,
    D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT = 1,
} D3D12_TEXTURE_COPY_TYPE;

// Type goes with the resource: a texture is addressed by SubresourceIndex and a buffer by
// PlacedFootprint. An upload therefore has a footprint as source and an index as destination.
typedef struct D3D12_TEXTURE_COPY_LOCATION {
    ID3D12Resource* pResource;
    D3D12_TEXTURE_COPY_TYPE Type;
    union {
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT PlacedFootprint;
        UINT SubresourceIndex;
    };
} D3D12_TEXTURE_COPY_LOCATION;

typedef struct D3D12_VERTEX_BUFFER_VIEW {
    D3D12_GPU_VIRTUAL_ADDRESS BufferLocation;
    UINT SizeInBytes;
    UINT StrideInBytes;
} D3D12_VERTEX_BUFFER_VIEW;

typedef struct D3D12_INDEX_BUFFER_VIEW {
    D3D12_GPU_VIRTUAL_ADDRESS BufferLocation;
    UINT SizeInBytes;
    // DXGI_FORMAT_R16_UINT or DXGI_FORMAT_R32_UINT.
    DXGI_FORMAT Format;
} D3D12_INDEX_BUFFER_VIEW;

// Interfaces.
struct ID3D12Object : public IUnknown {
    COM_STANDIN_INTERFACE_ID(20);
    virtual HRESULT SetName(LPCWSTR name) = 0;
};

struct ID3D12DeviceChild : public ID3D12Object {
    COM_STANDIN_INTERFACE_ID(21);
};

struct ID3D12RootSignature : public ID3D12DeviceChild {
    COM_STANDIN_INTERFACE_ID(22);
};

struct ID3D12PipelineState : public ID3D12DeviceChild {
    COM_STANDIN_INTERFACE_ID(23);
};

struct ID3D12Resource : public ID3D12DeviceChild {
    COM_STANDIN_INTERFACE_ID(24);
    // E_INVALIDARG for resources of the default heap and subresources other than 0.
    virtual HRESULT Map(UINT subresource, const D3D12_RANGE* readRange, void** data) = 0;
    // Takes no result to check. On a readback resource pass an empty range, as the CPU wrote
    // nothing.
    virtual void Unmap(UINT subresource, const D3D12_RANGE* writtenRange) = 0;
    virtual D3D12_RESOURCE_DESC GetDesc() = 0;
    // 0 for textures.
    virtual D3D12_GPU_VIRTUAL_ADDRESS GetGPUVirtualAddress() = 0;
};

struct ID3D12DescriptorHeap : public ID3D12DeviceChild {
    COM_STANDIN_INTERFACE_ID(25);
    virtual D3D12_DESCRIPTOR_HEAP_DESC GetDesc() = 0;
    virtual D3D12_CPU_DESCRIPTOR_HANDLE GetCPUDescriptorHandleForHeapStart() = 0;
    // A null handle (and a debug error) for heaps that are not shader-visible.
    virtual D3D12_GPU_DESCRIPTOR_HANDLE GetGPUDescriptorHandleForHeapStart() = 0;
};

struct ID3D12Fence : public ID3D12DeviceChild {
    COM_STANDIN_INTERFACE_ID(26);
    // Reads UINT64_MAX once the device is removed, so the usual test "completed >= value" then
    // succeeds although the work never finished. Ask GetDeviceRemovedReason before trusting
    // results.
    virtual uint64_t GetCompletedValue() = 0;
    // Sets the event once the fence reaches the value (at once when it has already).
    virtual HRESULT SetEventOnCompletion(uint64_t value, HANDLE event) = 0;
    // Sets the value from the CPU at once, unlike the queue's Signal, which waits its turn behind
    // submitted work.
    virtual HRESULT Signal(uint64_t value) = 0;
};

struct ID3D12CommandAllocator : public ID3D12DeviceChild {
    COM_STANDIN_INTERFACE_ID(27);
    // Fails while a list recorded into it is open or has not finished on the GPU.
    virtual HRESULT Reset() = 0;
};

struct ID3D12CommandList : public ID3D12DeviceChild {
    COM_STANDIN_INTERFACE_ID(28);
    virtual D3D12_COMMAND_LIST_TYPE GetType() = 0;
};

struct ID3D12GraphicsCommandList : public ID3D12CommandList {
    COM_STANDIN_INTERFACE_ID(29);
    // E_INVALIDARG when an invalid call was recorded (the debug layer has reported it).
    virtual HRESULT Close() = 0;
    // The list must be closed first. It may be reset as soon as it has been submitted, but the
    // allocator holds its commands until the GPU is done, so pass another allocator or wait on a
    // fence. Only one list at a time may record into an allocator.
    virtual HRESULT Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState* initialState) = 0;
    // Recording calls return nothing. A mistake in one surfaces when Close fails, so its result
    // must be checked before the list is executed.
    virtual void DrawInstanced(UINT vertexCountPerInstance, UINT instanceCount, UINT startVertex, UINT startInstance) = 0;
    // baseVertex is added to each index read and may be negative: index 7 with a base of -2
    // fetches vertex 5.
    virtual void DrawIndexedInstanced(UINT indexCountPerInstance, UINT instanceCount, UINT startIndex,
                                      INT baseVertex, UINT startInstance) = 0;
    virtual void Dispatch(UINT x, UINT y, UINT z) = 0;
    virtual void CopyBufferRegion(ID3D12Resource* dst, uint64_t dstOffset, ID3D12Resource* src, uint64_t srcOffset,
                                  uint64_t bytes) = 0;
    // A null srcBox copies the whole source subresource. The texture and buffer must be in the
    // copy states when this executes.
    virtual void CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* dst, UINT dstX, UINT dstY, UINT dstZ,
                                   const D3D12_TEXTURE_COPY_LOCATION* src, const D3D12_BOX* srcBox) = 0;
    // Both resources must match in kind, size, mip levels and array size, with compatible formats.
    virtual void CopyResource(ID3D12Resource* dst, ID3D12Resource* src) = 0;
    virtual void IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY topology) = 0;
    virtual void RSSetViewports(UINT count, const D3D12_VIEWPORT* viewports) = 0;
    // The scissor test cannot be turned off, and a fresh or reset list has empty rectangles, so a
    // list that never calls this draws nothing.
    virtual void RSSetScissorRects(UINT count, const D3D12_RECT* rects) = 0;
    virtual void SetPipelineState(ID3D12PipelineState* state) = 0;
    virtual void ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers) = 0;
    // Replaces the whole set, with at most one heap of each shader-visible type. To use both
    // resources and samplers pass both heaps in one call, and do so before setting the tables that
    // point into them.
    virtual void SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap* const* heaps) = 0;
    // Compute and graphics keep separate signatures and arguments. Changing to a different
    // signature makes that side's earlier arguments undefined, so set them again afterwards.
    virtual void SetComputeRootSignature(ID3D12RootSignature* rootSignature) = 0;
    virtual void SetGraphicsRootSignature(ID3D12RootSignature* rootSignature) = 0;
    // The base must lie in a heap that is currently set on the list.
    virtual void SetComputeRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base) = 0;
    virtual void SetGraphicsRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base) = 0;
    virtual void SetComputeRoot32BitConstant(UINT index, UINT value, UINT destOffset) = 0;
    virtual void SetGraphicsRoot32BitConstant(UINT index, UINT value, UINT destOffset) = 0;
    // count and destOffset are in 32-bit values, not bytes: 4 values at offset 2 fill constants 2
    // to 5 and leave the others as they were.
    virtual void SetComputeRoot32BitConstants(UINT index, UINT count, const void* values, UINT destOffset) = 0;
    virtual void SetGraphicsRoot32BitConstants(UINT index, UINT count, const void* values, UINT destOffset) = 0;
    virtual void SetComputeRootConstantBufferView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS location) = 0;
    virtual void SetGraphicsRootConstantBufferView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS location) = 0;
    virtual void SetComputeRootShaderResourceView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS location) = 0;
    virtual void SetGraphicsRootShaderResourceView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS location) = 0;
    virtual void SetComputeRootUnorderedAccessView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS location) = 0;
    virtual void SetGraphicsRootUnorderedAccessView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS location) = 0;
    virtual void IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW* view) = 0;
    virtual void IASetVertexBuffers(UINT startSlot, UINT count, const D3D12_VERTEX_BUFFER_VIEW* views) = 0;
    // With singleHandleToDescriptorRange TRUE, renderTargets points to one handle and the other
    // targets are the descriptors that follow it in the heap. With FALSE it points to count
    // separate handles. A null depthStencil binds none.
    virtual void OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* renderTargets,
                                    BOOL singleHandleToDescriptorRange,
                                    const D3D12_CPU_DESCRIPTOR_HANDLE* depthStencil) = 0;
    // A rectCount of 0 clears the whole view. The texture must be in the RENDER_TARGET state.
    virtual void ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE renderTarget, const float color[4], UINT rectCount,
                                       const D3D12_RECT* rects) = 0;
};

struct ID3D12CommandQueue : public ID3D12DeviceChild {
    COM_STANDIN_INTERFACE_ID(30);
    // Runs closed lists in array order and returns without waiting for the GPU. The resources,
    // heaps and allocators they use must stay alive until a fence signalled afterwards is reached.
    virtual void ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists) = 0;
    // Queued behind the lists submitted so far: the fence takes the value when they have finished.
    // Use a higher value each time, or waiters cannot tell one submission from the next.
    virtual HRESULT Signal(ID3D12Fence* fence, uint64_t value) = 0;
};

struct ID3D12Device : public ID3D12Object {
    COM_STANDIN_INTERFACE_ID(31);
    // Like the other creating calls, this hands back a reference that the caller must release.
    // riid has to name the interface type that the void** really points to.
    virtual HRESULT CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, REFIID riid, void** queue) = 0;
    virtual HRESULT CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid, void** allocator) = 0;
    virtual HRESULT CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc, REFIID riid,
                                                void** state) = 0;
    virtual HRESULT CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC* desc, REFIID riid,
                                               void** state) = 0;
    // The new list is already open for recording. Code that starts each use with Reset must
    // therefore Close it once right after creation.
    virtual HRESULT CreateCommandList(UINT nodeMask, D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                                      ID3D12PipelineState* initialState, REFIID riid, void** list) = 0;
    // size must be that of the structure belonging to the feature. A failure means that the
    // feature cannot be queried, so treat it as not supported.
    virtual HRESULT CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size) = 0;
    virtual HRESULT CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* desc, REFIID riid, void** heap) = 0;
    virtual UINT GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE type) = 0;
    virtual HRESULT CreateRootSignature(UINT nodeMask, const void* blob, SIZE_T size, REFIID riid, void** rootSignature) = 0;
    // Writes the descriptor into the heap immediately, not when a list executes. Overwriting one
    // that a pending list still reads changes what that list sees.
    virtual void CreateConstantBufferView(const D3D12_CONSTANT_BUFFER_VIEW_DESC* desc, D3D12_CPU_DESCRIPTOR_HANDLE destination) = 0;
    // A null resource with a description makes a null descriptor, which shaders read as zero. The
    // description is still needed then, as it gives the dimension.
    virtual void CreateShaderResourceView(ID3D12Resource* resource, const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                          D3D12_CPU_DESCRIPTOR_HANDLE destination) = 0;
    virtual void CreateUnorderedAccessView(ID3D12Resource* resource, ID3D12Resource* counter,
                                           const D3D12_UNORDERED_ACCESS_VIEW_DESC* desc,
                                           D3D12_CPU_DESCRIPTOR_HANDLE destination) = 0;
    virtual void CreateRenderTargetView(ID3D12Resource* resource, const D3D12_RENDER_TARGET_VIEW_DESC* desc,
                                        D3D12_CPU_DESCRIPTOR_HANDLE destination) = 0;
    virtual void CreateSampler(const D3D12_SAMPLER_DESC* desc, D3D12_CPU_DESCRIPTOR_HANDLE destination) = 0;
    // Makes the resource together with its own heap. initialState is the StateBefore of the first
    // transition.
    virtual HRESULT CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, D3D12_HEAP_FLAGS heapFlags,
                                            const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES initialState,
                                            const D3D12_CLEAR_VALUE* clearValue, REFIID riid, void** resource) = 0;
    virtual HRESULT CreateFence(uint64_t initialValue, D3D12_FENCE_FLAGS flags, REFIID riid, void** fence) = 0;
    // S_OK while the device works. Call it after a DXGI_ERROR_DEVICE_REMOVED to learn the cause.
    virtual HRESULT GetDeviceRemovedReason() = 0;
    // Plans an upload without creating anything. For one 100x50 texture of four-byte texels the
    // pitch is 512, the row size 400 and the rows 50. The total is 49 * 512 + 400 = 25488, as the
    // last row is not padded. Outputs that are not wanted may be null.
    virtual void GetCopyableFootprints(const D3D12_RESOURCE_DESC* desc, UINT firstSubresource, UINT count,
                                       uint64_t baseOffset, D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts, UINT* numRows,
                                       uint64_t* rowSizeInBytes, uint64_t* totalBytes) = 0;
};

extern "C" {

// With a null `device`, only tests whether a device could be made (S_FALSE when it could).
HRESULT D3D12CreateDevice(IUnknown* adapter, D3D_FEATURE_LEVEL minimumLevel, REFIID riid, void** device);
HRESULT D3D12SerializeRootSignature(const D3D12_ROOT_SIGNATURE_DESC* desc, D3D_ROOT_SIGNATURE_VERSION version,
                                    ID3DBlob** blob, ID3DBlob** errorBlob);
// Accepts either description. Choose the version from the root signature feature query, since a
// 1.1 blob is refused by a device limited to 1.0.
HRESULT D3D12SerializeVersionedRootSignature(const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* desc, ID3DBlob** blob,
                                             ID3DBlob** errorBlob);

} // extern "C"

// The export kernel as it ships, but each read of a splat's SH ranges is noted: the byte of the
// chunk rows read is stored at the splat's word of _SHRangeReads, which the test fills with
// 0xFFFFFFFF before (a splat whose ranges are never read keeps it). The kernel's own calls of
// LoadSHRanges are renamed to the noting one; SplatData.hlsli, included here first, is skipped
// when the kernel includes it again.
#include "SplatData.hlsli"

RWByteAddressBuffer _SHRangeReads : register(u21);

SHRanges LoadNotedSHRanges(uint splat)
{
    _SHRangeReads.Store(splat * 4, MinMaxChunk(splat) + 52);
    return LoadSHRanges(splat);
}

#define LoadSHRanges LoadNotedSHRanges
#include "CSExportData.hlsl"

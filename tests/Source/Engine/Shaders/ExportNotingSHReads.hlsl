// The export kernel as it ships, but each read of the chunk rows for a splat's SH ranges is noted
// in the splat's 16 bytes of _SHRangeReads: the first word counts the reads, the next three hold
// the bytes read, in order. The test fills the counts with 0 and the rest with 0xFFFFFFFF before.
RWByteAddressBuffer _SHRangeReads : register(u21);

// One thread exports one splat: its notes are its own.
void NoteSHRangeRead(uint splat, uint address)
{
    const uint count = _SHRangeReads.Load(splat * 16);
    _SHRangeReads.Store(splat * 16, count + 1);
    if (count < 3)
        _SHRangeReads.Store(splat * 16 + 4 + count * 4, address);
}

#define NOTE_SH_RANGE_READ(splat, address) NoteSHRangeRead(splat, address)
#include "CSExportData.hlsl"

#ifndef SORT_KEY_HLSLI
#define SORT_KEY_HLSLI
// A float's bits reordered so that unsigned order is numeric order.
uint SortableFloat(float value)
{
    const uint bits = asuint(value);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}
#endif

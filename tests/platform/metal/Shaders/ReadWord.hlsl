// Copies the first word of the bound source to the destination: shows at which byte offset
// a buffer argument is bound.
ByteAddressBuffer source : register(t0);
RWByteAddressBuffer destination : register(u0);

[numthreads(1, 1, 1)]
void ReadWord()
{
    destination.Store(0, source.Load(0));
}

// Copies the first word of each of three buffers of one descriptor table to the destination:
// shows which descriptor of a range is bound at which index, and from which byte offset.
ByteAddressBuffer first : register(t0);
ByteAddressBuffer second : register(t1);
ByteAddressBuffer third : register(t2);
RWByteAddressBuffer destination : register(u0);

[numthreads(1, 1, 1)]
void ReadTable()
{
    destination.Store3(0, uint3(first.Load(0), second.Load(0), third.Load(0)));
}

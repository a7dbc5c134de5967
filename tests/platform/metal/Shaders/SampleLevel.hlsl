// Samples level 1 of the source at its centre and stores the red channel: shows whether a
// sampler reads mip levels.
Texture2D source : register(t0);
SamplerState levelSampler : register(s0);
RWByteAddressBuffer result : register(u0);

[numthreads(1, 1, 1)]
void SampleLevelOne()
{
    result.Store(0, asuint(source.SampleLevel(levelSampler, float2(0.5, 0.5), 1.0).r));
}

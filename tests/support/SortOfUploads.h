#pragma once

#include "Brimlow/GpuSorting.h"
#include "PluginBase/Render/Render.h"

#include <cstdint>

namespace brimlow::test {

// Records on `list` the copy of the uploaded keys and payloads into the sort's buffers, then the
// sort of their first `count` elements.
inline void RecordSortOfUploads(qe::render::CommandList& list, GpuSorting& sort, int32_t count, ::Buffer& keys,
                                ::Buffer& payloads, qe::render::Buffer& keyUpload, qe::render::Buffer& payloadUpload)
{
    using qe::render::BufferState;
    {
        qe::UniquePtr<qe::render::CopyCommandEncoder> copy = list.CreateCopyCommandEncoder();
        copy->BufferTransitionBarrier(keys.GetBuffer(), BufferState::CopyDest);
        copy->BufferTransitionBarrier(payloads.GetBuffer(), BufferState::CopyDest);
        copy->CopyBuffer(keys.GetBuffer(), keyUpload);
        copy->CopyBuffer(payloads.GetBuffer(), payloadUpload);
        copy->EndEncoding();
    }
    qe::UniquePtr<qe::render::ComputeCommandEncoder> encoder = list.CreateComputeCommandEncoder();
    encoder->BufferTransitionBarrier(keys.GetBuffer(), BufferState::UnorderedAccess);
    encoder->BufferTransitionBarrier(payloads.GetBuffer(), BufferState::UnorderedAccess);
    sort.Dispatch(*encoder, count, keys, payloads);
    encoder->EndEncoding();
}

} // namespace brimlow::test

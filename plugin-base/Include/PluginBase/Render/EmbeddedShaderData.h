#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qe::render {

// One precompiled shader library of the plug-in (a plain record, copied by value). It points at
// constant data of the plug-in and owns nothing. Both builds share this one record: the macOS
// build fills the entry-point names and the Metal library ("MTLB"); the Windows build fills one
// DXIL container ("DXBC") per stage and may leave the names.
struct EmbeddedShaderData {
    struct Bytes {
        uint64_t mSize = 0; // 0: absent
        const unsigned char* mData = nullptr;
    };
    struct EntryPoint {
        int32_t mLength = 0; // 0: the library has no entry point for the stage
        const char* mName = nullptr;

        std::string_view View() const { return mLength ? std::string_view(mName, mLength) : std::string_view(); }
    };

    EntryPoint mVertexEntry;
    EntryPoint mPixelEntry;
    EntryPoint mComputeEntry;
    Bytes mMetalLibrary;
    Bytes mVertexContainer;
    Bytes mPixelContainer;
    Bytes mComputeContainer;
};

} // namespace qe::render

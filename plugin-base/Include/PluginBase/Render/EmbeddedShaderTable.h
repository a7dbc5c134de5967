#pragma once

#include <cstddef>

// The shader libraries compiled into the plug-in at build time (cmake/Shaders.cmake), one
// table per shader folder, in the order of the folder's build calls. The tables are constant
// data of the plug-in: they live as long as it stays loaded and are read from any thread.
namespace qe::render {

struct EmbeddedShaderBytes {
    const unsigned char* mData = nullptr;
    std::size_t mSize = 0; // 0: absent
};

struct EmbeddedShaderTableEntry {
    const char* mName;
    // Entry points; "" when the library has none for the stage.
    const char* mVertexEntry;
    const char* mPixelEntry;
    const char* mComputeEntry;
    // metal flavour: the Metal library ("MTLB"); dx12 flavour: absent.
    EmbeddedShaderBytes mLibrary;
    // dx12 flavour: one shader container ("DXBC") per stage; metal flavour: absent.
    EmbeddedShaderBytes mVertex;
    EmbeddedShaderBytes mPixel;
    EmbeddedShaderBytes mCompute;
    // The root parameters the library was built for, in order, comma-separated
    // "kind:register[:count]:visibility" (for example "cbv:b0:all,textures:t0:1:pixel").
    const char* mRootParameters;
};

struct EmbeddedShaderTable {
    const EmbeddedShaderTableEntry* mEntries;
    std::size_t mCount;

    const EmbeddedShaderTableEntry* begin() const { return mEntries; }
    const EmbeddedShaderTableEntry* end() const { return mEntries + mCount; }
};

// The framework's libraries (plugin-base/Shaders).
const EmbeddedShaderTable& GetFrameworkShaderTable();
// The effect's libraries (Shaders/).
const EmbeddedShaderTable& GetEffectShaderTable();

} // namespace qe::render

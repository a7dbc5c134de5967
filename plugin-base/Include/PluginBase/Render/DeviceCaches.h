#pragma once

#include "PluginBase/MakeUnique.h"
#include "PluginBase/Render/Commands.h"
#include "PluginBase/Render/Descriptors.h"
#include "PluginBase/Render/Format.h"
#include "PluginBase/Render/Resources.h"

#include <map>

namespace qe {
class CopyFromTextureToBuffer;
}

namespace qe::render {

class MultiformatGraphicsPipelineState;
class Font;

// What the frame's tiled drawing reuses from render to render on one device and thread. How each
// member is made and replaced is the drawing's business.
struct PluginBaseCache {
    // One conversion pass from the effect's target into the output target.
    struct Converter {
        UniquePtr<ShaderLibrary> mLibrary;
        UniquePtr<Shader> mVertexShader;
        UniquePtr<Shader> mPixelShader;
        UniquePtr<DescriptorRange> mRange;
        UniquePtr<RootSignature> mRootSignature;
        UniquePtr<MultiformatGraphicsPipelineState> mPipelineState;
    };

    std::map<Format, UniquePtr<Texture>> mOutputRenderTargets;  // "PluginBaseOutputRenderTarget"
    std::map<Format, UniquePtr<Texture>> mPluginRenderTargets;  // "PluginBasePluginRenderTarget"
    UniquePtr<DescriptorRange> mPluginRenderTargetView;
    UniquePtr<DescriptorRange> mOutputRenderTargetView;
    Converter mConvertNone;
    Converter mConvertUnmultiply;
    UniquePtr<CopyFromTextureToBuffer> mCopier; // "CopyUtil"
    UniquePtr<Font> mErrorFont;                 // "Courier", for shader-error text
};

// The framework's caches of one device and thread.
class FrameworkCache {
public:
    UniquePtr<PluginBaseCache> mPluginBaseCache;
};

} // namespace qe::render

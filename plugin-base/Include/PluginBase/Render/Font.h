#pragma once

#include "PluginBase/MakeUnique.h"
#include "PluginBase/Render/Commands.h"
#include "PluginBase/Render/Descriptors.h"
#include "PluginBase/Render/ObjectWithName.h"
#include "PluginBase/Render/Resources.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// FreeType's handle types, as FreeType declares them, so that users of the GPU layer need not
// see FreeType's headers.
typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace qe::render {

class Device;
class FontManager;

// One typeface at one pixel size, ready to draw on one device: the FreeType face read from the
// font file's bytes, the metrics and kerning of every character used so far, a glyph atlas that
// grows by array slices, the "TextDrawing" pipeline and the vertex and index buffers of the text
// drawn so far. Used only by the thread whose context made it, with that context's heaps; it must
// be destroyed before those heaps and before the font manager that made its face, and it must
// outlive every command list it has drawn into until that list's finished callbacks have run.
class Font : public ObjectWithName {
public:
    // Where a glyph lies in the atlas: the bitmap's bearings and size in pixels, its edges in
    // texture coordinates and the array slice holding it.
    struct CharTexturingInfo {
        int32_t mLeft = 0;
        int32_t mTop = 0;
        int32_t mWidth = 0;
        int32_t mHeight = 0;
        float mLeftU = 0.0f;
        float mRightU = 0.0f;
        float mTopV = 0.0f;
        float mBottomV = 0.0f;
        float mSlice = 0.0f;
    };

    // One character of the font. Entries are never removed, so references to them stay valid.
    struct CharInfo {
        uint32_t mGlyphIndex = 0; // 0: the face's missing glyph
        int32_t mAdvance = 0;
        CharTexturingInfo mTexturingInfo;
        bool mTextured = false;
        // Kerning in pixels after the glyph of the preceding character, by that glyph's index.
        std::unordered_map<uint32_t, int32_t> mKerning;
    };

    // The CPU copy of the atlas's last slice and its upload buffer. Glyphs are packed left to
    // right in shelves, each in a box with a one-texel transparent border, so that linear
    // sampling at a glyph's edge never reads its neighbour.
    class TextureUploader {
    public:
        TextureUploader(Device& device, const Footprint& footprint, int32_t slice, int32_t width, int32_t height);

        // Packs one 8-bit coverage bitmap and fills `info`; false, changing nothing, when the
        // glyph does not fit into the slice.
        bool AddChar(int32_t left, int32_t top, int32_t width, int32_t rows, int32_t pitch, const void* bitmap,
                     CharTexturingInfo& info);
        // Records the copy of the whole slice into `texture` when glyphs were added since the
        // last upload.
        void Upload(CopyCommandEncoder& encoder, Texture& texture);
        bool HasPendingGlyphs() const { return mCursorX != mUploadedX || mCursorY != mUploadedY; }

        const std::vector<uint8_t>& GetStagingBytes() const { return mStaging; }
        const Footprint& GetFootprint() const { return mFootprint; }
        int32_t GetSlice() const { return mSlice; }

    private:
        uint8_t* Texel(int32_t x, int32_t y) { return &mStaging[size_t(y) * mFootprint.mRowPitch + size_t(x) * 4]; }

        UniquePtr<Buffer> mUploadBuffer;
        std::vector<uint8_t> mStaging;
        Footprint mFootprint;
        int32_t mSlice;
        int32_t mWidth;
        int32_t mHeight;
        int32_t mUploadedX = 0;
        int32_t mUploadedY = 0;
        int32_t mCursorX = 0;
        int32_t mCursorY = 0;
        int32_t mRowHeight = 0;
    };

    // The room a text needs: one quad per character other than U+0020.
    struct TextInfo {
        int32_t mGlyphs = 0;
        int32_t mVertices = 0;
        int32_t mIndices = 0;
    };

    enum class BlockType : int32_t { Word = 0, Whitespace = 1, LineBreak = 2 };

    // A run of characters of one class; the width (kerning plus advances within the run) is 0 for
    // line breaks.
    struct TextBlock {
        BlockType mType = BlockType::Word;
        size_t mStart = 0;
        size_t mLength = 0;
        int32_t mWidth = 0;
    };

    // Keeps a buffer mapped for the lifetime of the lock.
    class BufferLock {
    public:
        explicit BufferLock(Buffer& buffer) : mBuffer(buffer), mData(buffer.Map(0, 0)) {}
        ~BufferLock() { mBuffer.Unmap(); }
        BufferLock(const BufferLock&) = delete;
        BufferLock& operator=(const BufferLock&) = delete;
        template <class T>
        T* As() const { return static_cast<T*>(mData); }

    private:
        Buffer& mBuffer;
        void* mData;
    };

    static constexpr int32_t kVertexSize = 24;
    static constexpr int32_t kIndexSize = 2;

    Font(Device& device, DescriptorHeap& resourceHeap, DescriptorHeap& samplerHeap, const std::string& name,
         FontManager& manager, std::vector<char> fontData, int32_t size, int32_t atlasSize);
    ~Font() override;

    // The character's entry, its metrics loaded on first use; with `kerning`, also the kerning
    // after the glyph `previousGlyphIndex` (0 at the start of a run: no kerning).
    CharInfo& GetCharInfo(char32_t c, char32_t previousGlyphIndex, int32_t* kerning);

    // The size of the laid-out text: the widest line's pen advance and the number of lines, with
    // the same wrapping as DrawString.
    struct TextExtent {
        int32_t mWidth = 0;
        int32_t mLines = 0;
    };
    TextExtent MeasureText(std::string_view text, int32_t maxWidth);

    // Records the UTF-8 text into `list` with the first baseline starting at (x, y) in target
    // pixels, in `colour` (four floats), wrapped at words past `maxWidth` (below 1: no wrapping).
    // The list has no open encoder and uses this font's heaps; the pass names the target's view
    // and size.
    void DrawString(CommandList& list, const RenderPassDescription& pass, std::string_view text, int32_t x,
                    int32_t y, const float* colour, int32_t maxWidth);

    TextInfo GetTextInfo(std::u32string_view text) const;
    std::vector<TextBlock> GetBlocks(std::u32string_view text);

    static int32_t GetVertexBufferPrefferedSizeInBytes(int32_t vertexCount);
    static int32_t GetIndexBufferPrefferedSizeInBytes(int32_t indexCount);

    int32_t GetLineHeight() const { return mLineHeight; }
    // Pixels from the baseline up to the top of the face's tallest glyphs.
    int32_t GetAscender() const;
    int32_t GetAtlasSize() const { return mAtlasSize; }
    bool HasKerning() const { return mHasKerning; }
    FT_Face GetFace() const { return mFace; }
    const Texture& GetAtlas() const { return *mAtlas; }
    const TextureUploader& GetUploader() const { return *mUploader; }
    const Buffer* GetVertexBuffer() const { return mVertexBuffer.get(); }
    Buffer* GetVertexBuffer() { return mVertexBuffer.get(); }
    const Buffer* GetIndexBuffer() const { return mIndexBuffer.get(); }
    int32_t GetUsedVertexCount() const { return mUsedVertices; }
    int32_t GetUsedIndexCount() const { return mUsedIndices; }
    const GraphicsPipelineState* GetPipelineState() const { return mPipelineState.get(); }

private:
    void Cleanup();
    // Rasterises the glyph into the atlas, growing it by a slice when the last one is full; the
    // copies of a growth go into the draw's copy encoder, opened on `list` when needed.
    void TextureChar(CharInfo& charInfo, CommandList& list, UniquePtr<CopyCommandEncoder>& copyEncoder);
    void GrowAtlas(CopyCommandEncoder& copyEncoder);
    // Keeps objects that a draw replaced until every list in flight, any of which may still read
    // them, has finished; the last list to finish releases them.
    void KeepUntilListsFinish(const std::shared_ptr<void>& replaced);
    // Releases a replaced object at once when no list reads it (`deferred` false), else as above.
    template <class T>
    void Retire(UniquePtr<T>& object, bool deferred);
    void CheckVBAndIB(CommandList& list, const TextInfo& info, bool append);
    void CheckPipelineState(CommandList& list, const RenderPassDescription& pass, bool append);
    void WriteQuads(CommandList& list, std::u32string_view text, const std::vector<TextBlock>& blocks, int32_t x,
                    int32_t y, int32_t maxWidth, UniquePtr<CopyCommandEncoder>& copyEncoder, int32_t& vertices,
                    int32_t& indices);
    void RecordDraw(CommandList& list, const RenderPassDescription& pass, const float* colour, int32_t vertices,
                    int32_t indices);

    std::vector<char> mFontData;
    FontManager& mManager;
    FT_Face mFace = nullptr;
    bool mHasKerning = false;
    int32_t mLineHeight = 0;
    int32_t mAtlasSize = 0;
    Device& mDevice;
    DescriptorHeap& mResourceHeap;
    DescriptorHeap& mSamplerHeap;
    UniquePtr<ShaderLibrary> mLibrary;
    UniquePtr<Shader> mVertexShader;
    UniquePtr<Shader> mPixelShader;
    UniquePtr<RootSignature> mRootSignature;
    UniquePtr<GraphicsPipelineState> mPipelineState;
    std::vector<CommandList*> mListsInFlight;
    UniquePtr<Buffer> mVertexBuffer;
    int32_t mUsedVertices = 0;
    UniquePtr<Buffer> mIndexBuffer;
    int32_t mUsedIndices = 0;
    UniquePtr<Texture> mAtlas;
    UniquePtr<DescriptorRange> mAtlasView;
    UniquePtr<Sampler> mSampler;
    UniquePtr<DescriptorRange> mSamplerView;
    UniquePtr<TextureUploader> mUploader;
    std::unordered_map<char32_t, CharInfo> mChars;
};

// Makes the fonts of one device from its FreeType library. Lives as long as the device; every
// font must be destroyed before it, since finishing the library closes every face it made.
// Fonts are made, used and freed on any render thread, each font on one thread at a time. FreeType
// lets the faces of one library work on several threads, but making and freeing a face changes the
// library's list of faces: those calls, and the library's end, run under the library's mutex.
class FontManager {
public:
    FontManager();
    ~FontManager();
    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    // The system font of that name at `size` pixels with `atlasSize` x `atlasSize` atlas slices;
    // throws qe::Exception 512 when the system has no such font or its file cannot be read.
    UniquePtr<Font> CreateSystemFont(Device& device, DescriptorHeap& resourceHeap, DescriptorHeap& samplerHeap,
                                     const std::string& name, int32_t size, int32_t atlasSize);

    // The library with its mutex held, for making a face (FT_New_Memory_Face) while the lock
    // lives. Any thread.
    struct LockedLibrary {
        std::unique_lock<std::mutex> mLock;
        FT_Library mLibrary;
    };
    LockedLibrary LockLibrary();
    // Frees a face this manager made; FreeType's error code (0: done). Any thread.
    int DoneFace(FT_Face face);

private:
    void Cleanup();

    std::mutex mLibraryMutex;
    FT_Library mLibrary = nullptr;
};

// The platform's file of the named system font, as UTF-8 text (one definition per flavour); throws
// qe::Exception 512 when the system has no font of that name. Only a name: the file is not looked at.
std::string FindSystemFontFile(const std::string& name, int32_t size);

// The font file at `path` (UTF-8) opened for reading in binary, once, as the platform opens a file that
// another user may have put something else at: only a plain file, never through a link of another
// user's nor waiting on a named pipe (one definition per flavour). Null where it cannot be opened so.
std::FILE* OpenFontFile(const std::string& path);

// The most bytes a font file is read of. A font file is read whole, and may lie in a folder that
// other users may write: a file of any size costs nothing to make there (a sparse file takes no room
// on the disk). Fonts take a few megabytes; the largest files, collections of every face of a family
// of thousands of glyphs, some 120 MB: the bound is well above any.
constexpr long kMostFontFileBytes = 256L << 20;

// The bytes of the font file at `path`, read from one open of it (OpenFontFile): its size from
// seeking to the end, then one read from the start. Throws qe::Exception 512 "Failed to find the file
// of the system font \"NAME\"" where it cannot be opened, "Failed to read the file \"PATH\" of font
// \"NAME\"" where it cannot be read, and that followed by ": it is larger than 256 MiB, more than
// any font file" where it is larger than kMostFontFileBytes, before anything is read.
std::vector<char> ReadFontFile(const std::string& path, const std::string& name);

// The FreeType failure text for `error` in the call `call`, thrown as qe::Exception 512.
[[noreturn]] void ThrowFreeTypeError(const char* file, int line, const char* function, int error,
                                     std::string_view call);

} // namespace qe::render

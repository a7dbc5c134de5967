/*
 * Draws the glyphs of a FreeType face into a texture array used as an atlas. The constructor opens
 * the face and builds the shaders, root signature, first slice and its uploader; GetCharInfo then
 * caches a character's metrics, TextureChar renders its bitmap into the uploader's CPU copy, and
 * Upload records the copy to the GPU slice. When a slice is full, GrowAtlas makes a texture with
 * one more slice and copies the old ones over. The face's single glyph slot is shared state: each
 * load overwrites the last, so its results are used before the next load.
 */
#include "PluginBase/Render/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/Render/Device.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

// Evaluates the call once and throws with the caller's position and the call's own text; the
// do-while makes it act as one statement.
#define QE_CHECK_FT(call)                                              \
    do {                                                               \
        if (const FT_Error error_ = (call); error_ != 0)               \
            ::qe::render::ThrowFreeTypeError(QE_HERE, error_, #call);  \
    } while (false)

namespace qe::render {

void ThrowFreeTypeError(const char* file, int line, const char* function, int error, std::string_view call)
{
    // FreeType returns null here when built without its error strings, so the bare number is used
    // instead.
    const char* text = FT_Error_String(error);
    const std::string reason = text ? std::string(text) : std::to_string(error);
    throw Exception(file, line, function, 512,
                    fmt::format("Failed to call free type function with error {}: {}", reason, call));
}

Font::Font(Device& device, DescriptorHeap& resourceHeap, DescriptorHeap& samplerHeap, const std::string& name,
           FontManager& manager, std::vector<char> fontData, int32_t size, int32_t atlasSize)
    : ObjectWithName(name), mFontData(std::move(fontData)), mManager(manager), mAtlasSize(atlasSize),
      mDevice(device), mResourceHeap(resourceHeap), mSamplerHeap(samplerHeap)
{
    {
        // The face reads the bytes, which the font keeps for as long as the face lives.
        const auto [lock, library] = manager.LockLibrary();
        // Opens face 0, the first one in a collection. A failure here throws before there is a
        // face to release, so it stays outside the try block.
        QE_CHECK_FT(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(mFontData.data()),
                                       static_cast<FT_Long>(mFontData.size()), 0, &mFace));
    }
    // The destructor does not run when a constructor throws, so the face must be released by hand
    // below.
    try {
        mHasKerning = (mFace->face_flags & FT_FACE_FLAG_KERNING) != 0;
        QE_CHECK_FT(FT_Set_Pixel_Sizes(mFace, 0, size));
        // FreeType metrics are 26.6 fixed point, so shifting by 6 divides by 64: 1216 becomes 19
        // pixels.
        mLineHeight = static_cast<int32_t>(mFace->size->metrics.height >> 6);

        mLibrary = device.CreateShaderLibraryWithName("TextDrawing");
        mVertexShader = mLibrary->GetShader(ShaderType::Vertex);
        mPixelShader = mLibrary->GetShader(ShaderType::Pixel);

        mRootSignature = device.CreateRootSignature(name);
        // These four calls fix root parameters 0 to 3, which draw code has to bind by the same
        // numbers.
        mRootSignature->AddConstants(4, 0, ShaderVisibility::Pixel);   // colour
        mRootSignature->AddConstants(16, 1, ShaderVisibility::Vertex); // projection
        mRootSignature->AddDescriptorTable({{DescriptorRangeType::TextureView, 1, 0}}, ShaderVisibility::Pixel);
        mRootSignature->AddDescriptorTable({{DescriptorRangeType::SamplerView, 1, 0}}, ShaderVisibility::Pixel);

        TextureDescription description;
        description.mType = TextureType::Texture2D;
        description.mFormat = Format::R8G8B8A8_UNORM;
        description.mWidth = atlasSize;
        description.mHeight = atlasSize;
        description.mDepthOrArraySize = 1;
        // An array even with one slice, so growing the atlas does not change the view type the
        // shader sees.
        description.mIsArray = true;
        mAtlas = device.CreateTexture(name, description, ResourceHeapType::Default, TextureState::CopyDest);
        mAtlasView = resourceHeap.GetDescriptorRange(1);
        device.CreateTextureView(*mAtlasView, 0, *mAtlas);

        mSampler = device.CreateSampler(name, SamplerDescription{});
        mSamplerView = samplerHeap.GetDescriptorRange(1);
        device.CreateSamplerView(*mSamplerView, 0, *mSampler);

        mUploader = MakeUnique<TextureUploader>(device, mAtlas->GetCopyableFootprint({0, 0}), 0, atlasSize, atlasSize);
    } catch (...) {
        mManager.DoneFace(mFace);
        throw;
    }
}

Font::~Font()
{
    try {
        Cleanup();
    } catch (...) {
        WriteCurrentExceptionMessage();
    }
}

void Font::Cleanup()
{
    // The face reads the font bytes: it is done before they (and the GPU objects) go. It is
    // forgotten whatever FreeType answers, so that it is never done twice.
    if (!mFace)
        return;
    const int error = mManager.DoneFace(std::exchange(mFace, nullptr));
    if (error != 0)
        ThrowFreeTypeError(QE_HERE, error, "FT_Done_Face(mFace)");
}

int32_t Font::GetAscender() const
{
    return static_cast<int32_t>(mFace->size->metrics.ascender >> 6);
}

// previousGlyphIndex is a glyph index despite its type, and 0 means that no kerning applies.
// Kerning is looked up only when the caller passes a place for it.
Font::CharInfo& Font::GetCharInfo(char32_t c, char32_t previousGlyphIndex, int32_t* kerning)
{
    auto [it, inserted] = mChars.try_emplace(c);
    CharInfo& info = it->second;
    if (inserted) {
        // A failed load leaves no entry behind, so that the next lookup tries again rather than
        // returning an empty glyph.
        if (const FT_Error error = FT_Load_Char(mFace, c, FT_LOAD_DEFAULT); error != 0) {
            mChars.erase(it);
            ThrowFreeTypeError(QE_HERE, error, "FT_Load_Char(mFace, c, FT_LOAD_DEFAULT)");
        }
        info.mGlyphIndex = mFace->glyph->glyph_index;
        info.mAdvance = static_cast<int32_t>(mFace->glyph->advance.x >> 6);
    }
    if (!kerning)
        return info;
    *kerning = 0;
    if (previousGlyphIndex == 0 || !mHasKerning)
        return info;
    // The pair is stored with its right-hand glyph, keyed by the left one. If FreeType gives no
    // value, the 0 stays cached and is not asked for again.
    auto [pair, pairInserted] = info.mKerning.try_emplace(static_cast<uint32_t>(previousGlyphIndex), 0);
    if (pairInserted) {
        FT_Vector delta{};
        if (FT_Get_Kerning(mFace, previousGlyphIndex, info.mGlyphIndex, FT_KERNING_DEFAULT, &delta) == 0)
            pair->second = static_cast<int32_t>(delta.x >> 6);
    }
    *kerning = pair->second;
    return info;
}

void Font::TextureChar(CharInfo& charInfo, CommandList& list, UniquePtr<CopyCommandEncoder>& copyEncoder)
{
    // Renders a coverage bitmap into the face's glyph slot; no other load may happen until add has
    // copied it, also on the second try.
    QE_CHECK_FT(FT_Load_Glyph( mFace, charInfo.mGlyphIndex, FT_LOAD_RENDER));
    const FT_Bitmap& bitmap = mFace->glyph->bitmap;
    const auto add = [&](TextureUploader& uploader) {
        return uploader.AddChar(mFace->glyph->bitmap_left, mFace->glyph->bitmap_top, static_cast<int32_t>(bitmap.width),
                                static_cast<int32_t>(bitmap.rows), bitmap.pitch, bitmap.buffer, charInfo.mTexturingInfo);
    };
    if (!add(*mUploader)) {
        // A glyph whose box exceeds an empty slice would fit no new slice either: refuse it before
        // growing, so that repeated attempts do not add a useless slice each.
        if (int32_t(bitmap.width) + 2 > mAtlasSize || int32_t(bitmap.rows) + 2 > mAtlasSize)
            QE_THROW(512, "Failed to add a new char to the texture of font \"{}\"", GetName());
        if (!copyEncoder)
            copyEncoder = list.CreateCopyCommandEncoder();
        GrowAtlas(*copyEncoder);
        if (!add(*mUploader))
            QE_THROW(512, "Failed to add a new char to the texture of font \"{}\"", GetName());
    }
    charInfo.mTextured = true;
}

void Font::GrowAtlas(CopyCommandEncoder& copyEncoder)
{
    // The old atlas stays alive until every list in flight, whose draws and copies still read
    // it, has finished; it is handed over first so that a failure below cannot lose it. Members
    // are released in reverse order: the uploader, the view, then the texture.
    struct OldAtlas {
        UniquePtr<Texture> mTexture;
        UniquePtr<DescriptorRange> mView;
        UniquePtr<TextureUploader> mUploader;
    };
    auto old = std::make_shared<OldAtlas>(OldAtlas{std::move(mAtlas), std::move(mAtlasView), std::move(mUploader)});
    KeepUntilListsFinish(old);
    Texture& oldTexture = *old->mTexture;
    TextureUploader& lastUploader = *old->mUploader;

    // Glyphs still waiting in the CPU copy must reach the old texture first, or the slice copies
    // below would miss them.
    lastUploader.Upload(copyEncoder, oldTexture);

    TextureDescription description = oldTexture.GetDescription();
    const int32_t slices = description.mDepthOrArraySize;
    description.mDepthOrArraySize = slices + 1;
    mAtlas = mDevice.CreateTexture(GetName(), description, ResourceHeapType::Default, TextureState::CopyDest);
    mAtlasView = mResourceHeap.GetDescriptorRange(1);
    mDevice.CreateTextureView(*mAtlasView, 0, *mAtlas);

    copyEncoder.TextureTransitionBarrier(oldTexture, TextureState::CopySource);
    // Slices keep their numbers and size, so texture coordinates handed out earlier stay valid.
    // With 2 old slices, 0 and 1 are copied and the new uploader fills slice 2.
    for (int32_t slice = 0; slice < slices; ++slice)
        copyEncoder.CopyTexture(*mAtlas, {0, slice}, oldTexture, {0, slice});
    mUploader = MakeUnique<TextureUploader>(mDevice, mAtlas->GetCopyableFootprint({0, slices}), slices, mAtlasSize,
                                            mAtlasSize);
}

Font::TextureUploader::TextureUploader(Device& device, const Footprint& footprint, int32_t slice, int32_t width,
                                       int32_t height)
    : mUploadBuffer(device.CreateBuffer("FontUploadBuffer", footprint.mTotalSize, ResourceHeapType::Upload,
                                        BufferState::GenericRead, BufferFlags::None)),
      mStaging(size_t(footprint.mTotalSize), 0), mFootprint(footprint), mSlice(slice), mWidth(width), mHeight(height)
{
}

// Packs glyphs left to right in rows, each in a cell two texels wider and taller than its bitmap.
// It returns false before changing anything, so the caller can retry with a new slice. A glyph
// with no pixels still takes a 2 by 2 cell.
bool Font::TextureUploader::AddChar(int32_t left, int32_t top, int32_t width, int32_t rows, int32_t pitch,
                                    const void* bitmap, CharTexturingInfo& info)
{
    int32_t x = mCursorX;
    int32_t y = mCursorY;
    if (y + rows + 2 > mHeight)
        return false;
    if (x + width + 2 > mWidth) {
        // A new row starts under the tallest glyph so far. In a 256 slice with x = 250, y = 0 and
        // mRowHeight = 20, a glyph 10 wide does not fit (262 > 256) and moves to x = 0, y = 22.
        if (y + mRowHeight + 2 + rows + 2 > mHeight || width + 2 > mWidth)
            return false;
        x = 0;
        y += mRowHeight + 2;
    }

    // White with zero alpha, so filtering across a glyph's edge fades out instead of picking up
    // its neighbour.
    static constexpr uint8_t kBorder[4] = {255, 255, 255, 0};
    for (int32_t column = x; column <= x + width + 1; ++column) {
        std::memcpy(Texel(column, y), kBorder, 4);
        std::memcpy(Texel(column, y + rows + 1), kBorder, 4);
    }
    for (int32_t row = y + 1; row <= y + rows; ++row) {
        std::memcpy(Texel(x, row), kBorder, 4);
        std::memcpy(Texel(x + width + 1, row), kBorder, 4);
    }
    const auto* coverage = static_cast<const uint8_t*>(bitmap);
    for (int32_t i = 0; i < rows; ++i) {
        uint8_t* texel = Texel(x + 1, y + 1 + i);
        const uint8_t* source = coverage + ptrdiff_t(i) * pitch;
        for (int32_t j = 0; j < width; ++j, texel += 4) {
            texel[0] = texel[1] = texel[2] = 255;
            texel[3] = source[j];
        }
    }

    info.mLeft = left;
    info.mTop = top;
    info.mWidth = width;
    info.mHeight = rows;
    // The coordinates skip the border: at x = 0 in a 256 slice, a glyph 10 wide spans 1/256 to
    // 11/256.
    info.mLeftU = float(x + 1) / float(mWidth);
    info.mRightU = float(x + 1 + width) / float(mWidth);
    info.mTopV = float(y + 1) / float(mHeight);
    info.mBottomV = float(y + 1 + rows) / float(mHeight);
    info.mSlice = float(mSlice);

    mCursorX = x + width + 2;
    mCursorY = y;
    mRowHeight = std::max(mRowHeight, rows);
    return true;
}

void Font::TextureUploader::Upload(CopyCommandEncoder& encoder, Texture& texture)
{
    if (!HasPendingGlyphs())
        return;
    {
        // The whole slice is copied, earlier glyphs included, and the lock ends before the copy is
        // recorded.
        BufferLock lock(*mUploadBuffer);
        std::memcpy(lock.As<void>(), mStaging.data(), mStaging.size());
    }
    encoder.TextureTransitionBarrier(texture, TextureState::CopyDest);
    encoder.CopyToTextureFromBuffer(texture, {0, mSlice}, *mUploadBuffer, 0);
    encoder.TextureTransitionBarrier(texture, TextureState::PixelShaderResource);
    // Set last, so a throw above leaves the earlier mark in place.
    mUploadedX = mCursorX;
    mUploadedY = mCursorY;
}

} // namespace qe::render

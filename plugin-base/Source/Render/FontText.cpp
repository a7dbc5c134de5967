/*
 * Turns UTF-8 text into textured glyph quads and records them as one indexed draw. DrawString
 * splits the text into blocks of one character class, makes room in the buffers, fits the pipeline
 * to the pass, writes the quads, uploads pending glyphs to the atlas and then records the draw.
 * While command lists that used the font are unfinished, new draws are packed behind earlier ones
 * in the same buffers; with none in flight, writing starts again at zero. Objects replaced in the
 * meantime are kept alive by those lists. MeasureText applies the same wrapping rule without
 * drawing.
 */
#include "PluginBase/AE/Exception.h"
#include "PluginBase/Render/Device.h"
#include "PluginBase/Render/Font.h"
#include "PluginBase/StringUtils.h"

#include <algorithm>
#include <memory>

namespace qe::render {

namespace {

// 16-bit indices count from the draw's first vertex: 65536 vertices, four per glyph.
constexpr int32_t kMaxGlyphsPerDraw = 16384;

struct Vertex {
    float mX, mY, mZ;
    float mU, mV, mSlice;
};
// The quads are written through Vertex pointers while offsets and strides use kVertexSize, so the
// two must agree.
static_assert(sizeof(Vertex) == Font::kVertexSize);

Font::BlockType ClassOf(char32_t c)
{
    if (c == U'\n')
        return Font::BlockType::LineBreak;
    if (c == U' ' || c == U'\t')
        return Font::BlockType::Whitespace;
    return Font::BlockType::Word;
}

// Maps target pixels (origin top-left, y down) to clip space; stored column by column.
std::array<float, 16> PixelProjection(int32_t width, int32_t height)
{
    const float w = float(width);
    const float h = float(height);
    // With a width of 200, x = 0 gives -1 and x = 200 gives 2 - 1 = 1; y = 0 gives 1 and y =
    // height gives -1, which flips the axis.
    return {2.0f / w, 0.0f, 0.0f, 0.0f, 0.0f, -2.0f / h, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, -1.0f, 1.0f, 0.0f, 1.0f};
}

} // namespace

// Gives each unfinished list a callback that shares ownership of the object, so it is destroyed
// when the last of them lets go. DrawString adds its own list to mListsInFlight beforehand,
// because that list may already hold draws that use the object.
void Font::KeepUntilListsFinish(const std::shared_ptr<void>& replaced)
{
    for (CommandList* list : mListsInFlight)
        list->AddFinishedCallback([kept = replaced]() mutable { kept.reset(); });
}

// Empties the pointer. Deferred, the object moves into shared ownership that the lists in flight
// hold; otherwise it is destroyed at once, which needs every earlier list that used it to have
// finished.
template <class T>
void Font::Retire(UniquePtr<T>& object, bool deferred)
{
    if (object && deferred)
        KeepUntilListsFinish(std::make_shared<UniquePtr<T>>(std::move(object)));
    object.reset();
}

// Small texts get room for 1024 vertices. Above that the count is rounded down to a multiple of
// 128 and given 48 bytes per vertex, twice the 24 of a Vertex, so the rounding cannot leave too
// little: 1100 vertices give 8 * 6144 = 49152 bytes, room for 2048.
int32_t Font::GetVertexBufferPrefferedSizeInBytes(int32_t vertexCount)
{
    return vertexCount < 1024 ? 1024 * kVertexSize : vertexCount / 128 * 6144;
}

// Same scheme as for vertices, with 4 bytes for each 16-bit index: 1500 indices round down to 1408
// and get 5632 bytes, room for 2816.
int32_t Font::GetIndexBufferPrefferedSizeInBytes(int32_t indexCount)
{
    return indexCount < 1024 ? 1024 * kIndexSize : indexCount / 128 * 128 * 4;
}

// An upper bound used to reserve buffer space: tabs and line breaks are counted as glyphs although
// WriteQuads emits no quads for them. Six glyphs reserve 24 vertices and 36 indices.
Font::TextInfo Font::GetTextInfo(std::u32string_view text) const
{
    const auto spaces = static_cast<int32_t>(std::count(text.begin(), text.end(), U' '));
    const int32_t glyphs = static_cast<int32_t>(text.size()) - spaces;
    return {glyphs, 4 * glyphs, 6 * glyphs};
}

// Groups neighbouring characters of one class and measures each group's advance. For example, "ab
// c" followed by two line breaks gives a word at 0 of length 2, whitespace at 2 of length 2, a
// word at 4 of length 1 and one line break block at 5 of length 2, whose width stays 0.
std::vector<Font::TextBlock> Font::GetBlocks(std::u32string_view text)
{
    std::vector<TextBlock> blocks;
    for (size_t start = 0; start < text.size();) {
        const BlockType type = ClassOf(text[start]);
        size_t end = start + 1;
        while (end < text.size() && ClassOf(text[end]) == type)
            ++end;
        TextBlock block{type, start, end - start, 0};
        if (type != BlockType::LineBreak) {
            // Kerning starts afresh in each block. WriteQuads does the same, so a word's measured
            // width equals the distance its pen travels.
            uint32_t previous = 0;
            for (size_t i = start; i < end; ++i) {
                int32_t kerning = 0;
                const CharInfo& info = GetCharInfo(text[i], previous, &kerning);
                block.mWidth += kerning + info.mAdvance;
                previous = info.mGlyphIndex;
            }
        }
        blocks.push_back(block);
        start = end;
    }
    return blocks;
}

// Makes sure the draw fits behind what is already used. Without append no unfinished list reads
// the buffers, so both counts rewind and the memory is reused. A buffer that is too full is
// replaced, not grown: its contents are not copied, because earlier draws still refer to the old
// one.
void Font::CheckVBAndIB(CommandList& /*list*/, const TextInfo& info, bool append)
{
    if (!append) {
        mUsedVertices = 0;
        mUsedIndices = 0;
    }
    if (!mVertexBuffer || mVertexBuffer->GetSize() / kVertexSize - mUsedVertices < info.mVertices) {
        Retire(mVertexBuffer, append);
        mVertexBuffer = mDevice.CreateBuffer(GetName(), GetVertexBufferPrefferedSizeInBytes(info.mVertices),
                                             ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None);
        // The new buffer is empty, so this draw starts at its beginning; the index count is
        // handled separately, as either buffer can be replaced alone.
        mUsedVertices = 0;
    }
    if (!mIndexBuffer || mIndexBuffer->GetSize() / kIndexSize - mUsedIndices < info.mIndices) {
        Retire(mIndexBuffer, append);
        mIndexBuffer = mDevice.CreateBuffer(GetName(), GetIndexBufferPrefferedSizeInBytes(info.mIndices),
                                            ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None);
        mUsedIndices = 0;
    }
}

void Font::CheckPipelineState(CommandList& /*list*/, const RenderPassDescription& pass, bool append)
{
    // A pipeline is tied to the targets it was built for, so one is kept and rebuilt when the
    // pass's targets differ.
    if (mPipelineState && mPipelineState->GetDescription().mRenderTargets == pass.mRenderTargets)
        return;
    Retire(mPipelineState, append);

    GraphicsPipelineDescription description;
    // The texture coordinate starts at byte 12, after the three position floats, and must follow
    // the layout of Vertex.
    description.mInputLayouts = {{"POSITION", 0, Format::R32G32B32_FLOAT, 0, 0},
                                 {"TEXCOORD", 0, Format::R32G32B32_FLOAT, 0, 12}};
    description.mRootSignature = mRootSignature.get();
    description.mVertexShader = mVertexShader.get();
    description.mPixelShader = mPixelShader.get();
    // Colour is blended with straight alpha, while the alpha channel uses One so that coverage
    // accumulates: 0.5 drawn over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
    description.mBlend = {true, Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add,
                          Blend::One, Blend::InvSrcAlpha, BlendOp::Add};
    description.mRasterizer = {FillMode::Solid, CullMode::None, FrontFace::Clockwise};
    description.mPrimitiveTopologyType = PrimitiveTopologyType::Triangle;
    description.mRenderTargets = pass.mRenderTargets;
    mPipelineState = mDevice.CreateGraphicsPipelineState(GetName(), description);
}

void Font::DrawString(CommandList& list, const RenderPassDescription& pass, std::string_view text, int32_t x,
                      int32_t y, const float* colour, int32_t maxWidth)
{
    const std::u32string utf32 = UTF8ToUTF32(text);
    const TextInfo info = GetTextInfo(utf32);
    if (info.mGlyphs > kMaxGlyphsPerDraw)
        QE_THROW(512, "Failed to draw a text of {} characters with font \"{}\": at most {} per call", info.mGlyphs,
                 GetName(), kMaxGlyphsPerDraw);

    // Must be read before this list is added, or it would be true on every call and the buffers
    // would never rewind.
    const bool append = !mListsInFlight.empty();
    mListsInFlight.push_back(&list);
    list.AddFinishedCallback([this, &list] {
        // A list that draws several strings is entered once per call, and each callback removes
        // one entry, so the list counts as in flight until all its callbacks have run.
        if (auto it = std::find(mListsInFlight.begin(), mListsInFlight.end(), &list); it != mListsInFlight.end())
            mListsInFlight.erase(it);
    });

    const std::vector<TextBlock> blocks = GetBlocks(utf32);
    CheckVBAndIB(list, info, append);
    CheckPipelineState(list, pass, append);

    UniquePtr<CopyCommandEncoder> copyEncoder;
    int32_t vertices = 0;
    int32_t indices = 0;
    WriteQuads(list, utf32, blocks, x, y, maxWidth, copyEncoder, vertices, indices);
    // The glyph images must reach the atlas before the draw samples it. WriteQuads gets the
    // encoder by reference, so one may exist already and is then reused.
    if (mUploader->HasPendingGlyphs()) {
        if (!copyEncoder)
            copyEncoder = list.CreateCopyCommandEncoder();
        mUploader->Upload(*copyEncoder, *mAtlas);
    }
    if (copyEncoder) {
        // Metal allows one open encoder per command buffer, so copying has to end before
        // RecordDraw creates the graphics encoder.
        copyEncoder->EndEncoding();
        copyEncoder.reset();
    }
    RecordDraw(list, pass, colour, vertices, indices);
    // Advanced after recording, because RecordDraw takes the old counts as the start of this
    // draw's data.
    mUsedVertices += vertices;
    mUsedIndices += indices;
}

Font::TextExtent Font::MeasureText(std::string_view text, int32_t maxWidth)
{
    const std::u32string utf32 = UTF8ToUTF32(text);
    // Empty text has no lines and other text starts with one. Each break adds another, so two
    // letters separated by two breaks measure three lines.
    TextExtent extent{0, utf32.empty() ? 0 : 1};
    int32_t penX = 0;
    for (const TextBlock& block : GetBlocks(utf32)) {
        if (block.mType == BlockType::LineBreak) {
            extent.mLines += static_cast<int32_t>(block.mLength);
            penX = 0;
            continue;
        }
        // Whitespace does not wrap but still widens the line. With a maxWidth of 100 and the pen
        // at 60, a word of 40 stays and a word of 50 moves down; a maxWidth below 1 turns wrapping
        // off.
        if (block.mType == BlockType::Word && maxWidth >= 1 && penX + block.mWidth > maxWidth) {
            ++extent.mLines;
            penX = 0;
        }
        penX += block.mWidth;
        extent.mWidth = std::max(extent.mWidth, penX);
    }
    return extent;
}

void Font::WriteQuads(CommandList& list, std::u32string_view text, const std::vector<TextBlock>& blocks, int32_t x,
                      int32_t y, int32_t maxWidth, UniquePtr<CopyCommandEncoder>& copyEncoder, int32_t& vertices,
                      int32_t& indices)
{
    BufferLock vertexLock(*mVertexBuffer);
    BufferLock indexLock(*mIndexBuffer);
    // Writing starts behind the data of earlier draws, which unfinished lists may still be
    // reading.
    Vertex* vertexOut = vertexLock.As<Vertex>() + mUsedVertices;
    uint16_t* indexOut = indexLock.As<uint16_t>() + mUsedIndices;

    int32_t lineOffset = 0;
    int32_t penX = 0;
    for (const TextBlock& block : blocks) {
        if (block.mType == BlockType::LineBreak) {
            lineOffset += mLineHeight * static_cast<int32_t>(block.mLength);
            penX = 0;
            continue;
        }
        if (block.mType == BlockType::Whitespace) {
            penX += block.mWidth;
            continue;
        }
        // Must stay the same test as in MeasureText, or measured and drawn text would break at
        // different words. Words are moved whole, not split.
        if (maxWidth >= 1 && penX + block.mWidth > maxWidth) {
            lineOffset += mLineHeight;
            penX = 0;
        }
        uint32_t previous = 0;
        for (size_t i = block.mStart; i < block.mStart + block.mLength; ++i) {
            int32_t kerning = 0;
            CharInfo& info = GetCharInfo(text[i], previous, &kerning);
            // A glyph gets its place in the atlas on first use, and the coordinates below are read
            // from that, so this has to come first.
            if (!info.mTextured)
                TextureChar(info, list, copyEncoder);
            const CharTexturingInfo& t = info.mTexturingInfo;
            const auto x0 = float(x + penX + kerning + t.mLeft);
            // y is the baseline of the first line and mTop the height of the glyph above it: with
            // y = 100 and mTop = 12 the quad starts at 88.
            const auto y0 = float(y + lineOffset - t.mTop);
            const float x1 = x0 + float(t.mWidth);
            const float y1 = y0 + float(t.mHeight);
            *vertexOut++ = {x0, y0, 0.0f, t.mLeftU, t.mTopV, t.mSlice};
            *vertexOut++ = {x0, y1, 0.0f, t.mLeftU, t.mBottomV, t.mSlice};
            *vertexOut++ = {x1, y1, 0.0f, t.mRightU, t.mBottomV, t.mSlice};
            *vertexOut++ = {x1, y0, 0.0f, t.mRightU, t.mTopV, t.mSlice};
            // Indices count from this draw's first vertex, not from the start of the buffer, since
            // RecordDraw binds the buffer at that offset. The second glyph has b = 4 and gets 4,
            // 5, 6, 4, 6, 7.
            const auto b = static_cast<uint16_t>(vertices);
            for (const uint16_t offset : {0, 1, 2, 0, 2, 3})
                *indexOut++ = static_cast<uint16_t>(b + offset);
            vertices += 4;
            indices += 6;
            penX += kerning + info.mAdvance;
            previous = info.mGlyphIndex;
        }
    }
}

void Font::RecordDraw(CommandList& list, const RenderPassDescription& pass, const float* colour, int32_t vertices,
                      int32_t indices)
{
    const std::array<float, 16> projection = PixelProjection(pass.mWidth, pass.mHeight);
    UniquePtr<GraphicsCommandEncoder> encoder = list.CreateGraphicsCommandEncoder(pass);
    // A text with nothing to draw still runs the pass (its load action applies) but binds no
    // empty buffer range and records no empty draw.
    if (indices > 0) {
        encoder->SetPipelineState(*mPipelineState);
        // The whole target: Metal defaults to it, but Direct3D 12 draws nothing without them.
        encoder->SetViewport({0.0f, 0.0f, float(pass.mWidth), float(pass.mHeight), 0.0f, 1.0f});
        encoder->SetScissorRects({0, 0, pass.mWidth, pass.mHeight});
        encoder->SetVertexBuffer({mVertexBuffer.get(), mUsedVertices * kVertexSize, vertices * kVertexSize, kVertexSize}, 0);
        encoder->SetIndexBuffer({mIndexBuffer.get(), mUsedIndices * kIndexSize, indices * kIndexSize, IndexFormat::Uint16});
        encoder->SetRootSignature(*mRootSignature);
        // The indices 0 to 3 must match the order of the root signature's parameters. Four 32-bit
        // values are read from colour.
        encoder->SetRoot32BitConstants(0, 4, colour);
        encoder->SetRoot32BitConstants(1, 16, projection.data());
        encoder->SetRootDescriptorTable(2, *mAtlasView, 0);
        encoder->SetRootDescriptorTable(3, *mSamplerView, 0);
        encoder->DrawIndexed(PrimitiveTopology::TriangleList, 0, indices);
    }
    encoder->EndEncoding();
}

} // namespace qe::render

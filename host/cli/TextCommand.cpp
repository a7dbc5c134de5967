/*
 * Draws a piece of text on the GPU into a PNG image. The command's definition binds the arguments
 * to one shared options object and returns the work that later checks the output path and runs.
 * That work measures the text, makes a target of that size plus margins, draws into it, copies it
 * into a readback buffer and hands the reordered pixels to the image writer. A failure while
 * drawing becomes one line on the error stream and a failing exit code.
 */
#include "CommandLine.h"
#include "ImageFile.h"
#include "OutputFiles.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Render/Render.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

namespace brimlow::cli {

namespace {

using namespace qe::render;

// Pixels left free on each of the four sides, so both dimensions of the image grow by twice this.
constexpr int32_t kMargin = 20;

struct TextOptions {
    std::string text;
    std::filesystem::path output;
    std::string font = "Courier";
    int32_t size = 36;
    int32_t width = 0; // wrap width; 0: no wrapping
};

int RunText(Context& context, const TextOptions& options);

// brimlow text TEXT -o FILE.png ...
Work DefineText(CommandLine& line)
{
    // Shared, because the returned work keeps the options alive after this function has returned,
    // while the option parsers write into their fields.
    auto options = std::make_shared<TextOptions>();
    line.Argument("TEXT", Utf8Text(options->text, "TEXT"), "the text to draw, in UTF-8");
    line.Option("-o", OutputFile(options->output, ".png", "FILE.png"), "the image to write", Presence::Required);
    line.Option("--font", Utf8Text(options->font, "NAME"), "a system font by its name");
    line.Option("--size", Integer(options->size, 1, 512, "PX", "a pixel size"), "the font's size in pixels");
    OptionValue width = Integer(options->width, 1, 8192, "PX", "a pixel width");
    // The accepted range starts at 1, so the value 0 remains only when the option is left out; the
    // help then shows these words as the default.
    width.defaultText = "no wrapping";
    line.Option("--width", std::move(width), "wrap the text at words past this width");
    line.Example("brimlow text \"Brimlow\" -o text.png --size 48");
    return [options](Context& context) {
        CheckOutputs({{"-o", options->output}});
        return RunText(context, *options);
    };
}

// Draws the text in white on opaque black through the framework's font and reads the image back.
void DrawText(const TextOptions& options)
{
    const qe::UniquePtr<Render> render = Render::Create(GAPI::Default);
    Device& device = render->GetAnyDevice();
    Device::Context& context = device.GetCurrentThreadContext();
    qe::UniquePtr<Font> font =
        device.CreateSystemFont(*context.mResourceHeap, *context.mSamplerHeap, options.font, options.size, 1024);

    const Font::TextExtent extent = font->MeasureText(options.text, options.width);
    // The image is never narrower than the wrap width. With --width 300 and a measured 280 it is
    // 300 + 40 = 340 pixels wide; without wrapping it is 280 + 40 = 320.
    const int32_t width = std::max(options.width, extent.mWidth) + 2 * kMargin;
    // At least one line is counted, so a text measured at no lines still gets an image one line
    // high plus margins.
    const int32_t height = std::max(extent.mLines, 1) * font->GetLineHeight() + 2 * kMargin;
    if (width > device.GetMaxTextureSize() || height > device.GetMaxTextureSize())
        throw std::runtime_error(fmt::format("the text needs {}x{} pixels, more than the device's {}", width, height,
                                             device.GetMaxTextureSize()));

    TextureDescription description;
    description.mFormat = Format::R8G8B8A8_UNORM;
    description.mWidth = width;
    description.mHeight = height;
    description.mFlags = TextureFlags::RenderTarget;
    qe::UniquePtr<Texture> target =
        device.CreateTexture("TextTarget", description, ResourceHeapType::Default, TextureState::RenderTarget);
    qe::UniquePtr<DescriptorRange> view = context.mRenderTargetHeap->GetDescriptorRange(1);
    device.CreateRenderTargetView(*view, 0, *target);
    // The footprint gives the layout of the copied texels in a buffer. Its row pitch may exceed
    // width * 4, so rows must be addressed by the pitch.
    const Footprint footprint = target->GetCopyableFootprint({});
    qe::UniquePtr<Buffer> readback = device.CreateBuffer("TextReadback", footprint.mTotalSize, ResourceHeapType::Readback,
                                                         BufferState::CopyDest, BufferFlags::None);

    RenderPassDescription pass;
    pass.mRenderTargets.mNumColorTargets = 1;
    pass.mRenderTargets.mColorTargets[0] = {Format::R8G8B8A8_UNORM, LoadAction::Clear, {0.0, 0.0, 0.0, 1.0}};
    pass.mWidth = width;
    pass.mHeight = height;
    pass.mColorAttachments = view.get();

    qe::UniquePtr<CommandList> list = context.mCommandQueue->CreateCommandList("Text");
    list->SetDescriptorHeaps(*context.mResourceHeap, context.mSamplerHeap.get());
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The text is placed by its baseline, so the ascender is added to keep the top of the first
    // line at the margin: an ascender of 30 gives 20 + 30 = 50.
    const int32_t baseline = kMargin + font->GetAscender();
    font->DrawString(*list, pass, options.text, kMargin, baseline, white, options.width);
    qe::UniquePtr<CopyCommandEncoder> copy = list->CreateCopyCommandEncoder();
    // The target was created as a render target and must change state before it can be the source
    // of a copy.
    copy->TextureTransitionBarrier(*target, TextureState::CopySource);
    copy->CopyToBufferFromTexture(*readback, 0, *target, {});
    copy->EndEncoding();
    copy.reset();
    // Waits for the GPU to finish, since the buffer mapped below holds the pixels only after the
    // copy has run.
    context.mCommandQueue->ExecuteAndWait(*list);

    std::vector<uint8_t> pixels(size_t(footprint.mTotalSize));
    std::memcpy(pixels.data(), readback->Map(0, footprint.mTotalSize), pixels.size());
    readback->Unmap();
    // The target's texels are red, green, blue, alpha; the image writer takes the host's alpha first.
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels.data() + size_t(y) * size_t(footprint.mRowPitch);
        // Moves the fourth byte of each texel to the front: 10, 20, 30, 255 becomes 255, 10, 20,
        // 30. Padding at the end of a row is left alone.
        for (int32_t x = 0; x < width; ++x)
            std::rotate(row + x * 4, row + x * 4 + 3, row + x * 4 + 4);
    }
    WriteImage(options.output, {width, height, footprint.mRowPitch, 8, pixels.data()});
}

int RunText(Context& context, const TextOptions& options)
{
    try {
        DrawText(options);
        return kExitOk;
    } catch (const qe::Exception& exception) {
        context.err << fmt::format("brimlow text: {}\n", exception.GetMessageText());
        return kExitFailure;
    } catch (const std::exception& exception) {
        context.err << fmt::format("brimlow text: {}\n", exception.what());
        return kExitFailure;
    }
}

} // namespace

// A const object at namespace scope is local to its file unless it was first declared extern; this
// line lets other files refer to the command.
extern const Command kTextCommand;
const Command kTextCommand{"text", "draw a text with a system font on the GPU into a PNG image", &DefineText};

} // namespace brimlow::cli

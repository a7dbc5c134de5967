#include "Command.h"
#include "ImageFile.h"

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

constexpr int32_t kMargin = 20;

struct TextOptions {
    std::string text;
    std::filesystem::path output;
    std::string font = "Courier";
    int32_t size = 36;
    int32_t width = 0; // wrap width; 0: no wrapping
};

bool ParseInt(const std::string& text, int32_t low, int32_t high, int32_t& value)
{
    try {
        size_t used = 0;
        const long parsed = std::stol(text, &used);
        if (used != text.size() || parsed < low || parsed > high)
            return false;
        value = static_cast<int32_t>(parsed);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Empty on success, else the usage error.
std::string ParseTextOptions(const std::vector<std::string>& args, TextOptions& options)
{
    bool haveText = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "-o" || arg == "--font" || arg == "--size" || arg == "--width") {
            if (!hasValue)
                return fmt::format("option '{}' needs a value", arg);
            const std::string& value = args[++i];
            if (arg == "-o")
                options.output = value;
            else if (arg == "--font")
                options.font = value;
            else if (arg == "--size" && !ParseInt(value, 1, 512, options.size))
                return fmt::format("--size takes a pixel size from 1 to 512, not '{}'", value);
            else if (arg == "--width" && !ParseInt(value, 1, 8192, options.width))
                return fmt::format("--width takes a pixel width from 1 to 8192, not '{}'", value);
        } else if (!haveText && (arg.empty() || arg[0] != '-')) {
            options.text = arg;
            haveText = true;
        } else {
            return fmt::format("unexpected argument '{}'", arg);
        }
    }
    if (!haveText)
        return "the text to draw is missing";
    if (options.output.empty())
        return "the output file is missing (-o FILE.png)";
    return {};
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
    const int32_t width = std::max(options.width, extent.mWidth) + 2 * kMargin;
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
    const int32_t baseline = kMargin + font->GetAscender();
    font->DrawString(*list, pass, options.text, kMargin, baseline, white, options.width);
    qe::UniquePtr<CopyCommandEncoder> copy = list->CreateCopyCommandEncoder();
    copy->TextureTransitionBarrier(*target, TextureState::CopySource);
    copy->CopyToBufferFromTexture(*readback, 0, *target, {});
    copy->EndEncoding();
    copy.reset();
    context.mCommandQueue->ExecuteAndWait(*list);

    std::vector<uint8_t> pixels(size_t(footprint.mTotalSize));
    std::memcpy(pixels.data(), readback->Map(0, footprint.mTotalSize), pixels.size());
    readback->Unmap();
    // The target's texels are red, green, blue, alpha; the image writer takes the host's alpha first.
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels.data() + size_t(y) * size_t(footprint.mRowPitch);
        for (int32_t x = 0; x < width; ++x)
            std::rotate(row + x * 4, row + x * 4 + 3, row + x * 4 + 4);
    }
    WriteImage(options.output, {width, height, footprint.mRowPitch, 8, pixels.data()});
}

int RunText(Context& context)
{
    TextOptions options;
    if (const std::string error = ParseTextOptions(context.args, options); !error.empty()) {
        context.err << fmt::format("brimlow text: {}\n", error);
        return kExitUsage;
    }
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

extern const Command kTextCommand;
const Command kTextCommand{"text", "brimlow text \"TEXT\" -o FILE.png [--font NAME --size PX --width PX]",
                           "draws a text with a system font on the GPU into a PNG image", RunText};

} // namespace brimlow::cli

#include "ImageFile.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/files/ReplacingFile.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <fmt/format.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace brimlow::cli {

namespace {

const uint8_t* Row(const ArgbImage& image, int32_t y)
{
    return static_cast<const uint8_t*>(image.pixels) + static_cast<int64_t>(y) * image.rowBytes;
}

// One row as big-endian RGBA of 8 or 16 bits (16-bit host channels end at 32768, PNG's at 65535).
void ToPngRow(const ArgbImage& image, int32_t y, std::vector<uint8_t>& out)
{
    const uint8_t* row = Row(image, y);
    static constexpr int kOrder[4] = {1, 2, 3, 0}; // red, green, blue, alpha from alpha-first pixels
    for (int32_t x = 0; x < image.width; ++x) {
        for (int c = 0; c < 4; ++c) {
            if (image.depth == 8) {
                out[static_cast<size_t>(x) * 4 + c] = row[x * 4 + kOrder[c]];
                continue;
            }
            uint16_t value = 0;
            std::memcpy(&value, row + x * 8 + kOrder[c] * 2, 2);
            const auto wide = static_cast<uint16_t>((std::min<uint32_t>(value, 32768) * 65535u + 16384u) / 32768u);
            out[(static_cast<size_t>(x) * 4 + c) * 2] = static_cast<uint8_t>(wide >> 8);
            out[(static_cast<size_t>(x) * 4 + c) * 2 + 1] = static_cast<uint8_t>(wide & 0xFF);
        }
    }
}

// libpng's writer: a failed write ends the encoding (the file keeps its reason for Commit).
void PngWrite(png_structp png, png_bytep data, png_size_t size)
{
    if (!static_cast<host::ReplacingFile*>(png_get_io_ptr(png))->Write(data, size))
        png_error(png, "write failed");
}

void PngFlush(png_structp)
{
}

// libpng's errors end the encoding unprinted: the file's message says why.
[[noreturn]] void PngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Encodes the image into the file; false when libpng failed.
bool WritePngData(host::ReplacingFile& file, const ArgbImage& image)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngError, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::bad_alloc();
    }
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * 4 * (image.depth / 8));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, &PngWrite, &PngFlush);
    // zlib's fastest level: about a quarter of the default level's time for a file about a tenth
    // larger, on a rendered frame.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), image.depth,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < image.height; ++y) {
        ToPngRow(image, y, row);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void WritePng(const std::filesystem::path& file, const ArgbImage& image)
{
    host::ReplacingFile replacing(file);
    if (!WritePngData(replacing, image))
        replacing.Fail("the PNG encoder failed");
    replacing.Commit();
}

// OpenEXR's output in memory: the encoder seeks back to write its offset table, and a file that
// the encoder's destructor finishes could fail unseen.
class ExrMemory : public Imf::OStream {
public:
    ExrMemory() : Imf::OStream("memory") {}
    void write(const char data[], int size) override
    {
        if (mPosition + static_cast<uint64_t>(size) > mBytes.size())
            mBytes.resize(mPosition + static_cast<uint64_t>(size));
        std::memcpy(mBytes.data() + mPosition, data, static_cast<size_t>(size));
        mPosition += static_cast<uint64_t>(size);
    }
    uint64_t tellp() override { return mPosition; }
    void seekp(uint64_t position) override { mPosition = position; }
    const std::string& Bytes() const { return mBytes; }

private:
    std::string mBytes;
    uint64_t mPosition = 0;
};

void WriteExr(const std::filesystem::path& file, const ArgbImage& image)
{
    ExrMemory memory;
    try {
        Imf::Header header(image.width, image.height);
        Imf::FrameBuffer frame;
        auto* base = const_cast<char*>(static_cast<const char*>(image.pixels));
        const char* names[4] = {"A", "R", "G", "B"};
        for (int c = 0; c < 4; ++c) {
            header.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
            frame.insert(names[c], Imf::Slice(Imf::FLOAT, base + c * 4, 16, static_cast<size_t>(image.rowBytes)));
        }
        Imf::OutputFile output(memory, header);
        output.setFrameBuffer(frame);
        output.writePixels(image.height);
    } catch (const std::exception& e) {
        throw host::Error(fmt::format("{}: cannot be written: {}", file.string(), e.what()));
    }
    host::WriteWholeFile(file, memory.Bytes());
}

} // namespace

const char* GetImageExtension(int32_t depth)
{
    return depth == 32 ? ".exr" : ".png";
}

void WriteImage(const std::filesystem::path& file, const ArgbImage& image)
{
    if (image.depth == 32)
        WriteExr(file, image);
    else
        WritePng(file, image);
}

} // namespace brimlow::cli

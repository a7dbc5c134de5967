/*
 * Turns a handful of fixture splats or a PLY file into an image whose pixels a test can measure.
 * Splats are written as PLY bytes, read back and made into an asset; a draw info joins a camera to
 * the parameter packs; the draw runs on the GPU and comes back as straight-alpha floats. The packs
 * are indexed once by address and then edited in place, so a test's byte edits reach the next draw
 * without rebuilding anything.
 */
#include "SplatScene.h"

#include "Brimlow/PLYFileReader.h"
#include "Render.h"

#include <cstdlib>
#include <fstream>

namespace brimlow::test {

using namespace qe::render;

// Must not resize any vector, since the index holds the addresses taken in the constructor. Ramps
// and gradients need no zeroing: the loops overwrite all of their 7 * 1024 * 4 = 28672 and 4096 *
// 4 = 16384 bytes.
void ScenePacks::Reset()
{
    std::fill(mCommon.begin(), mCommon.end(), 0);
    Write(mCommon, 28, int32_t{-1}); // debug count: every splat
    for (size_t slot = 0; slot < 2; ++slot) {
        std::fill(mModel[slot].begin(), mModel[slot].end(), 0);
        Write(mModel[slot], 64, int32_t{1}); // shown
        Write(mModel[slot], 112, 6500.0f);   // neutral temperature
        std::fill(mNoise[slot].begin(), mNoise[slot].end(), 0);
        // The divisor is 1023, not 1024, so that the last entry of a ramp is exactly 1.
        for (size_t ramp = 0; ramp < 7; ++ramp)
            for (size_t i = 0; i < 1024; ++i)
                Write(mRamps[slot], ramp * 4096 + i * 4, static_cast<float>(i) / 1023.0f);
        for (size_t i = 0; i < 4096; ++i)
            Write(mGradients[slot], i * 4, 1.0f);
    }
}

ScenePacks::ScenePacks() : mCommon(kPackSize, 0)
{
    // The sizes must be final before Reset, because Write copies without a bounds check, and
    // before add, because a later resize could move the bytes.
    for (size_t slot = 0; slot < 2; ++slot) {
        mModel[slot].resize(kPackSize);
        mNoise[slot].resize(kPackSize);
        mRamps[slot].resize(28672);
        mGradients[slot].resize(16384);
    }
    Reset();
    auto add = [this](std::string name, const std::vector<uint8_t>& bytes) {
        // A deque keeps its elements where they are as it grows; in a vector, short names would
        // move and their views dangle.
        mPacked.AddStruct(mNames.emplace_back(std::move(name)), {bytes.data(), bytes.size()});
    };
    add("CommonCpp", mCommon);
    for (size_t slot = 0; slot < 2; ++slot) {
        const std::string n = std::to_string(slot + 1);
        add("ModelConstants" + n, mModel[slot]);
        add("NoiseConstants" + n, mNoise[slot]);
        add("Ramps" + n, mRamps[slot]);
        add("Gradients" + n, mGradients[slot]);
    }
}

glm::mat4 MakeView(glm::vec3 position, glm::vec3 forward)
{
    const glm::vec3 z = glm::normalize(forward);
    glm::vec3 down(0.0f, 1.0f, 0.0f);
    // Looking nearly along y, the cross product would shrink towards zero and lose its direction,
    // so z serves as the hint: forward (0, 1, 0) gives x = (-1, 0, 0) and y = (0, 0, 1).
    if (std::abs(glm::dot(down, z)) > 0.999f)
        down = glm::vec3(0.0f, 0.0f, 1.0f);
    const glm::vec3 x = glm::normalize(glm::cross(down, z));
    const glm::vec3 y = glm::cross(z, x);
    glm::mat4 cameraToWorld(glm::vec4(x, 0.0f), glm::vec4(y, 0.0f), glm::vec4(z, 0.0f), glm::vec4(position, 1.0f));
    return glm::inverse(cameraToWorld);
}

std::unique_ptr<GaussianSplatAsset::Asset> MakeAssetFromFile(const std::string& file, int degree)
{
    PLYFileReader::PLYData data = PLYFileReader::ReadBytes(fixtures::Bytes(file), degree, true);
    GaussianSplatAssetCreator::Settings settings = Quality(0);
    return GaussianSplatAssetCreator::CreateAsset(std::move(data), settings, true);
}

std::unique_ptr<GaussianSplatAsset::Asset> MakeAsset(const std::vector<fixtures::Splat>& splats, int degree,
                                                     const GaussianSplatAssetCreator::Settings& settings)
{
    PLYFileReader::PLYData data =
        PLYFileReader::ReadBytes(fixtures::Bytes(fixtures::PlainFile(splats, degree)), degree, true);
    return GaussianSplatAssetCreator::CreateAsset(std::move(data), settings, true);
}

GaussianSplatAssetCreator::Settings Quality(int32_t level)
{
    GaussianSplatAssetCreator::Settings settings;
    settings.mQuality = level;
    settings.ApplyQualityLevel();
    return settings;
}

// Texels lie row by row, four floats each, with no bounds check: in an image 96 wide, (53, 27)
// starts at float (27 * 96 + 53) * 4 = 10580.
glm::vec4 Image::At(int32_t x, int32_t y) const
{
    const float* t = &mTexels[(static_cast<size_t>(y) * mWidth + x) * 4];
    return {t[0], t[1], t[2], t[3]};
}

namespace {

uint32_t Crc(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch. The type IEND with no data comes to 0xAE426082.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void BigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The length counts the data alone, while the checksum covers the type as well; the type must have
// four characters.
void Chunk(std::string& png, const char* type, const std::string& data)
{
    BigEndian(png, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type) + data;
    png += body;
    BigEndian(png, Crc(body));
}

} // namespace

// 8-bit RGBA over black, uncompressed deflate blocks: enough to look at small test images.
void Image::Save(const std::string& name) const
{
    const char* folder = std::getenv("BRIMLOW_ENGINE_IMAGES");
    if (!folder)
        return;
    std::string raw;
    for (int32_t y = 0; y < mHeight; ++y) {
        // A PNG row opens with its filter type, 0 for none, so a 96 x 64 image takes 64 * (1 + 96
        // * 4) = 24640 bytes.
        raw.push_back(0);
        for (int32_t x = 0; x < mWidth; ++x) {
            const glm::vec4 p = At(x, y);
            // The fourth byte is always 255, as the black is already blended in. Clamping comes
            // before the conversion so that values above 1 do not wrap round in a byte.
            for (int c = 0; c < 4; ++c)
                raw.push_back(static_cast<char>(std::lround(std::clamp(c < 3 ? p[c] * p.a : 1.0f, 0.0f, 1.0f) * 255.0f)));
        }
    }
    std::string deflate = "\x78\x01";
    uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block has a 16-bit length, so it holds at most 65535 bytes: the 262400 bytes of a
    // 256 x 256 image make four full blocks and one of 260. Only the last carries the final flag.
    for (size_t at = 0; at < raw.size(); at += 65535) {
        const size_t size = std::min<size_t>(65535, raw.size() - at);
        deflate.push_back(at + size == raw.size() ? 1 : 0);
        deflate.push_back(static_cast<char>(size & 0xFF));
        deflate.push_back(static_cast<char>(size >> 8));
        deflate.push_back(static_cast<char>(~size & 0xFF));
        deflate.push_back(static_cast<char>((~size >> 8) & 0xFF));
        deflate += raw.substr(at, size);
    }
    BigEndian(deflate, (b << 16) | a);
    std::string header;
    BigEndian(header, static_cast<uint32_t>(mWidth));
    BigEndian(header, static_cast<uint32_t>(mHeight));
    // The explicit count is needed because the literal contains zero bytes, at which a plain
    // conversion would stop.
    header += std::string("\x08\x06\x00\x00\x00", 5);
    std::string png = "\x89PNG\r\n\x1a\n";
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", deflate);
    Chunk(png, "IEND", "");
    std::ofstream(std::string(folder) + "/" + name + ".png", std::ios::binary) << png;
}

void SplatSceneTest::SetUp()
{
    GpuTest::SetUp();
}

qe::DrawInfo SplatSceneTest::MakeDrawInfo(int32_t width, int32_t height, float focal, const glm::mat4& view) const
{
    qe::DrawInfo info;
    // Only the address is kept, so the info must not outlive the fixture.
    info.mPackedParameters = &mPacks.Get();
    info.mOutputInfo = {width, height, 1.0f, 1.0f, 0, 0, width, height, qe::NativeOrigin::TopLeft};
    info.mCameraInfo.mView = view;
    info.mCameraInfo.mCameraType = qe::CameraType::Perspective;
    info.mCameraInfo.mFocalLength = focal;
    info.mCameraInfo.mNear = 1.0f;
    info.mCameraInfo.mFar = 10000.0f;
    return info;
}

Image SplatSceneTest::Draw(const qe::DrawInfo& info, const std::vector<ModelInfo>& models)
{
    TextureDescription description;
    description.mFormat = Format::R32G32B32A32_FLOAT;
    description.mWidth = info.mOutputInfo.mOutputWidth;
    description.mHeight = info.mOutputInfo.mOutputHeight;
    description.mFlags = TextureFlags::RenderTargetShaderResource;
    qe::UniquePtr<Texture> target =
        GetDevice().CreateTexture("Target", description, ResourceHeapType::Default, TextureState::RenderTarget);
    qe::UniquePtr<CommandList> list = ::Render(GetDevice(), info, models, *target);
    // The target can be read only after the GPU has finished, and the list has to live until then.
    GetQueue().ExecuteAndWait(*list);
    Image image{description.mWidth, description.mHeight, ReadTexture(*target)};
    // Premultiplied to straight colour.
    for (size_t i = 0; i < image.mTexels.size(); i += 4) {
        // A colour of 0.4 at alpha 0.5 becomes 0.8; an uncovered texel turns black instead of
        // dividing by zero.
        const float alpha = image.mTexels[i + 3];
        for (size_t c = 0; c < 3; ++c)
            image.mTexels[i + c] = alpha > 0.0f ? image.mTexels[i + c] / alpha : 0.0f;
    }
    return image;
}

ModelInfo SplatSceneTest::OneInstance(const GaussianSplatAsset::Asset& asset, int32_t slot)
{
    ModelInfo model;
    model.mAsset = &asset;
    model.mInstances.push_back({slot});
    return model;
}

ModelInfo::Instance ExportInstance(int32_t slot, glm::vec3 offset)
{
    ModelInfo::Instance instance;
    instance.mModelNumber = slot;
    instance.mExportTransform = glm::mat4(1.0f);
    instance.mExportTransform[3] = glm::vec4(offset, 1.0f);
    instance.mExportRotation = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    instance.mExportScale = 1.0f;
    instance.mSHRotation1 = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return instance;
}

} // namespace brimlow::test

/*
 * Draws a splat frame with objects that belong to the calling thread. Render takes the view from
 * the draw, builds the projection that goes with it and passes both to the thread's renderer. That
 * renderer sits in a cache in the thread's device context; cache and renderer are each made on
 * first use and reused by later frames on the same thread and device. Reading a file and building
 * a projection use none of this state.
 */
#include "Render.h"

#include "Brimlow/GaussianSplatRenderer.h"
#include "Brimlow/ModelFile.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/StringUtils.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>

Cache::Cache() = default;

// Defined here because the header only forward-declares GaussianSplatRenderer, and deleting one
// needs the complete type.
Cache::~Cache()
{
    mCube = {};
    mRenderer.reset();
}

qe::UniquePtr<qe::render::CommandList> Render(qe::render::Device& device, const qe::DrawInfo& drawInfo,
                                              const std::vector<ModelInfo>& models, qe::render::Texture& target)
{
    const glm::mat4& view = drawInfo.mCameraInfo.mView;
    const glm::mat4 projection = GetProjectionMatrix(drawInfo.mOutputInfo, drawInfo.mCameraInfo);
    return GetCachedGaussianSplatRenderer(device).SortAndRenderSplats(device, view, projection, drawInfo, models, target);
}

Cache& GetCache(qe::render::Device& device)
{
    qe::render::Device::Context& context = device.GetCurrentThreadContext();
    if (!context.mDeviceCache)
        context.mDeviceCache = qe::MakeUnique<Cache>();
    // The slot only ever holds the effect's cache.
    return static_cast<Cache&>(*context.mDeviceCache);
}

GaussianSplatRenderer& GetCachedGaussianSplatRenderer(qe::render::Device& device)
{
    Cache& cache = GetCache(device);
    if (!cache.mRenderer)
        cache.mRenderer = qe::MakeUnique<GaussianSplatRenderer>(device);
    return *cache.mRenderer;
}

std::vector<uint8_t> ReadVector2(const std::filesystem::path& path)
{
    // Always throws, so the code after the catch block runs only when file holds an open file.
    const auto fail = [&](const std::string& reason) {
        QE_THROW(qe::kErrInternalStructDamaged, "Failed to read the file \"{}\": {}", qe::PathToUTF8(path), reason);
    };
    // Opened once, without waiting on a named pipe: its size and its bytes are those of one file.
    std::optional<splat::ModelFile> file;
    try {
        file.emplace(path);
    } catch (const qe::Exception&) {
        // Why, as the system says it of the name; nothing is read through it.
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(path, error);
        // Asking for a folder's status succeeds and leaves error clear, so the code is set by hand
        // to get the system's wording for it.
        if (!error && std::filesystem::is_directory(status))
            error = std::make_error_code(std::errc::is_a_directory);
        fail(error ? error.message() : "it is not a regular file");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(file->Size()));
    if (!file->Read(0, bytes.data(), bytes.size()))
        fail("it could not be read in full");
    return bytes;
}

namespace {

// The depth range's length, kept finite and positive when far does not lie beyond near.
float DepthRange(float nearPlane, float farPlane)
{
    // Grows with near so that adding it to near still changes the float: near 100 and far 50 give
    // a range of 0.0001.
    const float minimum = std::max(std::fabs(nearPlane), 1.0f) * 1e-6f;
    return std::max(farPlane - nearPlane, minimum);
}

} // namespace

glm::mat4 GetProjectionMatrix(const qe::OutputInfo& output, const qe::CameraInfo& camera)
{
    if (output.mNativeOrigin == qe::NativeOrigin::Center)
        QE_THROW(qe::kErrInternalStructDamaged, "Unsupported native origin qe::NativeOrigin::Center.");
    const float width = static_cast<float>(output.mFullWidth);
    const float height = static_cast<float>(output.mFullHeight);
    // Brings pixel distances into the unit of the focal length. An aperture of 24 over 1920 pixels
    // gives 0.0125, so half the width, 960, becomes 12. Without these parameters the focal length
    // counts in full-size pixels.
    const float kx = camera.mUseNukeParameters ? camera.mNuke.mHorizontalAperture / width : 1.0f;
    const float ky = camera.mUseNukeParameters ? camera.mNuke.mVerticalAperture / height : 1.0f;
    const float hw = static_cast<float>(output.mFullWidth * 0.5);
    const float hh = static_cast<float>(output.mFullHeight * 0.5);
    const float px = static_cast<float>(output.mPivotX);
    const float py = static_cast<float>(output.mPivotY);
    // Pivot and output size are in scaled pixels, so dividing by the scale returns them to
    // full-size ones. At full width 1920, scale 0.5, pivot 0 and output width 960, xA is 960 and
    // xB is 960 - 1920 = -960.
    const float xA = kx * (hw - px / output.mScaleX);
    const float xB = kx * (hw - (static_cast<float>(output.mOutputWidth) + px) / output.mScaleX);
    float yA = ky * (hh - py / output.mScaleY);
    float yB = ky * (hh - (static_cast<float>(output.mOutputHeight) + py) / output.mScaleY);
    // The swap makes yA - yB negative, which reverses the sign of m[1][1] and so flips the picture
    // vertically.
    if (output.mNativeOrigin == qe::NativeOrigin::TopLeft)
        std::swap(yA, yB);

    const float n = camera.mNear;
    const float r = 1.0f / DepthRange(n, camera.mFar);
    const float f = n + 1.0f / r; // the far plane actually used
    glm::mat4 m(0.0f);
    switch (camera.mCameraType) {
    case qe::CameraType::None:
    case qe::CameraType::Perspective:
        // A tile that starts at pivot 960 and is 960 wide, in a 1920 frame at scale 1, has xA 0
        // and xB -960. Then m[2][0] is -1, and the tile's left edge falls on the camera axis.
        m[0][0] = 2.0f * camera.mFocalLength / (xA - xB);
        m[1][1] = 2.0f * camera.mFocalLength / (yA - yB);
        m[2][0] = (xA + xB) / (xA - xB);
        m[2][1] = (yA + yB) / (yA - yB);
        m[2][2] = f * r;
        m[3][2] = -f * n * r;
        // Puts the view depth z into w. Clip depth is f * r * (z - n): 0 at near, and f, equal to
        // w, at the far plane.
        m[2][3] = 1.0f;
        return m;
    case qe::CameraType::Orthographic:
        m[0][0] = 2.0f / (xA - xB);
        m[1][1] = 2.0f / (yA - yB);
        // Here w stays 1, so depth is linear: (z - n) * r.
        m[2][2] = r;
        m[3][0] = -(xA + xB) / (xA - xB);
        m[3][1] = -(yA + yB) / (yA - yB);
        m[3][2] = -n * r;
        m[3][3] = 1.0f;
        return m;
    }
    QE_THROW(qe::kErrInternalStructDamaged, "Unknown camera type of {}", static_cast<int32_t>(camera.mCameraType));
}

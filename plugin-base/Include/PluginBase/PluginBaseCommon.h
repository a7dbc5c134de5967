#pragma once

#include "PluginBase/CameraInfo.h"
#include "PluginBase/LightInfo.h"
#include "PluginBase/MakeUnique.h"
#include "PluginBase/PixelLayout.h"
#include "PluginBase/PluginState.h"
#include "PluginBase/Point.h"

#include <glm/vec4.hpp>
#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qe {

class ParametersManagerBase;
class ParameterCurrentValueGetter;
class ParameterTemporalValueGetter;
class ClipInfoGetter;
class TextFileLoader;
class PersistentJsonData;
struct DrawInfo;
struct ImageInfo;

namespace render {
class Device;
class CommandList;
class Texture;
enum class Format : uint8_t;
} // namespace render


// The host-independent base of the plug-in object: the contract between the frame, the host side
// (PluginBaseAE) and the effect (Plugin). One object per loaded effect, shared by every instance
// and every host thread; it owns the objects that live as long as the plug-in. Host services are
// virtual and implemented by the host side; the effect's own answers are pure.
class PluginBaseCommon {
public:
    struct RenderSettings {
        std::filesystem::path mShaderDescriptionFile;
        std::filesystem::path mShaderFolder;
        std::vector<std::filesystem::path> mShaderFolders;
        int32_t mCbvSrvUavDescriptorCount = 0;
        int32_t mRtvDescriptorCount = 0;
        int32_t mSamplerDescriptorCount = 0;
    };

    enum class MessageType : int32_t { Error = 1, Info = 2 };

    // What GetRegionOfDefinition answers: a mode (0 the source layer's rectangle, 1 the input
    // size scaled by the downsample factors, 2 the rectangle given, otherwise empty) and a
    // rectangle.
    struct RegionOfDefinition {
        int32_t mMode = 0;
        int32_t mX = 0;
        int32_t mY = 0;
        int32_t mWidth = 0;
        int32_t mHeight = 0;
    };

    PluginBaseCommon();
    virtual ~PluginBaseCommon();

    PluginBaseCommon(const PluginBaseCommon&) = delete;
    PluginBaseCommon& operator=(const PluginBaseCommon&) = delete;

    // Global initialisation and clean-up. Overrides call their base first in Init, last in Cleanup.
    virtual void Init();
    virtual void Cleanup();
    virtual std::string GetRenderDescription() const = 0;
    virtual bool NeedCamera(const ParameterCurrentValueGetter& current,
                            const ParameterTemporalValueGetter& temporal) = 0;
    virtual bool NeedLights(const ParameterCurrentValueGetter& current,
                            const ParameterTemporalValueGetter& temporal) = 0;
    virtual render::Format GetRenderTargetFormat(PixelChannels channels, ChannelFormat format) = 0;
    // The command list that draws one tile into target, or null when there is nothing to draw.
    virtual UniquePtr<render::CommandList> Draw(render::Device& device, const DrawInfo& drawInfo,
                                                render::Texture& target) = 0;
    virtual RegionOfDefinition GetRegionOfDefinition(const nlohmann::json& preDrawJson,
                                                     const ClipInfoGetter& clipInfoGetter,
                                                     Point2<double> downsample) = 0;
    virtual nlohmann::json DumpParametersJson(int32_t first) = 0;
    virtual UniquePtr<ParameterTemporalValueGetter> MakeParameterTemporalValueGetter() = 0;
    virtual UniquePtr<ParameterCurrentValueGetter> MakeParameterCurrentValueGetter() = 0;
    virtual CameraInfo GetCameraInfo(const ParameterCurrentValueGetter& current,
                                     const ParameterTemporalValueGetter& temporal) const = 0;
    virtual std::pair<float, float> GetCameraNearFar(const ParameterCurrentValueGetter& current,
                                                     const ParameterTemporalValueGetter& temporal) const = 0;
    virtual std::vector<LightInfo> GetLights() const = 0;
    virtual std::pair<int32_t, int32_t> GetSceneSize() const = 0;
    virtual void ShowMessage(std::string_view text, MessageType type) = 0;
    // Modal message box; true unless it was closed through its first (OK) button.
    virtual bool MessageBoxWaitResult(std::u8string_view message, std::u8string_view title);
    virtual void StartUndoGroup(const std::string& name) = 0;
    virtual void EndUndoGroup() = 0;
    virtual void DrawingProgressStart(std::u8string_view text, const std::string& name) = 0;
    virtual void DrawingProgressUpdate(int32_t current, int32_t total) = 0;
    virtual void DrawingProgressEnd() = 0;
    virtual void RequestRenderCapturing();
    virtual void RequestForceRedraw();
    virtual void RequestRenderStateCapturing();
    virtual bool HasColorPicker() const;
    virtual glm::vec4 ColorPickerDialog(const glm::vec4& color, std::string_view title) const;
    virtual UniquePtr<ParametersManagerBase> CreateParametersManager() = 0;
    virtual nlohmann::json MakePreDrawStateJson(const ParameterCurrentValueGetter& current,
                                                const ParameterTemporalValueGetter& temporal) = 0;
    virtual nlohmann::json MakeDrawStateJson(const ParameterCurrentValueGetter& current,
                                             const ParameterTemporalValueGetter& temporal) = 0;
    virtual void MakeDrawStateBinary(const ParameterCurrentValueGetter& current,
                                     const ParameterTemporalValueGetter& temporal, PluginStatePacker& packer) = 0;
    virtual RenderSettings GetRenderSettings() = 0;
    virtual void DoApplyParametersDefaultValues(int32_t first) = 0;
    virtual void DoLoadParametersJson(const nlohmann::json& json) = 0;
    virtual bool SupportsCustomInteract() const = 0;
    virtual bool SupportsOverlay() const = 0;

    // The state of one draw with the parts listed, written in ascending type order (a type listed
    // twice is written twice). Throws qe::Exception 512 "Unexpected plugin state part type {}" for
    // a type outside 0 to 5; failures of the effect's operations pass on.
    PluginState MakeState(const ParameterCurrentValueGetter& current, const ParameterTemporalValueGetter& temporal,
                          std::vector<PluginStatePart::Type> parts);

    // Undoable parameter changes: the host undo groups "Reset Values" and "Load Values".
    void ApplyParametersDefaultValues(int32_t first);
    void LoadParametersJson(const nlohmann::json& json);

    ParametersManagerBase* GetParametersManagerBase() const { return mParametersManager.get(); }
    TextFileLoader* GetTextFileLoader() const { return mTextFileLoader.get(); }
    PersistentJsonData* GetPersistentJsonData() const { return mPersistentJsonData.get(); }

    // Takes a pending request: true once per request (the render that consumes it).
    bool ConsumeRenderCapturingRequest();
    bool ConsumeRenderStateCapturingRequest();

    // Draws the frame into the CPU image: the output is cut into tiles of at most the device's
    // largest texture edge, each drawn by the effect, converted into the image's pixel layout on
    // the GPU and placed in a staging buffer laid out like the image; one read-back then fills
    // the image. Either every pixel of the image is written or it throws, leaving the image
    // transparent black. Throws qe::Exception 512 before any GPU work for layouts and sizes the
    // GPU layer cannot hold.
    void DrawTiledToOutput(render::Device& device, const DrawInfo& drawInfo, const ImageInfo& image);
    // Records one tile into outputTarget: the effect's draw, into an intermediate target of
    // effectFormat when it differs from the output's or the result must be un-premultiplied,
    // then the conversion pass into the output target.
    UniquePtr<render::CommandList> DrawToRenderTarget(render::Device& device, const DrawInfo& drawInfo,
                                                      render::Texture& outputTarget, render::Format effectFormat,
                                                      bool unmultiply);
    // The effect's Draw, unchanged.
    UniquePtr<render::CommandList> DrawWithShaderErrorHandling(render::Device& device, const DrawInfo& drawInfo,
                                                               render::Texture& target);

    // Writes the dump file when a state capture was requested (the request is consumed).
    void CaptureRenderStateIfRequested(const DrawInfo& drawInfo, const PluginStateUnpacker& unpacker,
                                       const ImageInfo& image);
    // Draws the dump file again; the image owns its pixels. Replay failures (missing file, parse
    // errors, missing keys, a state the packer does not match) are thrown.
    UniquePtr<ImageInfo> DrawWithCapturedRenderState(render::Device& device);
    // Draws a dump that its caller has read already, as its parsed document, the same way: a host
    // that checked the dump hands over what it checked, and no file is opened again.
    UniquePtr<ImageInfo> DrawWithCapturedRenderState(render::Device& device, const nlohmann::json& dump);
    // The dump file the next capture writes.
    std::filesystem::path GetRenderStateDumpPath() const;

protected:
    // The folder of the dump file: the build's source tree unless the host side knows better.
    virtual std::filesystem::path GetRenderStateDumpFolder() const;

private:
    // Destroyed in reverse order: settings (saved as they go), text loader, parameters manager.
    UniquePtr<ParametersManagerBase> mParametersManager;
    std::atomic<bool> mRenderCapturingRequested{false};
    std::atomic<bool> mRenderStateCapturingRequested{false};
    UniquePtr<TextFileLoader> mTextFileLoader;
    UniquePtr<PersistentJsonData> mPersistentJsonData;
};

} // namespace qe

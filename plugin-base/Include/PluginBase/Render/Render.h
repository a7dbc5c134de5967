#pragma once

#include "PluginBase/MakeUnique.h"
#include "PluginBase/Render/Device.h"
#include "PluginBase/Render/EmbeddedShaderData.h"
#include "PluginBase/Render/ShaderCompiler.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace qe::render {

// The graphics interfaces Create accepts; both select the build's own back end.
enum class GAPI : int32_t { Default = 0, Native = 1 };

// The root of the GPU layer: every GPU of the machine by device id, the registry of the
// embedded shader libraries and the descriptor-heap sizes of new thread contexts. Made at the
// plug-in's global setup, destroyed at its global setdown; the device table and the registry are
// filled while it is constructed and only read afterwards, from any thread, without locks.
class Render {
public:
    // The build's back end for GAPI 0 and 1; throws qe::Exception 512 "Failed to create a render of
    // type {}" for other values.
    static UniquePtr<Render> Create(GAPI api);

    virtual ~Render();
    Render(const Render&) = delete;
    Render& operator=(const Render&) = delete;

    // Defines every compiled shader receives: "QE_API_AE", then the back end's own.
    virtual std::vector<std::string> GetCommonShaderDefines() const;
    virtual std::string GetDescription() const = 0;

    // The first device of the table ("Failed to get a render" when there is none).
    Device& GetAnyDevice() const;
    Device& GetDeviceById(uint64_t id) const;
    const std::unordered_map<uint64_t, UniquePtr<Device>>& GetDevices() const { return mDevices; }

    // Throws "Embedded shader \"{}\" already registered" for a second registration of a name.
    void SetEmbeddedShaderData(const std::string& name, const EmbeddedShaderData& data);
    // Throws "Failed to get embedded shader \"{}\"" for an unknown name.
    EmbeddedShaderData GetEmbeddedShaderData(const std::string& name) const;
    size_t GetEmbeddedShaderCount() const { return mEmbeddedShaders.size(); }

    // Reads a YAML shader description (the source-compile path; nothing in the system calls it).
    void SetupShaders(const std::filesystem::path& descriptionFile, const std::filesystem::path& shaderDirectory,
                      const std::vector<std::filesystem::path>& includeDirectories);
    const ShaderLibraryDescription& GetShaderDescrition(const std::string& name) const;
    const std::vector<std::filesystem::path>& GetIncludeDirectories() const { return mIncludeDirectories; }
    DXCompiler& GetCompiler() const { return *mCompiler; }

    // Descriptor-heap sizes of thread contexts made from now on. The render's owner may set
    // them right after creation, before any render call.
    int32_t mCbvSrvUavHeapSize = 1024;
    int32_t mRenderTargetHeapSize = 32;
    int32_t mSamplerHeapSize = 128;

protected:
    // Registers the effect's shader libraries, then the framework's, and makes the compiler.
    Render();

    // For the back end's constructor: a device under its id (replacing an earlier one).
    void AddDevice(uint64_t id, UniquePtr<Device> device);
    // For the back end's destructor: devices go before everything else.
    void DestroyDevices() { mDevices.clear(); }

private:
    std::unordered_map<uint64_t, UniquePtr<Device>> mDevices;
    std::vector<std::filesystem::path> mIncludeDirectories;
    std::map<std::string, ShaderLibraryDescription> mShaderDescriptions;
    std::map<std::string, EmbeddedShaderData> mEmbeddedShaders;
    UniquePtr<DXCompiler> mCompiler;
};

// The back end of the build (one definition per flavour).
UniquePtr<Render> CreatePlatformRender();

struct EmbeddedShaderTable;
// Registers every library of a table built by the shader build, in its order.
void RegisterShaderTable(Render& render, const EmbeddedShaderTable& table);

// The effect's shader libraries (defined by the effect) and the framework's, registered in the
// render's constructor in this order.
void RegisterShaders(Render& render);
void RegisterFrameworkShaders(Render& render);

} // namespace qe::render

/*
 * Holds what the devices of a render share: the devices by ID, the embedded shader data, the
 * shader descriptions and the compiler. Lookups throw when an entry is missing, so callers never
 * receive a null result.
 */
#include "PluginBase/Render/Render.h"

#include "PluginBase/AE/Exception.h"

namespace qe::render {

UniquePtr<Render> Render::Create(GAPI api)
{
    switch (api) {
    case GAPI::Default:
    case GAPI::Native: return CreatePlatformRender();
    }
    // Reached for a value outside the enumerators handled above.
    QE_THROW(kErrInternalStructDamaged, "Failed to create a render of type {}", static_cast<int32_t>(api));
}

Render::Render()
{
    RegisterShaders(*this);
    RegisterFrameworkShaders(*this);
    mCompiler = MakeUnique<DXCompiler>();
}

Render::~Render() = default;

std::vector<std::string> Render::GetCommonShaderDefines() const
{
    return {"QE_API_AE"};
}

// Returns whichever device comes first in the map; use GetDeviceById when the particular device
// matters.
Device& Render::GetAnyDevice() const
{
    if (mDevices.empty())
        QE_THROW(kErrInternalStructDamaged, "Failed to get a render");
    return *mDevices.begin()->second;
}

Device& Render::GetDeviceById(uint64_t id) const
{
    const auto it = mDevices.find(id);
    if (it == mDevices.end())
        QE_THROW(kErrInternalStructDamaged, "Failed to get a render by a device ID");
    return *it->second;
}

// An ID already present has its device replaced, so references obtained earlier for that ID must
// not be used afterwards.
void Render::AddDevice(uint64_t id, UniquePtr<Device> device)
{
    mDevices.insert_or_assign(id, std::move(device));
}

void Render::SetEmbeddedShaderData(const std::string& name, const EmbeddedShaderData& data)
{
    // try_emplace leaves an existing entry untouched, so a duplicate name throws and the first
    // registration stays in force.
    if (!mEmbeddedShaders.try_emplace(name, data).second)
        QE_THROW(kErrInternalStructDamaged, "Embedded shader \"{}\" already registered", name);
}

EmbeddedShaderData Render::GetEmbeddedShaderData(const std::string& name) const
{
    const auto it = mEmbeddedShaders.find(name);
    if (it == mEmbeddedShaders.end())
        QE_THROW(kErrInternalStructDamaged, "Failed to get embedded shader \"{}\"", name);
    return it->second;
}

// The reference points into the stored map, so it must not outlive this render.
const ShaderLibraryDescription& Render::GetShaderDescrition(const std::string& name) const
{
    const auto it = mShaderDescriptions.find(name);
    if (it == mShaderDescriptions.end())
        QE_THROW(kErrInternalStructDamaged, "Failed to find shader description \"{}\"", name);
    return it->second;
}

} // namespace qe::render

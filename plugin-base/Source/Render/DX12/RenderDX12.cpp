/*
 * Starts DX12 rendering: Init picks one hardware adapter, makes a device on it and registers that
 * device with the base class, which GetDescription later reads back. The constructor runs Init and
 * lets its exceptions through. Devices are given a reference to the render object, so the
 * constructor's failure path and the destructor both destroy them while that object still exists.
 */
#include "PluginBase/Render/DX12/RenderDX12.h"

#include "PluginBase/Render/DX12/DeviceDX12.h"
#include "PluginBase/Render/DX12/DownCastDX12.h"
#include "PluginBase/Render/DX12/ErrorDX12.h"
#include "PluginBase/StringUtils.h"

#include <dxgi1_6.h>

namespace qe::render {

using Microsoft::WRL::ComPtr;

UniquePtr<Render> CreatePlatformRender()
{
    return MakeUnique<RenderDX12>();
}

RenderDX12::RenderDX12()
{
    try {
        Init();
    } catch (...) {
        // The destructor does not run when a constructor throws, so a device already added has to
        // go here.
        DestroyDevices();
        throw;
    }
}

RenderDX12::~RenderDX12()
{
    DestroyDevices();
}

void RenderDX12::Init()
{
    const UINT dxgiFactoryFlags = 0;
    ComPtr<IDXGIFactory4> factory;
    QE_CHECK_DX12_NO_DEVICE(CreateDXGIFactory2(dxgiFactoryFlags, IID_PPV_ARGS(&factory)));
    ComPtr<IDXGIFactory6> factory6;
    QE_CHECK_DX12_NO_DEVICE(factory->QueryInterface(IID_PPV_ARGS(&factory6)));

    // The first hardware adapter, in high-performance order, that makes a feature-level 11_0
    // device; the probe makes none.
    ComPtr<IDXGIAdapter1> hardwareAdapter;
    ComPtr<IDXGIAdapter1> adapter;
    // Asking for an index past the last adapter fails, which ends the loop.
    for (UINT index = 0; SUCCEEDED(factory6->EnumAdapterByGpuPreference(index, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE,
                                                                         IID_PPV_ARGS(&adapter)));
         ++index) {
        DXGI_ADAPTER_DESC1 desc{};
        adapter->GetDesc1(&desc);
        if (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE)
            continue;
        // With a null output pointer D3D12 reports success as S_FALSE, not S_OK, so the test has
        // to be SUCCEEDED.
        if (SUCCEEDED(D3D12CreateDevice(adapter.Get(), D3D_FEATURE_LEVEL_11_0, __uuidof(ID3D12Device), nullptr))) {
            hardwareAdapter = adapter;
            break;
        }
    }
    if (!hardwareAdapter)
        QE_THROW(kErrInternalStructDamaged, "Failed to get compatible DX12 hardware adapter.");

    ComPtr<ID3D12Device> device;
    QE_CHECK_DX12_NO_DEVICE(D3D12CreateDevice(
        hardwareAdapter.Get(), D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device)));
    DXGI_ADAPTER_DESC1 desc{};
    hardwareAdapter->GetDesc1(&desc);
    // Two cards of the same model share this id; it is enough as a key because Init adds a single
    // device.
    const uint64_t key = static_cast<uint64_t>(desc.DeviceId);
    const std::string name = WideToUTF8(desc.Description);
    auto deviceDX12 = MakeUnique<DeviceDX12>(name, *this, std::move(device));
    AddDevice(key, std::move(deviceDX12));
}

std::vector<std::string> RenderDX12::GetCommonShaderDefines() const
{
    std::vector<std::string> defines = Render::GetCommonShaderDefines();
    // Comes on top of the base class's defines and lets shader source branch on DX12.
    defines.emplace_back("QE_GAPI_DX12");
    return defines;
}

std::string RenderDX12::GetDescription() const
{
    std::string description;
    for (const auto& kv : GetDevices()) {
        const DeviceDX12& device = QE_DOWN_CAST_DX12(*kv.second);
        // The separator goes in front of later names, so no newline trails the last one.
        if (!description.empty())
            description += "\n";
        description += device.GetName();
    }
    return description.empty() ? "No suitable render device was found." : description;
}

} // namespace qe::render

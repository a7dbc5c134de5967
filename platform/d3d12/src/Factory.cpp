/*
 * Implements the two exported entry points that create the factory and the device, with the
 * factory and adapter objects behind them. A caller gets a FactoryImpl, asks it for adapter 0,
 * which wraps the shared Vulkan core device, and may pass that adapter to D3D12CreateDevice. New
 * objects leave through Hand, which swaps the reference they are born with for the caller's, or
 * destroys them when the requested interface is not one of theirs.
 */
#include "Internal.h"

#include <StandInFiles/PrintedLines.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace d3d12_standin {

namespace {

bool EnvironmentFlag(const char* name)
{
    const char* value = std::getenv(name);
    // Only the exact text "1" counts: unset, empty, "true" and "01" all read as false.
    return value && std::strcmp(value, "1") == 0;
}

// The one adapter: the Vulkan core's device. lavapipe is a CPU device, yet it reports itself as
// a hardware adapter unless the software-adapter setting says otherwise.
class AdapterImpl final : public ComObject<IDXGIAdapter1, IDXGIObject> {
public:
    explicit AdapterImpl(std::shared_ptr<vkcore::Device> core) : mCore(std::move(core)) {}

    HRESULT GetDesc1(DXGI_ADAPTER_DESC1* desc) override
    {
        if (!desc)
            return E_INVALIDARG;
        *desc = {};
        const std::wstring name = Utf8ToWide(mCore->Name());
        // At most size - 1 characters are copied into the zeroed description, so a longer name is
        // cut and still ends in a null.
        std::copy_n(name.begin(), std::min<size_t>(name.size(), std::size(desc->Description) - 1), desc->Description);
        // The core's 64-bit id carries the vendor in its upper 32 bits and the device in its lower
        // 32.
        desc->VendorId = static_cast<UINT>(mCore->Id() >> 32);
        desc->DeviceId = static_cast<UINT>(mCore->Id());
        desc->Flags = mCore->GetSettings().mSoftwareAdapter ? DXGI_ADAPTER_FLAG_SOFTWARE : DXGI_ADAPTER_FLAG_NONE;
        return S_OK;
    }

private:
    std::shared_ptr<vkcore::Device> mCore;
};

class FactoryImpl final : public ComObject<IDXGIFactory6, IDXGIFactory4, IDXGIObject> {
public:
    HRESULT EnumAdapters1(UINT index, IDXGIAdapter1** adapter) override
    {
        return EnumAdapterByGpuPreference(index, DXGI_GPU_PREFERENCE_UNSPECIFIED, __uuidof(IDXGIAdapter1),
                                          reinterpret_cast<void**>(adapter));
    }

    HRESULT EnumAdapterByGpuPreference(UINT index, DXGI_GPU_PREFERENCE preference, REFIID riid, void** adapter) override
    {
        // The preference is only checked for range; with a single adapter it has no effect on the
        // order.
        if (!adapter || preference > DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE)
            return DXGI_ERROR_INVALID_CALL;
        *adapter = nullptr;
        // Ends a caller's loop that counts the index up until DXGI_ERROR_NOT_FOUND.
        if (index > 0)
            return DXGI_ERROR_NOT_FOUND;
        std::shared_ptr<vkcore::Device> core;
        try {
            core = vkcore::Device::Shared();
        } catch (const vkcore::Error& error) {
            // DXGI lists no adapter and says no more; the stand-in says why on standard error.
            standin::PrintLine(std::string("DXGI stand-in: ") + error.what());
            return DXGI_ERROR_NOT_FOUND;
        }
        return Hand(new AdapterImpl(std::move(core)), riid, adapter);
    }
};

} // namespace

} // namespace d3d12_standin

using namespace d3d12_standin;

extern "C" HRESULT CreateDXGIFactory2(UINT flags, REFIID riid, void** factory)
{
    // Any flag bit other than the debug one is refused.
    if (!factory || (flags & ~DXGI_CREATE_FACTORY_DEBUG))
        return DXGI_ERROR_INVALID_CALL;
    *factory = nullptr;
    return Hand(new FactoryImpl(), riid, factory);
}

extern "C" HRESULT D3D12CreateDevice(IUnknown* adapter, D3D_FEATURE_LEVEL minimumLevel, REFIID riid, void** device)
{
    // Cleared before any check, so each failing return below leaves the caller a null pointer.
    if (device)
        *device = nullptr;
    if (minimumLevel < D3D_FEATURE_LEVEL_11_0 || minimumLevel > D3D_FEATURE_LEVEL_12_1)
        return E_INVALIDARG;
    if (adapter) {
        ComPtr<IDXGIAdapter1> ours;
        // The adapter only has to offer IDXGIAdapter1; it is not handed to DeviceImpl, whose
        // constructor takes no arguments.
        if (FAILED(adapter->QueryInterface(IID_PPV_ARGS(&ours))))
            return E_INVALIDARG;
    }
    // Level 12_1 passes the range check above but is unsupported here, so it gives
    // DXGI_ERROR_UNSUPPORTED, not E_INVALIDARG. This comes before the null test below so that a
    // support probe sees the same failure.
    if (EnvironmentFlag("BRIMLOW_D3D12_FEATURE_LEVEL_FAILS") || minimumLevel > D3D_FEATURE_LEVEL_12_0)
        return DXGI_ERROR_UNSUPPORTED;
    // A null output pointer asks only whether creation could work: S_FALSE means yes, and no
    // device is built.
    if (!device)
        return S_FALSE;
    // Checked before construction, so a wrong interface id does not cost building a device.
    if (!(riid == __uuidof(ID3D12Device)))
        return E_NOINTERFACE;
    try {
        return Hand(new DeviceImpl(), riid, device);
    } catch (const vkcore::Error& error) {
        Report(fmt::format("D3D12CreateDevice: {}", error.what()));
        return DXGI_ERROR_UNSUPPORTED;
    }
}

namespace d3d12_standin {

// Gives the other sources access to EnvironmentFlag, which is local to this one.
bool ReadFlag(const char* name)
{
    return EnvironmentFlag(name);
}

} // namespace d3d12_standin

/*
 * Turns failed DX12 calls into readable exceptions and gives native objects their debug names.
 * GetResultNameDX12 maps a code to text, GetErrorStringDX12 adds the reason when the device was
 * removed, and ThrowFailedCallDX12 puts such text into a RenderException. The throwing function
 * takes finished text rather than a device, so it also serves calls made before a device exists.
 */
#include "PluginBase/Render/DX12/ErrorDX12.h"

#include "PluginBase/Render/RenderException.h"
#include "PluginBase/StringUtils.h"

#include <dxgi1_6.h>

#include <fmt/format.h>

#include <utility>

namespace qe::render {

std::string GetResultNameDX12(HRESULT result)
{
    static const std::pair<HRESULT, const char*> kNames[] = {
        {S_FALSE, "S_FALSE"},
        {E_NOTIMPL, "E_NOTIMPL"},
        {E_FAIL, "E_FAIL"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {DXGI_ERROR_INVALID_CALL, "DXGI_ERROR_INVALID_CALL"},
        {DXGI_ERROR_NOT_FOUND, "DXGI_ERROR_NOT_FOUND"},
        {DXGI_ERROR_MORE_DATA, "DXGI_ERROR_MORE_DATA"},
        {DXGI_ERROR_UNSUPPORTED, "DXGI_ERROR_UNSUPPORTED"},
        {DXGI_ERROR_DEVICE_REMOVED, "DXGI_ERROR_DEVICE_REMOVED"},
        {DXGI_ERROR_DEVICE_HUNG, "DXGI_ERROR_DEVICE_HUNG"},
        {DXGI_ERROR_DEVICE_RESET, "DXGI_ERROR_DEVICE_RESET"},
        {DXGI_ERROR_WAS_STILL_DRAWING, "DXGI_ERROR_WAS_STILL_DRAWING"},
        {DXGI_ERROR_FRAME_STATISTICS_DISJOINT, "DXGI_ERROR_FRAME_STATISTICS_DISJOINT"},
        {DXGI_ERROR_GRAPHICS_VIDPN_SOURCE_IN_USE, "DXGI_ERROR_GRAPHICS_VIDPN_SOURCE_IN_USE"},
        {DXGI_ERROR_DRIVER_INTERNAL_ERROR, "DXGI_ERROR_DRIVER_INTERNAL_ERROR"},
        {DXGI_ERROR_NONEXCLUSIVE, "DXGI_ERROR_NONEXCLUSIVE"},
        {DXGI_ERROR_NOT_CURRENTLY_AVAILABLE, "DXGI_ERROR_NOT_CURRENTLY_AVAILABLE"},
        {DXGI_ERROR_REMOTE_CLIENT_DISCONNECTED, "DXGI_ERROR_REMOTE_CLIENT_DISCONNECTED"},
        {DXGI_ERROR_REMOTE_OUTOFMEMORY, "DXGI_ERROR_REMOTE_OUTOFMEMORY"},
        {DXGI_ERROR_ACCESS_LOST, "DXGI_ERROR_ACCESS_LOST"},
        {DXGI_ERROR_WAIT_TIMEOUT, "DXGI_ERROR_WAIT_TIMEOUT"},
        {DXGI_ERROR_SESSION_DISCONNECTED, "DXGI_ERROR_SESSION_DISCONNECTED"},
        {DXGI_ERROR_RESTRICT_TO_OUTPUT_STALE, "DXGI_ERROR_RESTRICT_TO_OUTPUT_STALE"},
        {DXGI_ERROR_CANNOT_PROTECT_CONTENT, "DXGI_ERROR_CANNOT_PROTECT_CONTENT"},
        {DXGI_ERROR_ACCESS_DENIED, "DXGI_ERROR_ACCESS_DENIED"},
        {DXGI_ERROR_NAME_ALREADY_EXISTS, "DXGI_ERROR_NAME_ALREADY_EXISTS"},
        {DXGI_ERROR_SDK_COMPONENT_MISSING, "DXGI_ERROR_SDK_COMPONENT_MISSING"},
        {DXGI_ERROR_ALREADY_EXISTS, "DXGI_ERROR_ALREADY_EXISTS"},
        {D3D12_ERROR_ADAPTER_NOT_FOUND, "D3D12_ERROR_ADAPTER_NOT_FOUND"},
        {D3D12_ERROR_DRIVER_VERSION_MISMATCH, "D3D12_ERROR_DRIVER_VERSION_MISMATCH"},
    };
    for (const auto& [code, name] : kNames) {
        if (code == result)
            return name;
    }
    // Codes outside the table print as signed decimals, so failures come out negative: 0x80070005
    // gives "code -2147024891". S_OK is not listed either and gives "code 0".
    return fmt::format("code {}", static_cast<int32_t>(result));
}

std::string GetErrorStringDX12(ID3D12Device& device, HRESULT result)
{
    // Removal can surface in a call that did not cause it, so the device is asked for the cause,
    // giving for example "Device removed DXGI_ERROR_DEVICE_HUNG". Other codes, hung and reset
    // included, are named directly.
    if (result == DXGI_ERROR_DEVICE_REMOVED)
        return "Device removed " + GetResultNameDX12(device.GetDeviceRemovedReason());
    return GetResultNameDX12(result);
}

void ThrowFailedCallDX12(const char* file, int line, const char* function, std::string_view call,
                         const std::string& resultText)
{
    // File, line and function are the ones passed in, so the exception points at the place the
    // caller names and not at this helper.
    throw RenderException(file, line, function, kErrInternalStructDamaged,
                          fmt::format("Failed to call DX12 function ({}): {}", call, resultText));
}

void SetNameDX12(ID3D12Object& object, std::string_view name)
{
    // SetName needs a null-terminated wide string, which a string_view does not promise. Its
    // result is dropped, so a failed naming does not stop the object from being used.
    const std::wstring wide = UTF8ToWide(name);
    object.SetName(wide.c_str());
}

} // namespace qe::render

#pragma once

#include "PluginBase/AE/Exception.h"

#include <d3d12.h>

#include <string>
#include <string_view>

namespace qe::render {

// The symbol of a result code ("E_INVALIDARG", "DXGI_ERROR_DEVICE_HUNG"), or "code {}" with the
// code as a signed decimal number.
std::string GetResultNameDX12(HRESULT result);
// The result's name, or for DXGI_ERROR_DEVICE_REMOVED "Device removed " and the name of the
// device's removal reason.
std::string GetErrorStringDX12(ID3D12Device& device, HRESULT result);

// Throws qe::RenderException 512 "Failed to call DX12 function ({call}): {resultText}" from the
// caller's place.
[[noreturn]] void ThrowFailedCallDX12(const char* file, int line, const char* function, std::string_view call,
                                      const std::string& resultText);

// Names a native object after its framework object (UTF-16); the result is not checked.
void SetNameDX12(ID3D12Object& object, std::string_view name);

} // namespace qe::render

// Checks a call once a device exists: a negative result throws with the call as written and the
// result's text (the device's removal reason for a removed device).
#define QE_CHECK_DX12(device, call)                                                                    \
    do {                                                                                               \
        if (const HRESULT qeResult = (call); FAILED(qeResult)) [[unlikely]]                            \
            ::qe::render::ThrowFailedCallDX12(QE_HERE, #call, ::qe::render::GetErrorStringDX12((device), qeResult)); \
    } while (false)

// The same for the calls that choose the adapter and make the device: the plain result name.
#define QE_CHECK_DX12_NO_DEVICE(call)                                                                  \
    do {                                                                                               \
        if (const HRESULT qeResult = (call); FAILED(qeResult)) [[unlikely]]                            \
            ::qe::render::ThrowFailedCallDX12(QE_HERE, #call, ::qe::render::GetResultNameDX12(qeResult)); \
    } while (false)

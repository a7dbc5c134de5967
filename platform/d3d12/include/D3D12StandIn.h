// What the Direct3D 12 stand-in offers beyond the Direct3D 12 interface: the errors its debug
// layer reported, and the settings that make it behave like other drivers. For tests and tools;
// the back end does not include it.
#pragma once

#include <d3d12.h>

#include <string>
#include <vector>

namespace d3d12_standin {

// The debug layer's errors since the last call (every device, every thread), in order. Each is
// also written to the standard error stream as it is found. A list whose recording caused one
// fails to Close (E_INVALIDARG), as the real runtime's lists do.
std::vector<std::string> TakeDebugMessages();

// Marks the device removed: from now on its creating calls fail with DXGI_ERROR_DEVICE_REMOVED,
// GetDeviceRemovedReason answers `reason`, and its fences read UINT64_MAX and fire every event
// waiting on them. S_OK makes it work again.
void RemoveDevice(ID3D12Device* device, HRESULT reason);

// Blocks until an event waits on the fence for a value it has not reached (SetEventOnCompletion),
// or the fence's device is removed: for a test that acts while the code it drives waits, from
// another thread. The caller holds a reference to the fence for the call.
void WaitUntilWaitedOn(ID3D12Fence* fence);

// Settings, read from the environment when a device is made (besides the Vulkan core's own,
// VulkanCore/Settings.h, of which BRIMLOW_GPU_SOFTWARE_ADAPTER marks the adapter as software):
//   BRIMLOW_D3D12_ROOT_SIGNATURE_1_0=1   a driver without root signature 1.1: the feature query
//                                        fails and 1.1 root signatures are refused
//   BRIMLOW_D3D12_NO_WAVE_OPS=1          the options query reports no wave operations
//   BRIMLOW_D3D12_FEATURE_LEVEL_FAILS=1  the adapter cannot make a feature-level 11_0 device
//   BRIMLOW_D3D12_HUNG_LIST=NAME         the GPU never finishes an executed list of that debug
//                                        name: its fence (and the queue's later ones) are not
//                                        reached until, 2 seconds later, Windows' timeout
//                                        detection removes the device (DXGI_ERROR_DEVICE_HUNG),
//                                        or until RemoveDevice removes it before then
//   BRIMLOW_D3D12_FAILING_CALLS=CALL@N,...
//                                        the N-th call of CALL (1 when "@N" is left out), counted
//                                        in the whole process from when the device was made,
//                                        fails without removing the device: Close, a queue's
//                                        Signal and SetEventOnCompletion return E_OUTOFMEMORY,
//                                        CreateEventExA NULL, WaitForSingleObjectEx WAIT_FAILED.
//                                        Forgotten when that device goes.

} // namespace d3d12_standin

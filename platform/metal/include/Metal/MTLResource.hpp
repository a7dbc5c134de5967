/*
 * Defines how a resource's memory behaves, as separate mode enums and as one packed options word,
 * and the base class that buffers and textures share. Creation takes the packed form, while the
 * getters of Resource offer both.
 */
#pragma once

#include "Foundation/Foundation.hpp"

namespace MTL {

class Device;

enum CPUCacheMode : NS::UInteger {
    CPUCacheModeDefaultCache = 0,
    CPUCacheModeWriteCombined = 1,
};

// Each value is the matching storage option shifted right by 4: Private is 0x20 >> 4 = 2. Keep the
// two lists in step.
enum StorageMode : NS::UInteger {
    StorageModeShared = 0,
    StorageModeManaged = 1,
    StorageModePrivate = 2,
    StorageModeMemoryless = 3,
};

enum HazardTrackingMode : NS::UInteger {
    HazardTrackingModeDefault = 0,
    HazardTrackingModeUntracked = 1,
    HazardTrackingModeTracked = 2,
};

using ResourceOptions = NS::UInteger;
// Bits 0 to 3 hold the cache mode, bits 4 to 7 the storage mode, and hazard tracking starts at bit
// 8. Write-combined private memory is 0x20 | 1 = 0x21.
constexpr ResourceOptions ResourceCPUCacheModeDefaultCache = 0;
constexpr ResourceOptions ResourceCPUCacheModeWriteCombined = 1;
constexpr ResourceOptions ResourceStorageModeShared = 0;
constexpr ResourceOptions ResourceStorageModeManaged = 0x10;
constexpr ResourceOptions ResourceStorageModePrivate = 0x20;
constexpr ResourceOptions ResourceStorageModeMemoryless = 0x30;
constexpr ResourceOptions ResourceHazardTrackingModeDefault = 0;
constexpr ResourceOptions ResourceHazardTrackingModeUntracked = 0x100;
constexpr ResourceOptions ResourceHazardTrackingModeTracked = 0x200;
constexpr ResourceOptions ResourceOptionCPUCacheModeDefault = ResourceCPUCacheModeDefaultCache;
constexpr ResourceOptions ResourceOptionCPUCacheModeWriteCombined = ResourceCPUCacheModeWriteCombined;

// A buffer or texture.
class Resource : public NS::Referencing<Resource> {
public:
    NS::String* label() const;
    void setLabel(const NS::String* label);
    Device* device() const;
    CPUCacheMode cpuCacheMode() const;
    StorageMode storageMode() const;
    HazardTrackingMode hazardTrackingMode() const;
    ResourceOptions resourceOptions() const;
};

} // namespace MTL

#pragma once

#include "PluginBase/PluginState.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace qe {

// A read-only index over one packed-parameters part: pack name to bytes. It does not own the
// bytes; it is valid while the state that holds the part lives and does not grow.
class PackedParameters {
public:
    struct PackedStruct {
        const uint8_t* mData = nullptr;
        uint64_t mSize = 0;

        // The value stored at a byte offset of the pack's fixed layout. Throws qe::Exception 512
        // when the value does not lie wholly within the stored bytes.
        template <class T>
        T ReadAt(uint64_t offset) const
        {
            static_assert(std::is_trivially_copyable_v<T>);
            CheckStructRange(offset, sizeof(T), mSize);
            T value;
            std::memcpy(&value, mData + offset, sizeof(T));
            return value;
        }
    };

    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };

    PackedParameters() = default;
    // Indexes a part of type PackedParameters; throws qe::Exception 512 for a damaged part.
    explicit PackedParameters(PluginStatePart part);

    // Appends a name; a name already present keeps its first bytes.
    void AddStruct(std::string_view name, PackedStruct data);
    // std::out_of_range for a position not below the number of names.
    PackedStruct GetStructInfo(int32_t position) const;
    // Throws qe::Exception 512 "Packed struct \"{}\" not found" for a name the part does not hold.
    PackedStruct GetStructInfoByName(std::string_view name) const;
    // The same, checked (CheckStructSize) to hold the readSize bytes its reader takes.
    PackedStruct GetStructInfoByName(std::string_view name, uint64_t readSize) const;
    const std::vector<std::string_view>& GetNames() const { return mNames; }

    // Throws qe::Exception 512 when the stored size is below the size the caller reads.
    static void CheckStructSize(uint64_t readSize, uint64_t storedSize);

private:
    static void CheckStructRange(uint64_t offset, uint64_t readSize, uint64_t storedSize);

    std::vector<std::string_view> mNames;
    std::unordered_map<std::string_view, PackedStruct, StringHash, std::equal_to<>> mStructs;
};

} // namespace qe

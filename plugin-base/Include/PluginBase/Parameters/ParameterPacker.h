#pragma once

#include "PluginBase/MakeUnique.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace qe {

class JSContext;
class PackedParameters;
class ParameterCurrentValueGetter;
class ParametersManagerBase;
class PluginStatePacker;
class TextFileLoader;
struct PluginStatePart;

// The named byte layouts ("packs") of the parameter description, shared with the shaders as
// constant records, and their filling: from live parameter values through the embedded scripts,
// or from the JSON form of a state dump. The layouts are read in the constructor and only read
// afterwards; every render thread packs at once with a script context of its own.
// Owned by the parameters manager from global setup to global setdown.
class ParameterPacker {
public:
    enum class MemberType : int32_t { Bool = 0, Int32 = 1, Float32 = 2, Vec2 = 3, Vec3 = 4, Vec4 = 5, Mat4x4 = 6 };

    struct Member {
        std::string mName;
        MemberType mType = MemberType::Bool;
        int32_t mOffset = 0;
        int32_t mArraySize = 0; // 0 or less: a scalar
        int32_t mSourceParameter = -1;

        bool IsArray() const { return mArraySize > 0; }
        // Numbers per array element: 1, 1, 1, 2, 4, 4, 16. Throws qe::Exception 512 for another type.
        int GetArrayElementValuesCount() const;
        // Bytes the member writes: a scalar Vec3 writes 16, arrays their elements.
        int64_t GetWrittenSize() const;
        // Whether the source parameter is set and the host defines it.
        bool UseSourceParameter(const ParameterCurrentValueGetter& getter) const;
    };

    struct PackedStructDesc {
        int32_t mSizeInBytes = 0;
        std::string mScriptFunction; // empty: none
        std::vector<Member> mMembers;
    };

    // Reads "packJSFilenames" and "packs" of the description and checks every layout: sizes not
    // negative, names unique, members inside their pack. Throws qe::Exception 512 naming the pack
    // and member at fault, or the JSON library's type error for a value of the wrong type.
    // Scripts are loaded from `loader`, or from the plug-in's text loader when it is null.
    ParameterPacker(const ParametersManagerBase& manager, const nlohmann::json& description,
                    const TextFileLoader* loader = nullptr);
    virtual ~ParameterPacker();

    ParameterPacker(const ParameterPacker&) = delete;
    ParameterPacker& operator=(const ParameterPacker&) = delete;

    const std::vector<std::string>& GetPackNames() const { return mPackNames; }
    const PackedStructDesc& GetPack(const std::string& name) const { return mPacks.at(name); }
    const std::vector<std::string>& GetScriptFileNames() const { return mScriptFileNames; }
    // Size of the whole packed-parameters part.
    uint64_t GetPartSize() const;

    // Appends the part header and the names; the pack bytes follow.
    void PackHeader(PluginStatePacker& packer) const;
    // Writes a whole part from its JSON form (ParameterPackerJson.cpp).
    void PackFromJson(PluginStatePacker& packer, const nlohmann::json& json) const;
    void PackStructFromJson(const nlohmann::json& json, const std::string& name, const PackedStructDesc& desc,
                            PluginStatePacker& packer) const;
    // The JSON form of a part, one object per pack, made into `into` (null) where it stands: what
    // a shortage of memory leaves of it lies there, for its holder (a boundedjson::Document) to
    // take apart without allocating.
    void DumpToJson(const PackedParameters& packed, nlohmann::json& into) const;
    static void Unpack(const PluginStatePart& part, PackedParameters& packed);

    // The script side (ParameterPackerScript.cpp). The calling thread's context, made and loaded on
    // first use; a context whose scripts failed to load is dropped, so the next call tries again.
    JSContext& GetScript() const;
    // Writes the whole part from current values; the packer's part must be empty.
    void PackFromGetter(PluginStatePacker& packer, const ParameterCurrentValueGetter& getter) const;
    void SetJSStructValuesFromGetter(int stackIndex, const std::string& name, const PackedStructDesc& desc,
                                     const ParameterCurrentValueGetter& getter, JSContext& context) const;
    void PackStructFromJSValues(int stackIndex, const std::string& name, const PackedStructDesc& desc,
                                PluginStatePacker& packer, JSContext& context) const;

private:
    void ReadPack(const nlohmann::json& entry);
    static void CheckPack(const std::string& name, const PackedStructDesc& desc);
    UniquePtr<JSContext> MakeScriptContext() const;

    std::vector<std::string> mPackNames;
    std::unordered_map<std::string, PackedStructDesc> mPacks;
    std::vector<std::string> mScriptFileNames;
    const TextFileLoader* mLoader; // null: the plug-in's

    // One context per thread that ever packed; entries stay in place when others are inserted.
    std::unique_ptr<std::mutex> mContextsMutex;
    std::unique_ptr<std::unordered_map<std::thread::id, UniquePtr<JSContext>>> mContexts;
};

} // namespace qe

/*
 * Builds the JSON that describes parameter packs. Member makes one member entry, SmallPacks
 * arranges such entries into three packs, and IntSliderEntry makes a slider parameter. Tests pick
 * packs and members by position, for example packs[0]["members"][4] for center, so a new entry
 * belongs at the end of its list.
 */
#pragma once

// A small pack description for the packer's tests: one pack of every member kind the packer
// writes from JSON, and one pack without members.
#include <nlohmann/json.hpp>

#include <string>

namespace qe::test {

inline nlohmann::json Member(const char* name, int offset, const char* type, int arraySize = 0)
{
    nlohmann::json member = {{"name", name}, {"offset", offset}, {"type", type}};
    // A scalar carries no arraySize key, so 0 means a plain member while 1 still means an array,
    // of one element.
    if (arraySize > 0)
        member["arraySize"] = arraySize;
    return member;
}

inline nlohmann::json IntSliderEntry(int uniqueID, nlohmann::json keys = nlohmann::json::object())
{
    const std::string name = "IntSlider" + std::to_string(uniqueID);
    nlohmann::json entry = {{"control", "IntSlider"}, {"uniqueID", uniqueID}, {"fullName", name}, {"hint", name},
                            {"scriptName", name}, {"fullId", name}, {"displayMin", {{"value", 0}}},
                            {"displayMax", {{"value", 100}}}};
    // Equal keys are overwritten, so a caller can replace a default such as displayMax.
    entry.update(keys);
    return entry;
}

inline nlohmann::json SmallPacks()
{
    return nlohmann::json::array(
        {{{"name", "Scalars"},
          {"sizeInBytes", 128},
          {"members",
           {Member("flag", 0, "Bool"), Member("count", 4, "Int32"), Member("weight", 8, "Float32"),
            Member("uv", 16, "Vec2"), Member("center", 32, "Vec3"), Member("color", 48, "Vec4"),
            Member("transform", 64, "Mat4x4")}}},
         {{"name", "Arrays"},
          {"sizeInBytes", 48},
          {"members", {Member("curve", 0, "Float32", 4), Member("ids", 16, "Int32", 2), Member("colors", 24, "Vec4", 1)}}},
         {{"name", "Empty"}, {"sizeInBytes", 8}, {"members", nullptr}}});
}

} // namespace qe::test

/*
 * Turns small JSON entries into a working parameter manager and stands in for the host behind the
 * framework's getter, setter and property classes. Entry and the helpers built on it make the
 * descriptions, and TestManager serves them as document text that Init parses. The getters and the
 * setter hold references to one FakeValues, so a value written through the setter can be read back
 * through a getter, and the FakeValues must outlive them. FakeProperties keeps its own maps
 * instead. The writes, property changes and some of the reads are recorded, so tests can check
 * order and number as well as results.
 */
#pragma once

// A manager over a description written in the test, and readers, writers and properties that
// keep host-unit values in memory by unique id, so that the framework's parameter classes can be
// tested without a host.
#include "PluginBase/AE/Exception.h"
#include "PluginBase/Parameters/ParameterProperties.h"
#include "PluginBase/Parameters/ParameterValueGetter.h"
#include "PluginBase/Parameters/ParameterValueSetter.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace qe::test {

using nlohmann::json;

// One description entry with the keys every entry has; `keys` adds or replaces keys.
inline json Entry(const std::string& control, int32_t uniqueID, json keys = json::object())
{
    // One name serves as full name, hint, script name and full id, so Entry("Popup", 7) is called
    // "Popup7" in each of them.
    const std::string name = control + std::to_string(uniqueID);
    json entry = {{"control", control}, {"uniqueID", uniqueID}, {"fullName", name},
                  {"hint", name},       {"scriptName", name},   {"fullId", name}};
    // The update works on top-level keys: a nested object such as {"validMin", {...}} replaces the
    // old one whole and is not merged with it.
    entry.update(keys);
    return entry;
}

inline json FloatSlider(int32_t uniqueID, json keys = json::object())
{
    // Entry alone is not enough for this control, because Init fails on a FloatSlider without a
    // display range.
    json entry = Entry("FloatSlider", uniqueID, {{"displayMin", {{"value", 0}}}, {"displayMax", {{"value", 100}}}});
    entry.update(keys);
    return entry;
}

// A Point3 whose sub-controls have the ids id + 1 (xy) to id + 4 (z).
inline json Point3(int32_t uniqueID, json keys = json::object())
{
    // The composite and its four parts take five ids in a row, so Point3(10) uses 10 to 14, and
    // the next free id for a test is 15. The axis flags tell the three sliders apart.
    json entry = Entry("Point3", uniqueID, {{"xyControl", Entry("Point2", uniqueID + 1)},
                                            {"xControl", FloatSlider(uniqueID + 2, {{"flags", {"XCoordinate"}}})},
                                            {"yControl", FloatSlider(uniqueID + 3, {{"flags", {"YCoordinate"}}})},
                                            {"zControl", FloatSlider(uniqueID + 4, {{"flags", {"ZCoordinate"}}})}});
    entry.update(keys);
    return entry;
}

// An Angle3D whose angles have the ids id + 1 to id + 3.
inline json Angle3D(int32_t uniqueID, json keys = json::object())
{
    // Four ids in a row are used, so Angle3D(20) covers 20 to 23.
    json entry = Entry("Angle3D", uniqueID, {{"xControl", Entry("Angle", uniqueID + 1)},
                                             {"yControl", Entry("Angle", uniqueID + 2)},
                                             {"zControl", Entry("Angle", uniqueID + 3)}});
    entry.update(keys);
    return entry;
}

// A manager whose description is the text it was constructed with. Construction does not parse
// anything, so a test can build one from a bad document and then watch Init fail.
class TestManager : public ParametersManagerBase {
public:
    // Adds empty pack lists around the parameters and dumps the whole to text, so the tests pass
    // through the same parsing as a stored description.
    explicit TestManager(const json& parameters)
        : mText(json{{"parameters", parameters}, {"packs", json::array()}, {"packJSFilenames", json::array()}}.dump())
    {
    }
    // Keeps the text unchanged, which allows documents that are not valid JSON.
    explicit TestManager(std::string text) : mText(std::move(text)) {}

    std::string GetJsonDescription() const override { return mText; }

    // Builds the model; the tests then read it.
    static std::unique_ptr<TestManager> Make(const json& parameters)
    {
        // Init has to follow construction, because a virtual call made from the base constructor
        // would not reach the GetJsonDescription override. If Init throws, the unique_ptr releases
        // the manager.
        auto manager = std::make_unique<TestManager>(parameters);
        manager->Init();
        return manager;
    }

private:
    std::string mText;
};

// Host-unit values by unique id; what a reader finds missing reads as zero.
struct FakeValues {
    // Holds enum values as well as integers: both getters read this map and the setter's int and
    // enum writes go to it.
    std::map<int32_t, int32_t> mInts;
    std::map<int32_t, double> mDoubles;
    std::map<int32_t, glm::vec2> mVec2s;
    std::map<int32_t, glm::vec3> mVec3s;
    std::map<int32_t, bool> mBools;
    std::map<int32_t, std::filesystem::path> mPaths;
    std::map<int32_t, std::string> mCustoms;
    std::vector<std::string> mWrites; // "<kind> <unique id>", in order
};

// Finds without inserting, unlike operator[], so it works on const maps. The type of the fallback
// comes from the map and is not deduced from the argument, which lets callers pass 0 or {}.
template <class Map>
typename Map::mapped_type Lookup(const Map& map, int32_t id, const typename Map::mapped_type& fallback)
{
    const auto found = map.find(id);
    return found != map.end() ? found->second : fallback;
}

class FakeGetter final : public ParameterCurrentValueGetter {
public:
    // Mutable because the read functions are const.
    mutable std::vector<int32_t> mReads; // unique ids of the bool and path reads, in order

    FakeGetter(const ParametersManagerBase& manager, const FakeValues& values, const SpatialValues& spatial = {})
        : ParameterCurrentValueGetter(manager, spatial), mValues(values)
    {
    }

protected:
    int32_t DoGetInt(const ParameterDescription& d) const override { return Lookup(mValues.mInts, d.mUniqueID, 0); }
    double DoGetDouble(const ParameterDescription& d) const override { return Lookup(mValues.mDoubles, d.mUniqueID, 0.0); }
    glm::vec2 DoGetVec2(const ParameterDescription& d) const override
    {
        return Lookup(mValues.mVec2s, d.mUniqueID, glm::vec2(0.0f));
    }
    glm::vec3 DoGetVec3(const ParameterDescription& d) const override
    {
        return Lookup(mValues.mVec3s, d.mUniqueID, glm::vec3(0.0f));
    }
    bool DoGetBool(const ParameterDescription& d) const override
    {
        // Recorded before the lookup, so a read of an id without a stored value is listed too.
        mReads.push_back(d.mUniqueID);
        return Lookup(mValues.mBools, d.mUniqueID, false);
    }
    std::filesystem::path DoGetFilePath(const ParameterDescription& d) const override
    {
        mReads.push_back(d.mUniqueID);
        return Lookup(mValues.mPaths, d.mUniqueID, {});
    }
    int32_t DoGetEnumValue(const ParameterDescription& d) const override { return Lookup(mValues.mInts, d.mUniqueID, 0); }
    std::string DoGetCustomString(const ParameterDescription& d) const override
    {
        return Lookup(mValues.mCustoms, d.mUniqueID, {});
    }

private:
    const FakeValues& mValues;
};

// Answers a double read at a time with the stored value plus the time value, and counts reads.
class FakeTemporalGetter final : public ParameterTemporalValueGetter {
public:
    // Keeps a reference to the values, so a test may change them after the getter is made.
    FakeTemporalGetter(const ParametersManagerBase& manager, const FakeValues& values, const SpatialValues& spatial = {})
        : ParameterTemporalValueGetter(manager, spatial), mValues(values)
    {
    }

    // Counts the int and double reads; the other kinds do not touch it.
    mutable int mReads = 0;

protected:
    int32_t DoGetInt(const ParameterDescription& d, const ClipTime& t) const override
    {
        ++mReads;
        // Adding the time shows which time reached the read: a stored 12 read at time 5 gives 17,
        // and a missing value gives the time itself.
        return Lookup(mValues.mInts, d.mUniqueID, 0) + t.mTime;
    }
    double DoGetDouble(const ParameterDescription& d, const ClipTime& t) const override
    {
        ++mReads;
        return Lookup(mValues.mDoubles, d.mUniqueID, 0.0) + t.mTime;
    }
    glm::vec2 DoGetVec2(const ParameterDescription& d, const ClipTime&) const override
    {
        // From here on the time is ignored, so these kinds read the same at different times.
        return Lookup(mValues.mVec2s, d.mUniqueID, glm::vec2(0.0f));
    }
    glm::vec3 DoGetVec3(const ParameterDescription& d, const ClipTime&) const override
    {
        return Lookup(mValues.mVec3s, d.mUniqueID, glm::vec3(0.0f));
    }
    bool DoGetBool(const ParameterDescription& d, const ClipTime&) const override
    {
        return Lookup(mValues.mBools, d.mUniqueID, false);
    }
    std::filesystem::path DoGetFilePath(const ParameterDescription& d, const ClipTime&) const override
    {
        return Lookup(mValues.mPaths, d.mUniqueID, {});
    }
    int32_t DoGetEnumValue(const ParameterDescription& d, const ClipTime&) const override
    {
        return Lookup(mValues.mInts, d.mUniqueID, 0);
    }
    std::string DoGetCustomString(const ParameterDescription& d, const ClipTime&) const override
    {
        return Lookup(mValues.mCustoms, d.mUniqueID, {});
    }

private:
    const FakeValues& mValues;
};

// Stores what the framework's setter passes down, after its own processing, and logs it. The
// overrides are const, yet they can change the values because mValues is a reference to an object
// outside the setter.
class FakeSetter final : public ParameterValueSetter {
public:
    FakeSetter(const ParametersManagerBase& manager, FakeValues& values, const SpatialValues& spatial = {})
        : ParameterValueSetter(manager, spatial), mValues(values)
    {
    }

protected:
    void DoSetInt(const ParameterDescription& d, int32_t v) const override { Write("int", d, mValues.mInts, v); }
    void DoSetDouble(const ParameterDescription& d, double v) const override { Write("double", d, mValues.mDoubles, v); }
    void DoSetVec2(const ParameterDescription& d, const glm::vec2& v) const override { Write("vec2", d, mValues.mVec2s, v); }
    void DoSetVec3(const ParameterDescription& d, const glm::vec3& v) const override { Write("vec3", d, mValues.mVec3s, v); }
    void DoSetBool(const ParameterDescription& d, bool v) const override { Write("bool", d, mValues.mBools, v); }
    void DoSetPath(const ParameterDescription& d, const std::filesystem::path& v) const override
    {
        Write("path", d, mValues.mPaths, v);
    }
    // A reset is stored as an empty path and logged as "path", so the log does not tell it from
    // setting an empty path.
    void DoResetPath(const ParameterDescription& d) const override { Write("path", d, mValues.mPaths, {}); }
    void DoSetEnumValue(const ParameterDescription& d, int32_t v) const override { Write("enum", d, mValues.mInts, v); }
    void DoSetCustomString(const ParameterDescription& d, std::string_view type, std::string_view text) const override
    {
        // The type becomes part of the log entry, for example "custom Ramp 4", while the map
        // receives the text alone.
        Write("custom " + std::string(type), d, mValues.mCustoms, std::string(text));
    }

private:
    template <class Map>
    void Write(const std::string& kind, const ParameterDescription& d, Map& map,
               const typename Map::mapped_type& value) const
    {
        // A second write replaces the value but adds another log entry, so repeated writes stay
        // visible in mWrites.
        map[d.mUniqueID] = value;
        mValues.mWrites.push_back(kind + " " + std::to_string(d.mUniqueID));
    }

    FakeValues& mValues;
};

class FakeProperties final : public ParameterProperties {
public:
    using ParameterProperties::ParameterProperties;

    // Hidden and disabled are stored instead of visible and enabled, so an id missing from the
    // maps reads as visible and enabled.
    std::map<int32_t, bool> mHidden;
    std::map<int32_t, bool> mDisabled;
    std::map<int32_t, std::string> mLabels;
    std::vector<std::string> mCalls; // "<operation> <unique id>"

protected:
    bool DoIsVisible(const ParameterDescription& d) const override { return !Lookup(mHidden, d.mUniqueID, false); }
    void DoShow(const ParameterDescription& d, bool visible) override
    {
        // Inverted to match the map, and logged even when the state does not change.
        mHidden[d.mUniqueID] = !visible;
        mCalls.push_back("show " + std::to_string(d.mUniqueID));
    }
    bool DoIsEnabled(const ParameterDescription& d) const override { return !Lookup(mDisabled, d.mUniqueID, false); }
    void DoEnable(const ParameterDescription& d, bool enabled) override
    {
        mDisabled[d.mUniqueID] = !enabled;
        mCalls.push_back("enable " + std::to_string(d.mUniqueID));
    }
    // Until a label is set, the full name from the description serves as the label.
    std::string DoGetLabel(const ParameterDescription& d) const override { return Lookup(mLabels, d.mUniqueID, d.mFullName); }
    void DoSetLabel(const ParameterDescription& d, std::string_view label) override
    {
        mLabels[d.mUniqueID] = label;
        mCalls.push_back("label " + std::to_string(d.mUniqueID));
    }
};

} // namespace qe::test

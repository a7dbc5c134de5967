#pragma once

#include "PluginBase/MakeUnique.h"
#include "PluginBase/Parameters/ClipTime.h"
#include "PluginBase/Parameters/ParameterDescriptionGetter.h"
#include "PluginBase/Parameters/SpatialValues.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace qe {

class ParametersManagerBase;

// Reads parameter values at the time of the current host call, by description index.
// The public reads find the description, dispatch composite controls and convert spatial
// values (SpatialValues); a concrete reader implements the Do... operations in host units.
// Every read throws std::out_of_range for an index outside the description list; whatever
// the concrete reader throws passes through.
class ParameterCurrentValueGetter {
public:
    ParameterCurrentValueGetter(const ParametersManagerBase& manager, const SpatialValues& spatialValues);
    virtual ~ParameterCurrentValueGetter() = default;

    int32_t GetInt(int32_t index) const;
    double GetDouble(int32_t index) const;
    double GetRawDouble(int32_t index) const;
    float GetFloat(int32_t index) const;
    glm::vec2 GetVec2(int32_t index) const;
    glm::vec2 GetRawVec2(int32_t index) const;
    glm::vec3 GetVec3(int32_t index) const;
    glm::vec3 GetRawVec3(int32_t index) const;
    bool GetBool(int32_t index) const;
    std::filesystem::path GetFilePath(int32_t index) const;
    int32_t GetEnumValue(int32_t index) const;
    std::string GetCustomString(int32_t index) const;

    // A Point3 or Angle3D read by its mode, without spatial conversion.
    glm::vec3 GetPoint3(const ParameterDescription& description) const;
    glm::vec3 GetAngle3(const ParameterDescription& description) const;

    const ParameterDescriptionGetter& GetDescriptions() const { return mDescriptions; }
    const SpatialValues& GetSpatialValues() const { return mSpatialValues; }

    // A custom parameter as a typed value (qe::Ramp or qe::Gradient): the class's default,
    // then filled from the parameter's text form. The text reader's errors pass through.
    template <class T>
    struct CustomGetter {
        static UniquePtr<T> Get(const ParameterCurrentValueGetter& getter, int32_t index)
        {
            auto value = MakeUnique<T>();
            value->FromString(getter.GetCustomString(index));
            return value;
        }
    };

protected:
    friend class ParameterCurrentValueGetterFromTemporal;
    friend struct CompositeReads;

    virtual int32_t DoGetInt(const ParameterDescription& description) const = 0;
    virtual double DoGetDouble(const ParameterDescription& description) const = 0;
    virtual glm::vec2 DoGetVec2(const ParameterDescription& description) const = 0;
    virtual glm::vec3 DoGetVec3(const ParameterDescription& description) const = 0;
    virtual bool DoGetBool(const ParameterDescription& description) const = 0;
    virtual std::filesystem::path DoGetFilePath(const ParameterDescription& description) const = 0;
    virtual int32_t DoGetEnumValue(const ParameterDescription& description) const = 0;
    virtual std::string DoGetCustomString(const ParameterDescription& description) const = 0;

private:
    ParameterDescriptionGetter mDescriptions;
    SpatialValues mSpatialValues;
};

// The same reads at a given time.
class ParameterTemporalValueGetter {
public:
    ParameterTemporalValueGetter(const ParametersManagerBase& manager, const SpatialValues& spatialValues);
    virtual ~ParameterTemporalValueGetter() = default;

    int32_t GetInt(int32_t index, const ClipTime& time) const;
    double GetDouble(int32_t index, const ClipTime& time) const;
    double GetRawDouble(int32_t index, const ClipTime& time) const;
    float GetFloat(int32_t index, const ClipTime& time) const;
    glm::vec2 GetVec2(int32_t index, const ClipTime& time) const;
    glm::vec2 GetRawVec2(int32_t index, const ClipTime& time) const;
    glm::vec3 GetVec3(int32_t index, const ClipTime& time) const;
    glm::vec3 GetRawVec3(int32_t index, const ClipTime& time) const;
    bool GetBool(int32_t index, const ClipTime& time) const;
    std::filesystem::path GetFilePath(int32_t index, const ClipTime& time) const;
    int32_t GetEnumValue(int32_t index, const ClipTime& time) const;
    std::string GetCustomString(int32_t index, const ClipTime& time) const;

    glm::vec3 GetPoint3(const ParameterDescription& description, const ClipTime& time) const;
    glm::vec3 GetAngle3(const ParameterDescription& description, const ClipTime& time) const;

    const ParameterDescriptionGetter& GetDescriptions() const { return mDescriptions; }
    const SpatialValues& GetSpatialValues() const { return mSpatialValues; }

protected:
    friend class ParameterCurrentValueGetterFromTemporal;
    friend struct CompositeReads;

    virtual int32_t DoGetInt(const ParameterDescription& description, const ClipTime& time) const = 0;
    virtual double DoGetDouble(const ParameterDescription& description, const ClipTime& time) const = 0;
    virtual glm::vec2 DoGetVec2(const ParameterDescription& description, const ClipTime& time) const = 0;
    virtual glm::vec3 DoGetVec3(const ParameterDescription& description, const ClipTime& time) const = 0;
    virtual bool DoGetBool(const ParameterDescription& description, const ClipTime& time) const = 0;
    virtual std::filesystem::path DoGetFilePath(const ParameterDescription& description,
                                                const ClipTime& time) const = 0;
    virtual int32_t DoGetEnumValue(const ParameterDescription& description, const ClipTime& time) const = 0;
    virtual std::string DoGetCustomString(const ParameterDescription& description, const ClipTime& time) const = 0;

private:
    ParameterDescriptionGetter mDescriptions;
    SpatialValues mSpatialValues;
};

// A temporal reader presented as a current-value reader at one time, fixed when it is made.
// Its own public reads do the spatial conversion once, with its own spatial values.
class ParameterCurrentValueGetterFromTemporal final : public ParameterCurrentValueGetter {
public:
    // Borrows the temporal reader, which must outlive this object.
    ParameterCurrentValueGetterFromTemporal(const ParametersManagerBase& manager, const SpatialValues& spatialValues,
                                            const ParameterTemporalValueGetter& temporal, const ClipTime& time);
    // Owns the temporal reader.
    ParameterCurrentValueGetterFromTemporal(const ParametersManagerBase& manager, const SpatialValues& spatialValues,
                                            UniquePtr<ParameterTemporalValueGetter> temporal,
                                            const ClipTime& time);
    // The same at the time of the current host call (GetCurrentClipTime), taken once, now.
    ParameterCurrentValueGetterFromTemporal(const ParametersManagerBase& manager, const SpatialValues& spatialValues,
                                            const ParameterTemporalValueGetter& temporal)
        : ParameterCurrentValueGetterFromTemporal(manager, spatialValues, temporal, GetCurrentClipTime())
    {
    }
    ParameterCurrentValueGetterFromTemporal(const ParametersManagerBase& manager, const SpatialValues& spatialValues,
                                            UniquePtr<ParameterTemporalValueGetter> temporal)
        : ParameterCurrentValueGetterFromTemporal(manager, spatialValues, std::move(temporal), GetCurrentClipTime())
    {
    }

    const ClipTime& GetTime() const { return mTime; }

protected:
    int32_t DoGetInt(const ParameterDescription& description) const override;
    double DoGetDouble(const ParameterDescription& description) const override;
    glm::vec2 DoGetVec2(const ParameterDescription& description) const override;
    glm::vec3 DoGetVec3(const ParameterDescription& description) const override;
    bool DoGetBool(const ParameterDescription& description) const override;
    std::filesystem::path DoGetFilePath(const ParameterDescription& description) const override;
    int32_t DoGetEnumValue(const ParameterDescription& description) const override;
    std::string DoGetCustomString(const ParameterDescription& description) const override;

private:
    UniquePtr<ParameterTemporalValueGetter> mOwnedTemporal; // empty when borrowed
    const ParameterTemporalValueGetter* mTemporal;
    ClipTime mTime;
};

} // namespace qe

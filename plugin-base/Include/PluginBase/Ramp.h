#pragma once

#include "PluginBase/Parameters/Custom/CustomBase.h"

#include <cstdint>
#include <map>
#include <vector>

namespace qe {

// The custom value "Ramp": a curve y(x) over [0, 1] given by keys (position -> value) and an
// interpolation kind, with results clamped to [0, 1].
class Ramp final : public CustomBase {
public:
    // 0 offers every interpolation kind (initially cosine ease), 1 linear and hold only.
    enum class RampType : int32_t { Any = 0, LinearOrHold = 1 };
    // How values between two keys are formed.
    enum Interpolation : int32_t { kCosine = 0, kLinear = 1, kHold = 2, kBezier = 3 };

    // Keys {0 -> first, 1 -> last}; the interpolation is the type for types 0 and 1, else cosine.
    explicit Ramp(RampType type = RampType::Any, float first = 1.0f, float last = 1.0f);

    float GetValueAt(float x) const;
    // count positions in [0, 1] whose density follows the area under the curve.
    std::vector<float> Distribute(int32_t count) const;
    // n values of the curve at evenly spread positions (SamplePosition).
    void GetSamples(float* destination, int32_t n) const;

    bool operator==(const Ramp& other) const;

    // The binary form (little-endian): int32 type, int32 interpolation, int32 n, then n pairs
    // of float32 position and value. Returns its size; writes it when destination is not null.
    int64_t ToBin(void* destination) const;
    // Throws qe::Exception 512 "Failed to deserialize a ramp" for a size too small for its
    // fields or a position or value that is not finite; the value is then unchanged.
    void FromBin(int64_t size, const void* data);

    // Replaces the receiver with the blend of a (t = 0) and b (t = 1); an empty side counts as
    // the constant 1.
    static void Interpolate(double t, const Ramp& a, const Ramp& b, Ramp& result);

    std::string GetType() const override { return "Ramp"; }
    UniquePtr<CustomBase> Clone() const override;
    UniquePtr<CustomBase> Interpolate(const CustomBase& other, double t) const override;
    bool IsEqual(const CustomBase& other) const override;
    // {"interpolation":i,"keys":[[x,y],...],"type":t}
    std::string ToString() const override;
    // Throws the JSON library's errors for text that does not have that form, and
    // qe::Exception 512 for a position or value that is not a finite 32-bit float.
    void FromString(std::string_view text) override;

    RampType GetRampType() const { return mType; }
    int32_t GetInterpolation() const { return mInterpolation; }
    void SetInterpolation(int32_t interpolation) { mInterpolation = interpolation; }
    const std::map<float, float>& GetKeys() const { return mKeys; }
    std::map<float, float>& GetKeys() { return mKeys; }

private:
    RampType mType;
    int32_t mInterpolation;
    std::map<float, float> mKeys;
};

// The Bezier segment between two keys, shaped by their neighbours (points are (x, y)).
class BezierCurve {
public:
    struct Point {
        float x;
        float y;
    };

    // p1 and p2 are the segment's ends, p0 and p3 their outer neighbours (or the ends themselves).
    BezierCurve(Point p0, Point p1, Point p2, Point p3);

    // The curve's y at x, found by bisection with a tolerance of 0.001 in x.
    float Get(float x) const;

    const Point& GetControlPoint1() const { return mC1; }
    const Point& GetControlPoint2() const { return mC2; }

private:
    Point At(float s) const;

    Point mP1;
    Point mC1;
    Point mC2;
    Point mP2;
};

} // namespace qe

/*
 * Evaluates a curve held as a sorted map from position to value plus an interpolation code, and
 * compares, blends and stores such curves. GetValueAt finds the keys on both sides of a position
 * and, for the Bezier code, builds a BezierCurve from them and their outer neighbours. Distribute
 * works the other way round and turns shares of the area under the curve into positions. The
 * binary form is a small header with raw float pairs, while text goes through ramptext first and
 * through the JSON library if that declines it. Both readers fill a temporary, so a read that
 * throws leaves the ramp unchanged.
 */
#include "PluginBase/Ramp.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Misc/JsonMember.h"
#include "RampText.h"

#include <BoundedJson/BoundedJson.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

namespace qe {
namespace {

using nlohmann::json;

static_assert(std::endian::native == std::endian::little, "the binary form is written as it lies in memory");

constexpr float kPi = 3.1415927f;
// Bounds areas in Distribute, and also the difference of two key values below which a segment
// there counts as flat.
constexpr double kAreaEpsilon = 0.00001;
// Three 32-bit integers: type, interpolation and key count. With 8 bytes a key, a ramp of two keys
// takes 12 + 2 * 8 = 28 bytes.
constexpr size_t kHeaderSize = 12;
constexpr size_t kPairSize = 8;

[[noreturn]] void ThrowDeserializeFailure()
{
    QE_THROW(kErrInternalStructDamaged, "Failed to deserialize a ramp");
}

// Reads the fields of the binary form one after the other, each checked against the size.
class BinaryReader {
public:
    BinaryReader(int64_t size, const void* data) : mSize(size), mData(static_cast<const unsigned char*>(data)) {}

    template <class T>
    T Read()
    {
        // A negative size is refused before the cast would make it huge. The subtraction cannot
        // wrap, because mOffset only moves after this check has passed: with size 14 and offset
        // 12, 2 bytes remain and a 4-byte read throws.
        if (mSize < 0 || static_cast<uint64_t>(mSize) - mOffset < sizeof(T))
            ThrowDeserializeFailure();
        T value;
        // Copied bytewise, as the data need not be aligned for T.
        std::memcpy(&value, mData + mOffset, sizeof(T));
        mOffset += sizeof(T);
        return value;
    }

private:
    int64_t mSize;
    const unsigned char* mData;
    uint64_t mOffset = 0;
};

float FiniteFloat(const json& number)
{
    const auto value = number.get<float>();
    // Tested after the conversion, since a number that is finite as a double can be too large for
    // a float.
    if (!std::isfinite(value))
        QE_THROW(kErrInternalStructDamaged, "Failed to read a ramp: {} is not a finite number", number.dump());
    return value;
}

// Any text the written form does not cover, read as the JSON library reads it, with its errors. A
// text of many keys may find memory short: the parsed text is taken apart without allocating.
ramptext::Fields ReadWithLibrary(std::string_view text)
{
    const boundedjson::Document document(text);
    const json& value = document.Root();
    ramptext::Fields fields;
    fields.type = GetJsonInteger<int32_t>(value.at("type"));
    fields.interpolation = GetJsonInteger<int32_t>(value.at("interpolation"));
    // Elements after the second are ignored, a missing one makes at() throw, and emplace keeps the
    // first of equal positions.
    for (const auto& key : JsonArrayAt(value, "keys"))
        fields.keys.emplace(FiniteFloat(key.at(0)), FiniteFloat(key.at(1)));
    return fields;
}

// A stretch of the curve for Distribute; it starts where the previous stretch ends, so only the
// end is kept.
struct Area {
    double mArea;
    BezierCurve::Point mEnd;
};

} // namespace

Ramp::Ramp(RampType type, float first, float last)
    : mType(type), mInterpolation(type == RampType::Any || type == RampType::LinearOrHold ? static_cast<int32_t>(type) : 0),
      mKeys{{0.0f, first}, {1.0f, last}}
{
}

float Ramp::GetValueAt(float x) const
{
    if (mKeys.empty())
        return 1.0f;
    // Finds the first key strictly beyond x, so an x exactly on a key makes that key the left one
    // with t = 0, and the division below never meets equal positions. Linear between (0, 0.2) and
    // (1, 0.8), x = 0.25 gives 0.2 + 0.6 * 0.25 = 0.35.
    const auto b = mKeys.upper_bound(x);
    float value;
    if (b == mKeys.end()) {
        value = std::prev(b)->second;
    } else if (b == mKeys.begin()) {
        value = b->second;
    } else {
        const auto a = std::prev(b);
        const float t = (x - a->first) / (b->first - a->first);
        switch (mInterpolation) {
        case kCosine:
            // The weight eases from 0 to 1 and is flat at both keys: t = 0.25 gives about 0.146, t
            // = 0.5 gives 0.5.
            value = (std::cos(kPi * t) * -0.5f + 0.5f) * (b->second - a->second) + a->second;
            break;
        case kLinear:
            value = a->second + (b->second - a->second) * t;
            break;
        case kHold:
            value = a->second;
            break;
        case kBezier: {
            // At either end of the ramp the end key stands in for its missing neighbour.
            const auto before = a == mKeys.begin() ? a : std::prev(a);
            const auto after = std::next(b) == mKeys.end() ? b : std::next(b);
            value = BezierCurve({before->first, before->second}, {a->first, a->second}, {b->first, b->second},
                                {after->first, after->second})
                        .Get(x);
            break;
        }
        default:
            return 1.0f;
        }
    }
    // fmin and fmax take a value that is not a number (keys so far apart that the arithmetic
    // overflows, as a received value may hold) for a missing one, so the result stays in [0, 1].
    return std::fmax(std::fmin(value, 1.0f), 0.0f);
}

void Ramp::GetSamples(float* destination, int32_t n) const
{
    for (int32_t i = 0; i < n; ++i)
        destination[i] = GetValueAt(SamplePosition(i, n));
}

// Inverts the running area: each sample's share of the total is a target, and the result is the x
// at which the area from 0 reaches it. With keys (0, 1) and (1, 1) the total is 1, so a share of
// 0.5 lands at 0.5.
std::vector<float> Ramp::Distribute(int32_t count) const
{
    std::vector<float> positions;
    if (count < 1)
        return positions;
    positions.reserve(static_cast<size_t>(count));
    const std::vector<std::pair<float, float>> keys(mKeys.begin(), mKeys.end());

    // The areas under the curve from 0 to the first key, between neighbours (cosine and Bezier
    // segments count as straight lines), and from the last key to 1.
    std::vector<Area> areas;
    if (keys.empty()) {
        areas.push_back({1.0, {1.0f, 1.0f}});
    } else {
        areas.push_back({double(keys[0].first) * keys[0].second, {keys[0].first, keys[0].second}});
        for (size_t i = 0; i + 1 < keys.size(); ++i) {
            const double width = double(keys[i + 1].first) - keys[i].first;
            const double area = mInterpolation == kHold ? width * keys[i].second
                                                        : width * (double(keys[i].second) + keys[i + 1].second) * 0.5;
            areas.push_back({area, {keys[i + 1].first, keys[i + 1].second}});
        }
        areas.push_back({(1.0 - keys.back().first) * keys.back().second, {1.0f, keys.back().second}});
    }
    double total = 0.0;
    for (const auto& area : areas)
        total += area.mArea;
    // Without a usable area the samples keep their plain positions. This return also guarantees
    // that keys[0] exists below.
    if (keys.size() < 2 || total <= kAreaEpsilon) {
        for (int32_t i = 0; i < count; ++i)
            positions.push_back(SamplePosition(i, count));
        return positions;
    }

    size_t trailingZeros = 0;
    // Keys (0, 1), (0.5, 0), (1, 0) give the areas 0, 0.25, 0, 0: two trailing zeros, nonZeroEnd 2
    // and zeroStart 0.5, so a target at the full area lands where the curve reaches zero and not
    // at 1.
    while (trailingZeros < areas.size() && areas[areas.size() - 1 - trailingZeros].mArea < kAreaEpsilon)
        ++trailingZeros;
    const size_t nonZeroEnd = areas.size() - trailingZeros;
    // Where the trailing zero region starts: the z-th key from the end, or 1 without such a region;
    // 0 where every area is below the bound (each small, and together above it), the first one too,
    // which starts at 0 and ends at the first key.
    const float zeroStart = trailingZeros == 0            ? 1.0f
                            : trailingZeros > keys.size() ? 0.0f
                                                          : keys[keys.size() - trailingZeros].first;

    size_t current = 0;
    double consumed = 0.0;
    BezierCurve::Point start{0.0f, keys[0].second};
    for (int32_t i = 0; i < count; ++i) {
        // The area still to cover after the stretches already passed; current, consumed and start
        // carry over between samples.
        double m = double(SamplePosition(i, count)) * total - consumed;
        while (current < nonZeroEnd && areas[current].mArea - m <= kAreaEpsilon) {
            m -= areas[current].mArea;
            consumed += areas[current].mArea;
            start = areas[current].mEnd;
            ++current;
        }
        if (current >= nonZeroEnd) {
            positions.push_back(zeroStart);
            continue;
        }
        const double h = start.x;
        const double g = start.y;
        const double u = areas[current].mEnd.x;
        const double e = areas[current].mEnd.y;
        // The outer stretches hold the end key's value, and nearly equal heights would make the
        // sloped formula divide by almost zero.
        const bool rectangle = current == 0 || current + 1 == areas.size() || mInterpolation == kHold ||
                               std::abs(e - g) <= kAreaEpsilon;
        m /= (u - h);
        double s;
        if (rectangle) {
            s = m / g;
        } else {
            // Solves g * s + (e - g) * s * s / 2 = m for s, the fraction of the stretch. With g =
            // 0, e = 1 and m = 0.125, d is 1 and s is 0.5.
            double d = 4.0 * g * g + 8.0 * (e - g) * m;
            // On a falling segment rounding can push d just below zero, where sqrt would give no
            // number.
            if (d < 0.000001)
                d = 0.0;
            s = (std::sqrt(d) * 0.5 - g) / (e - g);
        }
        positions.push_back(static_cast<float>(std::clamp(s * (u - h) + h, h, u)));
    }
    return positions;
}

// Positions must match exactly, since they are looked up by key, while values may differ by
// 0.00001.
bool Ramp::operator==(const Ramp& other) const
{
    if (mKeys.size() != other.mKeys.size() || mType != other.mType || mInterpolation != other.mInterpolation)
        return false;
    return std::all_of(mKeys.begin(), mKeys.end(), [&other](const auto& key) {
        const auto found = other.mKeys.find(key.first);
        return found != other.mKeys.end() && std::abs(found->second - key.second) <= 0.00001f;
    });
}

// A null destination only asks for the size; otherwise the buffer must have room for that many
// bytes.
int64_t Ramp::ToBin(void* destination) const
{
    const size_t size = kHeaderSize + kPairSize * mKeys.size();
    if (destination) {
        auto* bytes = static_cast<unsigned char*>(destination);
        const int32_t header[3] = {static_cast<int32_t>(mType), mInterpolation, static_cast<int32_t>(mKeys.size())};
        std::memcpy(bytes, header, sizeof(header));
        bytes += sizeof(header);
        for (const auto& [position, value] : mKeys) {
            std::memcpy(bytes, &position, sizeof(float));
            std::memcpy(bytes + sizeof(float), &value, sizeof(float));
            bytes += kPairSize;
        }
    }
    return static_cast<int64_t>(size);
}

void Ramp::FromBin(int64_t size, const void* data)
{
    // Decoded into a new value first: a failed read leaves this one as it was.
    BinaryReader reader(size, data);
    Ramp decoded(static_cast<RampType>(reader.Read<int32_t>()));
    decoded.mInterpolation = reader.Read<int32_t>();
    // The constructor puts in two default keys, which must not mix with those read.
    decoded.mKeys.clear();
    const auto count = reader.Read<int32_t>();
    for (int32_t i = 0; i < count; ++i) {
        // Read in separate statements to fix the order, which function arguments would not. A
        // count larger than the data holds ends in the reader's throw.
        const auto position = reader.Read<float>();
        const auto value = reader.Read<float>();
        if (!std::isfinite(position) || !std::isfinite(value))
            ThrowDeserializeFailure();
        // The last of equal positions wins here, unlike in the text form.
        decoded.mKeys.insert_or_assign(position, value);
    }
    *this = std::move(decoded);
}

void Ramp::Interpolate(double t, const Ramp& a, const Ramp& b, Ramp& result)
{
    const auto tf = static_cast<float>(t);
    std::map<float, float> keys;
    if (a.mKeys.empty()) {
        for (const auto& [position, value] : b.mKeys)
            keys.insert_or_assign(position, value * tf + (1.0f - tf));
    } else if (b.mKeys.empty()) {
        for (const auto& [position, value] : a.mKeys)
            keys.insert_or_assign(position, value * (1.0f - tf) + tf);
    } else {
        // Keys pair by order; the longer side's remaining keys pair with the other's last key.
        auto left = a.mKeys.begin();
        auto right = b.mKeys.begin();
        while (left != a.mKeys.end() || right != b.mKeys.end()) {
            const auto& l = left != a.mKeys.end() ? *left : *std::prev(a.mKeys.end());
            const auto& r = right != b.mKeys.end() ? *right : *std::prev(b.mKeys.end());
            // Blended positions can coincide, and then the later pair replaces the earlier: at t =
            // 1 the surplus keys of a all land on b's last key.
            keys.insert_or_assign(l.first * (1.0f - tf) + r.first * tf, l.second * (1.0f - tf) + r.second * tf);
            if (left != a.mKeys.end())
                ++left;
            if (right != b.mKeys.end())
                ++right;
        }
    }
    result.mType = a.mType;
    result.mInterpolation = a.mInterpolation;
    result.mKeys = std::move(keys);
}

UniquePtr<CustomBase> Ramp::Clone() const
{
    return MakeUnique<Ramp>(*this);
}

UniquePtr<CustomBase> Ramp::Interpolate(const CustomBase& other, double t) const
{
    auto result = MakeUnique<Ramp>();
    // The reference cast throws std::bad_cast if the other object is not a Ramp.
    Interpolate(t, *this, dynamic_cast<const Ramp&>(other), *result);
    return result;
}

bool Ramp::IsEqual(const CustomBase& other) const
{
    return *this == dynamic_cast<const Ramp&>(other);
}

std::string Ramp::ToString() const
{
    return ramptext::Write(static_cast<int32_t>(mType), mInterpolation, mKeys);
}

void Ramp::FromString(std::string_view text)
{
    ramptext::Fields fields;
    if (!ramptext::ReadAsWritten(text, fields))
        fields = ReadWithLibrary(text);
    mType = static_cast<RampType>(fields.type);
    mInterpolation = fields.interpolation;
    mKeys = std::move(fields.keys);
}

// Sets each inner control point along the line between the neighbours on either side, scaled by
// this segment's share of the adjoining lengths. Equal lengths give 0.3 / 2 = 0.15; an end key
// doubled as its own neighbour gives 0.3.
BezierCurve::BezierCurve(Point p0, Point p1, Point p2, Point p3) : mP1(p1), mP2(p2)
{
    const auto distance = [](Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); };
    const float d01 = distance(p0, p1);
    const float d12 = distance(p1, p2);
    const float d23 = distance(p2, p3);
    const float f1 = 0.3f * d12 / (d01 + d12);
    const float f2 = 0.3f * d12 / (d12 + d23);
    mC1 = {p1.x + f1 * (p2.x - p0.x), p1.y + f1 * (p2.y - p0.y)};
    mC2 = {p2.x - f2 * (p3.x - p1.x), p2.y - f2 * (p3.y - p1.y)};
}

BezierCurve::Point BezierCurve::At(float s) const
{
    const float r = 1.0f - s;
    const float w0 = r * r * r;
    const float w1 = 3.0f * r * r * s;
    const float w2 = 3.0f * r * s * s;
    const float w3 = s * s * s;
    return {w0 * mP1.x + w1 * mC1.x + w2 * mC2.x + w3 * mP2.x, w0 * mP1.y + w1 * mC1.y + w2 * mC2.y + w3 * mP2.y};
}

// The curve runs on a parameter, not on x, so this halves the parameter range until x is met
// within the tolerance. It relies on x growing with the parameter.
float BezierCurve::Get(float x) const
{
    constexpr float kTolerance = 0.001f;
    constexpr int kMaxMidpoints = 5;
    const Point first = At(0.0f);
    if (x <= first.x + kTolerance)
        return first.y;
    float lo = 0.0f;
    float hi = 1.0f;
    float loX = first.x;
    float hiX = At(1.0f).x;
    for (int evaluated = 0;; ++evaluated) {
        if (x >= hiX - kTolerance)
            return At(hi).y;
        // After five halvings the range is 1/32 wide and a straight line picks the parameter. The
        // earlier checks keep x more than the tolerance from both ends, so the divisor is above
        // zero.
        if (evaluated == kMaxMidpoints)
            return At(lo + (hi - lo) * (x - loX) / (hiX - loX)).y;
        const float m = (lo + hi) * 0.5f;
        const float xm = At(m).x;
        if (xm > x) {
            if (x >= xm - kTolerance)
                return At(m).y;
            hi = m;
            hiX = xm;
        } else {
            if (xm + kTolerance >= x)
                return At(m).y;
            lo = m;
            loX = xm;
        }
    }
}

} // namespace qe

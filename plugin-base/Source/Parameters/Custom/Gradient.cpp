#include "PluginBase/Parameters/Custom/Gradient.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Misc/JsonMember.h"

#include <BoundedJson/BoundedJson.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qe {
namespace {

using nlohmann::json;

constexpr float kPi = 3.1415927f;
constexpr float kColorTolerance = 0.00001f;

float FiniteFloat(const json& number)
{
    const auto value = number.get<float>();
    if (!std::isfinite(value))
        QE_THROW(kErrInternalStructDamaged, "Failed to read a gradient: {} is not a finite number", number.dump());
    return value;
}

bool SameColor(const glm::vec3& a, const glm::vec3& b)
{
    return std::abs(a.r - b.r) <= kColorTolerance && std::abs(a.g - b.g) <= kColorTolerance &&
           std::abs(a.b - b.b) <= kColorTolerance;
}

} // namespace

Gradient::Gradient(int32_t keyType, const glm::vec3& first, const glm::vec3& last)
    : mKeys{{0.0f, {keyType, first}}, {1.0f, {keyType, last}}}
{
}

glm::vec3 Gradient::GetValueAt(float x, int32_t* keyType) const
{
    const auto report = [keyType](int32_t type) {
        if (keyType)
            *keyType = type;
    };
    if (mKeys.empty()) {
        report(kSmooth);
        return glm::vec3(0.0f);
    }
    const auto b = mKeys.upper_bound(x);
    if (b == mKeys.begin() || b == mKeys.end()) {
        const auto& key = b == mKeys.begin() ? b->second : std::prev(b)->second;
        report(key.mType);
        return key.mColor;
    }
    const auto a = std::prev(b);
    if (a->second.mType == kHold) {
        report(kHold);
        return a->second.mColor;
    }
    float t = (x - a->first) / (b->first - a->first);
    if (a->second.mType == kSmooth)
        t = 0.3f * t + ((std::cos(kPi * t) * -0.5f + 0.5f) * 0.7f);
    return a->second.mColor * (1.0f - t) + b->second.mColor * t;
}

void Gradient::GetSamples(glm::vec4* destination, int32_t n) const
{
    for (int32_t i = 0; i < n; ++i)
        destination[i] = glm::vec4(GetValueAt(SamplePosition(i, n)), 1.0f);
}

bool Gradient::operator==(const Gradient& other) const
{
    // Key types count: a change of blend alone must reach the host as a change.
    if (mKeys.size() != other.mKeys.size())
        return false;
    return std::all_of(mKeys.begin(), mKeys.end(), [&other](const auto& key) {
        const auto found = other.mKeys.find(key.first);
        return found != other.mKeys.end() && found->second.mType == key.second.mType &&
               SameColor(found->second.mColor, key.second.mColor);
    });
}

int64_t Gradient::ToBin(void* destination) const
{
    const std::string text = ToString();
    if (destination)
        std::copy(text.begin(), text.end(), static_cast<char*>(destination));
    return static_cast<int64_t>(text.size());
}

void Gradient::FromBin(int64_t size, const void* data)
{
    FromString(std::string_view(static_cast<const char*>(data), static_cast<size_t>(std::max<int64_t>(size, 0))));
}

void Gradient::Interpolate(double t, const Gradient& a, const Gradient& b, Gradient& result)
{
    auto blended = a.Interpolate(b, t);
    result.mKeys = std::move(static_cast<Gradient&>(*blended).mKeys);
    result.mInteractInfo.clear();
}

UniquePtr<CustomBase> Gradient::Interpolate(const CustomBase& other, double t) const
{
    const auto& b = dynamic_cast<const Gradient&>(other);
    const auto tf = static_cast<float>(t);
    auto result = MakeUnique<Gradient>();
    auto& keys = result->mKeys;
    keys.clear();
    if (mKeys.empty()) {
        for (const auto& [position, key] : b.mKeys)
            keys.insert_or_assign(position, Key{kSmooth, key.mColor * tf});
    } else if (b.mKeys.empty()) {
        for (const auto& [position, key] : mKeys)
            keys.insert_or_assign(position, Key{key.mType, key.mColor * (1.0f - tf)});
    } else {
        // Keys pair by order; the longer side's remaining keys pair with the other's last key.
        // The type is always the one of this gradient's key of the pair.
        auto left = mKeys.begin();
        auto right = b.mKeys.begin();
        while (left != mKeys.end() || right != b.mKeys.end()) {
            const auto& l = left != mKeys.end() ? *left : *std::prev(mKeys.end());
            const auto& r = right != b.mKeys.end() ? *right : *std::prev(b.mKeys.end());
            keys.insert_or_assign(l.first * (1.0f - tf) + r.first * tf,
                                  Key{l.second.mType, l.second.mColor * (1.0f - tf) + r.second.mColor * tf});
            if (left != mKeys.end())
                ++left;
            if (right != b.mKeys.end())
                ++right;
        }
    }
    return result;
}

bool Gradient::IsEqual(const CustomBase& other) const
{
    return *this == dynamic_cast<const Gradient&>(other);
}

UniquePtr<CustomBase> Gradient::Clone() const
{
    return MakeUnique<Gradient>(*this);
}

std::string Gradient::ToString() const
{
    // A gradient of many keys, or a large editor state, may find memory short while its text is
    // made: the value is taken apart without allocating, and each part is made in its place, so
    // that no part made is destroyed as the library destroys it.
    boundedjson::Document value = boundedjson::Document::Holding(json::object());
    json& keys = value.Root()["keys"] = json::array();
    for (const auto& [position, key] : mKeys) {
        json& pair = keys.emplace_back(json::value_t::array);
        pair.push_back(position);
        json& properties = pair.emplace_back(json::value_t::object);
        json& color = properties["color"] = json::array();
        for (const float channel : {key.mColor.r, key.mColor.g, key.mColor.b})
            color.push_back(channel);
        properties["type"] = key.mType;
    }
    if (!mInteractInfo.empty()) {
        json& state = value.Root()["interactInfo"];
        state = boundedjson::Parse(mInteractInfo);
    }
    return value.Root().dump();
}

void Gradient::FromString(std::string_view text)
{
    // A text of many keys may find memory short: the parsed text is taken apart without allocating.
    const boundedjson::Document document(text);
    const json& value = document.Root();
    Gradient decoded;
    decoded.mKeys.clear();
    // The editor's state is kept as its compact text, whatever its kind, unless it nests too deep
    // to be written out again: writing walks its nesting by recursion.
    if (value.is_object() && value.contains("interactInfo") &&
        !JsonNestsDeeperThan(value.at("interactInfo"), kDeepestKeptJsonNesting))
        decoded.mInteractInfo = value.at("interactInfo").dump();
    const json& keys = JsonArrayAt(value, "keys");
    for (const auto& pair : keys) {
        const json& key = pair.at(1);
        const json& color = key.at("color");
        const int32_t type = GetJsonInteger<int32_t>(key.at("type"));
        decoded.mKeys.emplace(FiniteFloat(pair.at(0)),
                              Key{type, {FiniteFloat(color.at(0)), FiniteFloat(color.at(1)), FiniteFloat(color.at(2))}});
    }
    *this = std::move(decoded);
}

int32_t Gradient::GetActivePointIndex(const Gradient& gradient)
{
    if (gradient.mInteractInfo.empty())
        return -1;
    // The state comes from projects: anything but an integer counts as no active key.
    const boundedjson::Document state(gradient.mInteractInfo, {.exceptions = false});
    return state.Root().is_number_integer() ? state.Root().get<int32_t>() : -1;
}

void Gradient::SetActivePointIndex(Gradient& gradient, int32_t index)
{
    gradient.mInteractInfo = index == -1 ? std::string() : json(index).dump();
}

} // namespace qe

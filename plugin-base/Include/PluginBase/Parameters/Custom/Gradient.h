#pragma once

#include "PluginBase/Parameters/Custom/CustomBase.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace qe {

// The custom value "Gradient": colour keys over [0, 1], each saying how it blends to the next,
// and the editor's state (a JSON text, the active key's index) kept inside the value.
class Gradient final : public CustomBase {
public:
    // How the colour runs from a key to the next: linear, smooth (0.3 t + 0.7 cosine ease) or
    // hold; other values blend linearly.
    enum KeyType : int32_t { kLinear = 0, kSmooth = 1, kHold = 2 };

    struct Key {
        int32_t mType = kSmooth;
        glm::vec3 mColor{1.0f};
    };

    // Keys {0 -> first, 1 -> last}, both of the given type; no editor state.
    explicit Gradient(int32_t keyType = kSmooth, const glm::vec3& first = glm::vec3(1.0f),
                      const glm::vec3& last = glm::vec3(1.0f));

    // The colour at x (black without keys). When the colour comes from a single key, its type is
    // written through keyType (1 without keys).
    glm::vec3 GetValueAt(float x, int32_t* keyType = nullptr) const;
    // n colours at evenly spread positions (SamplePosition), alpha 1.
    void GetSamples(glm::vec4* destination, int32_t n) const;

    // Keys at the same positions with the same types and colours within 0.00001; the editor
    // state is not compared.
    bool operator==(const Gradient& other) const;

    // The binary form is the UTF-8 text form without a terminator.
    int64_t ToBin(void* destination) const;
    void FromBin(int64_t size, const void* data);

    // Replaces the receiver's keys with the blend of a and b and empties its editor state.
    static void Interpolate(double t, const Gradient& a, const Gradient& b, Gradient& result);

    // The editor's active key: -1 when the state is empty or not an integer.
    static int32_t GetActivePointIndex(const Gradient& gradient);
    // -1 empties the state.
    static void SetActivePointIndex(Gradient& gradient, int32_t index);

    std::string GetType() const override { return "Gradient"; }
    UniquePtr<CustomBase> Clone() const override;
    UniquePtr<CustomBase> Interpolate(const CustomBase& other, double t) const override;
    bool IsEqual(const CustomBase& other) const override;
    // {"interactInfo":state,"keys":[[x,{"color":[r,g,b],"type":t}],...]}, the state only when
    // there is one.
    std::string ToString() const override;
    // The editor state is taken as written unless it nests deeper than kDeepestKeptJsonNesting
    // (JsonMember.h): then there is none. Throws the JSON library's errors for text that does not
    // have that form, and qe::Exception 512 for a position or colour that is not a finite 32-bit
    // float; the value is then unchanged.
    void FromString(std::string_view text) override;

    const std::map<float, Key>& GetKeys() const { return mKeys; }
    std::map<float, Key>& GetKeys() { return mKeys; }
    const std::string& GetInteractInfo() const { return mInteractInfo; }

private:
    std::map<float, Key> mKeys;
    std::string mInteractInfo;
};

} // namespace qe

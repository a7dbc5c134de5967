// libFuzzer target: the custom values Ramp and Gradient read from what a project or the clipboard
// holds, in their binary form (the flat form a saved project keeps) and their text form. The first
// byte says which value and which form; the rest is read. A refusal must be a qe::Exception or the
// JSON library's error (a std::bad_alloc where the input's shortage of memory was met), and leave
// the value as it was; a value read must come back the same from both of its forms (and be read
// without a shortage as under it), and a ramp's samples must lie in [0, 1]. A ramp's text, which it
// reads in the form it writes without the JSON library's value, must read as the library reads it.
#include "FuzzSupport.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Parameters/Custom/Gradient.h"
#include "PluginBase/Ramp.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

using brimlow::fuzz::Require;

// The first byte of an input: which value, in which form.
constexpr char kRamp = 0;
constexpr char kGradient = 1;
constexpr char kText = 2;

// Reads the bytes into a new value as `read` does: the refusal's text of the reader's own kind, or
// nothing when it reads.
template <class Value, class Read>
std::optional<std::string> Refusal(Read read)
{
    Value value;
    try {
        read(value);
    } catch (const qe::Exception& error) {
        return error.what();
    } catch (const nlohmann::json::exception& error) {
        return error.what();
    }
    return std::nullopt;
}

// Reads the bytes into `value` as `read` does, under the input's shortage; false for a refusal of
// the reader's own kind, or a shortage where it was met.
template <class Value, class Read>
bool Accepts(Value& value, Read read)
{
    const Value before = value;
    const auto again = [&read] { return Refusal<Value>(read); };
    try {
        const brimlow::fuzz::ReaderCall call;
        read(value);
        return true;
    } catch (const std::bad_alloc&) {
        brimlow::fuzz::RequireShortage();
    } catch (const qe::Exception& error) {
        brimlow::fuzz::RequireOwnRefusal(error.what(), again);
    } catch (const nlohmann::json::exception& error) {
        brimlow::fuzz::RequireOwnRefusal(error.what(), again);
    }
    Require(value == before, "a refused value changed the one it was read into");
    return false;
}

// A value read under a shortage of memory reads the same without one.
template <class Value, class Read>
void CheckReadAsWithoutShortage(const Value& value, Read read)
{
    if (!brimlow::fuzz::ShortageMet())
        return;
    Value again;
    read(again);
    Require(again == value, "a value read under a shortage of memory reads otherwise without it");
}

template <class Value>
std::vector<char> Binary(const Value& value)
{
    std::vector<char> bytes(static_cast<size_t>(value.ToBin(nullptr)));
    Require(value.ToBin(bytes.data()) == static_cast<int64_t>(bytes.size()), "the binary form changed its size");
    return bytes;
}

// A value read comes back the same from its binary form and from its text.
template <class Value>
void CheckForms(const Value& value)
{
    const std::vector<char> bytes = Binary(value);
    Value fromBinary;
    fromBinary.FromBin(static_cast<int64_t>(bytes.size()), bytes.data());
    Require(fromBinary == value, "the binary form does not read back as the value");
    Value fromText;
    fromText.FromString(value.ToString());
    Require(fromText == value && fromText.ToString() == value.ToString(), "the text form does not read back");
}

void CheckRamp(const qe::Ramp& ramp)
{
    CheckForms(ramp);
    float samples[17];
    ramp.GetSamples(samples, 17);
    for (const float sample : samples)
        Require(sample >= 0.0f && sample <= 1.0f, "a ramp's sample lies outside [0, 1]");
    qe::Ramp blend;
    qe::Ramp::Interpolate(0.5, qe::Ramp(), ramp, blend);
    static_cast<void>(ramp.Distribute(16));
}

void CheckGradient(const qe::Gradient& gradient)
{
    CheckForms(gradient);
    qe::Gradient fromText;
    fromText.FromString(gradient.ToString());
    Require(fromText.GetInteractInfo() == gradient.GetInteractInfo(), "the editor's state does not read back");
    glm::vec4 samples[9];
    gradient.GetSamples(samples, 9);
    qe::Gradient blend;
    qe::Gradient::Interpolate(0.5, qe::Gradient(), gradient, blend);
    static_cast<void>(qe::Gradient::GetActivePointIndex(gradient));
}

// A ramp's text is read as the JSON library reads it, which it leaves to the library when a blank
// stands in front: to the same value (`read`), or refused by both (`read` null).
void CheckReadAsTheLibraryReads(std::string_view text, const qe::Ramp* read)
{
    qe::Ramp library;
    const bool refused =
        Refusal<qe::Ramp>([&](qe::Ramp&) { library.FromString(" " + std::string(text)); }).has_value();
    Require(refused == (read == nullptr), "a ramp's text is accepted or refused otherwise than the JSON library does");
    if (read != nullptr)
        Require(Binary(library) == Binary(*read), "a ramp's text reads otherwise than the JSON library reads it");
}

void WriteSeeds()
{
    qe::Ramp ramp(qe::Ramp::RampType::Any, 0.25f, 0.75f);
    ramp.GetKeys().emplace(0.5f, 1.0f);
    ramp.SetInterpolation(qe::Ramp::kBezier);
    qe::Gradient gradient(qe::Gradient::kLinear, glm::vec3(0.0f), glm::vec3(1.0f, 0.5f, 0.25f));
    gradient.GetKeys().emplace(0.5f, qe::Gradient::Key{qe::Gradient::kHold, glm::vec3(0.2f)});
    qe::Gradient::SetActivePointIndex(gradient, 1);
    // The first byte says what follows (Kind).
    const auto seed = [](const std::string& name, char kind, const auto& value, bool text) {
        const std::vector<char> binary = Binary(value);
        brimlow::fuzz::WriteSeed(name, kind + (text ? value.ToString() : std::string(binary.begin(), binary.end())));
    };
    seed("ramp.bin", kRamp, ramp, false);
    seed("ramp.txt", kRamp | kText, ramp, true);
    seed("ramp-default.txt", kRamp | kText, qe::Ramp(), true);
    seed("gradient.bin", kGradient, gradient, false);
    seed("gradient.txt", kGradient | kText, gradient, true);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeeds();
    return 0;
}

int brimlow::fuzz::TestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool gradient = (data[0] & kGradient) != 0;
    const bool text = (data[0] & kText) != 0;
    const std::string_view rest = Text(data + 1, size - 1);
    const auto read = [&](auto& value) {
        if (text)
            value.FromString(rest);
        else
            value.FromBin(static_cast<int64_t>(rest.size()), rest.data());
    };
    if (gradient) {
        qe::Gradient value;
        if (Accepts(value, read)) {
            CheckReadAsWithoutShortage(value, read);
            CheckGradient(value);
        }
    } else {
        qe::Ramp value;
        const bool accepted = Accepts(value, read);
        if (accepted) {
            CheckReadAsWithoutShortage(value, read);
            CheckRamp(value);
        }
        if (text && (accepted || !brimlow::fuzz::ShortageMet()))
            CheckReadAsTheLibraryReads(rest, accepted ? &value : nullptr);
    }
    return 0;
}

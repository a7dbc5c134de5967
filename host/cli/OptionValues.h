#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace brimlow::cli {

// How the text of an argument or option becomes a value of the command. `read` stores the value,
// or answers false when the text is not one; the user then reads "NAME takes TAKES, not 'TEXT'"
// ("--size takes WIDTHxHEIGHT of 1 to 30000 pixels each, not '0x5'"), in every command alike.
struct OptionValue {
    std::string typeName;    // the value in --help: "WxH"
    std::string takes;       // what the value must be: "WIDTHxHEIGHT of 1 to 30000 pixels each"
    std::string defaultText; // the default in --help; "" for none
    std::function<bool(const std::string& text)> read;
    bool repeats = false; // the option may be given again; each value is read in turn
};

// The whole text as one number; never infinite or not a number.
template <class T>
std::optional<T> ParseNumber(std::string_view text)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(value))
            return std::nullopt;
    return value;
}

// Width and height in pixels.
struct ImageSize {
    int32_t width = 1920;
    int32_t height = 1080;
};

// Frame numbers FIRST-LAST, both included.
struct FrameRange {
    int32_t first = 0;
    int32_t last = 0;
};

using Vector3 = std::array<double, 3>;

// Any text but an empty one; shown as `typeName`.
OptionValue Text(std::string& value, const std::string& typeName);
// The same in UTF-8 only: a text that is drawn or looked up as characters.
OptionValue Utf8Text(std::string& value, const std::string& typeName);
OptionValue File(std::filesystem::path& value, const std::string& typeName = "FILE");
// A file the command writes, whose extension (".png") says its format.
OptionValue OutputFile(std::filesystem::path& value, const std::string& extension, const std::string& typeName);

// Whether the file's name ends in the extension (".png"), in any case: "F.PNG" is a PNG file too.
bool HasExtension(const std::filesystem::path& file, std::string_view extension);
// Texts of a repeated option, in order.
OptionValue Texts(std::vector<std::string>& values, const std::string& typeName);
// Repeated NAME=VALUE texts, in order.
OptionValue Assignments(std::vector<std::string>& values);
// One of the choices; repeated, each one of them.
OptionValue Choice(std::string& value, const std::vector<std::string>& choices);
OptionValue Choices(std::vector<std::string>& values, const std::vector<std::string>& choices);

OptionValue Size(ImageSize& value, int32_t largest);
// Seconds from 0 to the latest time the host runs (host::kLatestTime, a day).
OptionValue Seconds(double& value);
OptionValue Frames(std::optional<FrameRange>& value);
// Bits per channel of an image: 8, 16 or 32.
OptionValue Depth(int32_t& value);
// A whole number from `low` to `high`; `what` names it for the user ("a quality level").
OptionValue Integer(int32_t& value, int32_t low, int32_t high, const std::string& typeName, const std::string& what);
// A finite number that `fits` accepts; `takes` says which for the user.
OptionValue Number(double& value, bool (*fits)(double), const std::string& typeName, const std::string& takes);
// Three finite numbers X,Y,Z.
OptionValue Vector(std::optional<Vector3>& value);
// Whole numbers from 1, separated by commas.
OptionValue Indexes(std::vector<int32_t>& values);

// The same reading, noting that the option was given.
OptionValue Noting(bool& given, OptionValue value);

} // namespace brimlow::cli

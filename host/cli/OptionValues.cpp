/*
 * Builds the descriptions through which command-line texts become typed values. Each factory takes
 * a reference to the caller's variable and returns an OptionValue whose reader writes through that
 * reference, so the variable must outlive the option. The default shown in help is formatted when
 * the factory runs, so the variable must hold its default by then. Readers of texts, files and
 * choices store first and judge afterwards; those of single numbers, sizes, ranges and vectors
 * store only once the whole text has passed.
 */
#include "OptionValues.h"

#include "BrimlowHost/project/Project.h"

#include <fmt/format.h>
#include <utf8.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace brimlow::cli {

namespace {

// The texts between the separators: "1,2,3" gives "1", "2" and "3".
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    // The parts are views into `text` and hold only as long as its characters do.
    std::vector<std::string_view> parts;
    // There is always at least one part, and empty ones are kept: "" gives one empty part and
    // "1,,2" gives "1", "" and "2". The callers rely on this to refuse a wrong count or a missing
    // number.
    for (size_t begin = 0;;) {
        const size_t end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
        if (end == std::string_view::npos)
            return parts;
        begin = end + 1;
    }
}

std::string Join(const std::vector<std::string>& words, std::string_view separator)
{
    return fmt::format("{}", fmt::join(words, separator));
}

// "a, b or c".
std::string Alternatives(const std::vector<std::string>& choices)
{
    // An empty list must stop here, since `end() - 1` and `back()` below need at least one
    // element.
    if (choices.size() < 2)
        return Join(choices, "");
    // All but the last are joined by commas: "8", "16" and "32" give "8, 16" and then " or 32".
    return Join({choices.begin(), choices.end() - 1}, ", ") + " or " + choices.back();
}

bool IsChoice(const std::vector<std::string>& choices, const std::string& text)
{
    return std::find(choices.begin(), choices.end(), text) != choices.end();
}

} // namespace

OptionValue Text(std::string& value, const std::string& typeName)
{
    // The reader has stored the text even when it answers false, so after a refusal the variable
    // no longer holds its default.
    return {typeName, "a text", value, [&value](const std::string& text) {
                value = text;
                return !text.empty();
            }};
}

OptionValue Utf8Text(std::string& value, const std::string& typeName)
{
    // An empty text counts as valid UTF-8, so emptiness is tested separately.
    return {typeName, "a text in UTF-8", value, [&value](const std::string& text) {
                value = text;
                return !text.empty() && utf8::is_valid(text.begin(), text.end());
            }};
}

OptionValue File(std::filesystem::path& value, const std::string& typeName)
{
    return {typeName, "a file name", value.string(), [&value](const std::string& text) {
                value = text;
                return !text.empty();
            }};
}

OptionValue OutputFile(std::filesystem::path& value, const std::string& extension, const std::string& typeName)
{
    // The extension is captured by copy, because the reader runs after this call's arguments may
    // be gone; only `value` is held by reference.
    return {typeName, fmt::format("a {} file name", extension), value.string(),
            [&value, extension](const std::string& text) {
                value = text;
                return HasExtension(value, extension);
            }};
}

bool HasExtension(const std::filesystem::path& file, std::string_view extension)
{
    // The extension runs from the last dot of the file name, so "a.png.txt" gives ".txt", and a
    // file named just ".png" has none and does not match.
    const std::string actual = file.extension().string();
    // With both ends given, std::equal also compares the lengths, so ".pn" does not match ".png".
    // The casts matter because std::tolower is undefined for a negative char.
    return std::equal(actual.begin(), actual.end(), extension.begin(), extension.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

OptionValue Texts(std::vector<std::string>& values, const std::string& typeName)
{
    // Each reading appends, so whatever the list held before stays in front; no default is shown
    // for it.
    OptionValue option{typeName, "a text", "", [&values](const std::string& text) {
                           values.push_back(text);
                           return !text.empty();
                       }};
    option.repeats = true;
    return option;
}

OptionValue Assignments(std::vector<std::string>& values)
{
    OptionValue option{"NAME=VALUE", "NAME=VALUE", "", [&values](const std::string& text) {
                           values.push_back(text);
                           // An empty text contains no '=', so the first test keeps `front()` from
                           // running on it. "A=" and "A=b=c" pass; "=5" has no name and is
                           // refused.
                           return text.find('=') != std::string::npos && text.front() != '=';
                       }};
    option.repeats = true;
    return option;
}

OptionValue Choice(std::string& value, const std::vector<std::string>& choices)
{
    // The choices are copied into the reader. The comparison is exact, case included.
    return {Join(choices, "|"), Alternatives(choices), value, [&value, choices](const std::string& text) {
                value = text;
                return IsChoice(choices, text);
            }};
}

OptionValue Choices(std::vector<std::string>& values, const std::vector<std::string>& choices)
{
    OptionValue option{Join(choices, "|"), Alternatives(choices), "", [&values, choices](const std::string& text) {
                           values.push_back(text);
                           return IsChoice(choices, text);
                       }};
    option.repeats = true;
    return option;
}

OptionValue Size(ImageSize& value, int32_t largest)
{
    return {"WxH", fmt::format("WIDTHxHEIGHT of 1 to {} pixels each", largest),
            fmt::format("{}x{}", value.width, value.height), [&value, largest](const std::string& text) {
                // Only a lower-case 'x' separates: "640x480" gives two parts, while "640" and
                // "1x2x3" fail the count.
                const std::vector<std::string_view> parts = Split(text, 'x');
                if (parts.size() != 2)
                    return false;
                const auto width = ParseNumber<int32_t>(parts[0]);
                const auto height = ParseNumber<int32_t>(parts[1]);
                // The optional is tested before it is read, so an edge that is no number fails
                // like one out of range. With `largest` 30000, "30000x1" passes and "30001x1" does
                // not.
                const auto fits = [largest](std::optional<int32_t> edge) { return edge && *edge >= 1 && *edge <= largest; };
                if (!fits(width) || !fits(height))
                    return false;
                value = {*width, *height};
                return true;
            }};
}

OptionValue Seconds(double& value)
{
    return {"SECONDS", fmt::format("seconds from 0 to {:g}", host::kLatestTime), fmt::format("{:g}", value),
            [&value](const std::string& text) {
                // ParseNumber has already refused NaN, which would slip through both comparisons
                // below. Both limits are themselves accepted.
                const auto seconds = ParseNumber<double>(text);
                if (!seconds || *seconds < 0.0 || *seconds > host::kLatestTime)
                    return false;
                value = *seconds;
                return true;
            }};
}

OptionValue Frames(std::optional<FrameRange>& value)
{
    return {"FIRST-LAST", "FIRST-LAST, frame numbers from 0 with FIRST up to LAST", "",
            [&value](const std::string& text) {
                // A minus sign is a separator here as well: "-1-5" splits into "", "1" and "5" and
                // fails the count. "5-5" is a range of one frame.
                const std::vector<std::string_view> parts = Split(text, '-');
                if (parts.size() != 2)
                    return false;
                const auto first = ParseNumber<int32_t>(parts[0]);
                const auto last = ParseNumber<int32_t>(parts[1]);
                if (!first || !last || *first < 0 || *last < *first)
                    return false;
                value = FrameRange{*first, *last};
                return true;
            }};
}

OptionValue Depth(int32_t& value)
{
    return {"8|16|32", "8, 16 or 32", fmt::format("{}", value), [&value](const std::string& text) {
                const auto depth = ParseNumber<int32_t>(text);
                if (!depth || (*depth != 8 && *depth != 16 && *depth != 32))
                    return false;
                value = *depth;
                return true;
            }};
}

OptionValue Integer(int32_t& value, int32_t low, int32_t high, const std::string& typeName, const std::string& what)
{
    // `what` and the limits form the text the user reads: "a quality level", 1 and 100 give "a
    // quality level from 1 to 100".
    return {typeName, fmt::format("{} from {} to {}", what, low, high), fmt::format("{}", value),
            [&value, low, high](const std::string& text) {
                const auto number = ParseNumber<int32_t>(text);
                if (!number || *number < low || *number > high)
                    return false;
                value = *number;
                return true;
            }};
}

OptionValue Number(double& value, bool (*fits)(double), const std::string& typeName, const std::string& takes)
{
    // `fits` is a plain function pointer, so copying it into the reader leaves nothing to keep
    // alive.
    return {typeName, takes, fmt::format("{:g}", value), [&value, fits](const std::string& text) {
                const auto number = ParseNumber<double>(text);
                if (!number || !fits(*number))
                    return false;
                value = *number;
                return true;
            }};
}

OptionValue Vector(std::optional<Vector3>& value)
{
    return {"X,Y,Z", "X,Y,Z (three numbers)", "", [&value](const std::string& text) {
                const std::vector<std::string_view> parts = Split(text, ',');
                if (parts.size() != 3)
                    return false;
                // The numbers are gathered in a local first, so "1,2,z" leaves the caller's vector
                // as it was.
                Vector3 vector{};
                for (size_t i = 0; i < 3; ++i) {
                    const auto number = ParseNumber<double>(parts[i]);
                    if (!number)
                        return false;
                    vector[i] = *number;
                }
                value = vector;
                return true;
            }};
}

OptionValue Indexes(std::vector<int32_t>& values)
{
    return {"I,J,...", "parameter indexes from 1, separated by commas", "", [&values](const std::string& text) {
                for (const std::string_view part : Split(text, ',')) {
                    const auto index = ParseNumber<int32_t>(part);
                    if (!index || *index < 1)
                        return false;
                    // Indexes are appended as they are read: "3,0" answers false with 3 already in
                    // the list. Order and duplicates are kept.
                    values.push_back(*index);
                }
                return true;
            }};
}

OptionValue Noting(bool& given, OptionValue value)
{
    // The old reader is moved into the new lambda before the assignment replaces it, so the
    // wrapper owns it and does not call itself. Type name, texts and `repeats` stay unchanged.
    value.read = [&given, read = std::move(value.read)](const std::string& text) {
        // Set before the inner reader runs, so it is true even when the text is then refused.
        given = true;
        return read(text);
    };
    return value;
}

} // namespace brimlow::cli

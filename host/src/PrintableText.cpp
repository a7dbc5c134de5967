/*
 * Turns text and JSON values into short pieces fit for a message. JsonExcerpt has Spell write out
 * only as much of a value as can be shown, and puts the words of Kind in front when that is not
 * the whole.
 */
#include "BrimlowHost/PrintableText.h"

#include <StandInFiles/PrintedLines.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace brimlow::host {

namespace {

constexpr size_t kExcerptLength = 40;

// Appends the JSON spelling of `value` to `out` until `out` holds `length` characters; each level
// of nesting adds a character, so the walk goes at most `length` levels deep.
void Spell(const nlohmann::json& value, std::string& out, size_t length)
{
    // The default handler throws on invalid UTF-8, which the cut below can itself cause by
    // splitting a character.
    const auto replace = nlohmann::json::error_handler_t::replace;
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // Cut before it is spelled, so a huge text costs little; one character over the length
        // still shows that it did not fit.
        out += nlohmann::json(text.substr(0, length + 1)).dump(-1, ' ', false, replace);
    } else if (value.is_array() || value.is_object()) {
        out += value.is_array() ? '[' : '{';
        bool first = true;
        // With a length of 41, an array of 1000 zeros stops after 21 of them, at 42 characters;
        // the closing bracket still follows.
        for (auto item = value.begin(); item != value.end() && out.size() < length; ++item, first = false) {
            if (!first)
                out += ',';
            if (value.is_object())
                out += nlohmann::json(item.key()).dump(-1, ' ', false, replace) + ':';
            Spell(*item, out, length);
        }
        out += value.is_array() ? ']' : '}';
    } else {
        out += value.dump(-1, ' ', false, replace);
    }
}

std::string Kind(const nlohmann::json& value)
{
    const auto count = [](size_t n, const char* one) { return fmt::format("{} {}{}", n, one, n == 1 ? "" : "s"); };
    if (value.is_array())
        return "an array of " + count(value.size(), "element");
    if (value.is_object())
        return "an object of " + count(value.size(), "name");
    if (value.is_string())
        return "a text of " + count(value.get_ref<const std::string&>().size(), "byte");
    return value.type_name();
}

} // namespace

std::string PrintableText(std::string_view text, size_t longest)
{
    return standin::EscapedText(text, longest, false);
}

std::string PrintableLines(std::string_view text)
{
    return standin::EscapedText(text, std::string_view::npos, true);
}

std::string Quoted(std::string_view name, size_t longest)
{
    return fmt::format("\"{}\"", PrintableText(name, longest));
}

std::string JsonExcerpt(const nlohmann::json& value)
{
    std::string spelling;
    // One character past the limit tells a spelling of exactly 40, shown whole, from a longer one.
    Spell(value, spelling, kExcerptLength + 1);
    if (spelling.size() <= kExcerptLength)
        return PrintableText(spelling, kExcerptLength);
    return Kind(value) + ": " + PrintableText(spelling, kExcerptLength);
}

} // namespace brimlow::host

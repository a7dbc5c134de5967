#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace brimlow::host {

// Text read from a user's file as a message may quote it: control characters (C0, DEL and C1) and
// bytes that are not UTF-8 become "\xNN", so that random bytes cannot move a terminal's cursor or
// change its state; text past `longest` characters is cut short with "...". The escape is the one
// the platform stand-ins print their lines with (StandInFiles/PrintedLines.h).
std::string PrintableText(std::string_view text, size_t longest = 40);

// Text as PrintableText escapes it, whole, its line breaks kept: what the program prints, line
// by line.
std::string PrintableLines(std::string_view text);

// A name as a message quotes it: in double quotes, printable as PrintableText makes it, cut short
// past `longest` characters ("\"Main\"", "\"a\\x1b[2J\"").
std::string Quoted(std::string_view name, size_t longest = 40);

// A value read from a user's JSON file as a message quotes it: a short value whole, in its JSON
// spelling ("8.5", "\"abc\"", "[]"); a longer one by its kind and the start of its spelling
// ("an array of 3 elements: [[1,2,3],[4,..."), so that a message stays one line whatever the
// file holds. Walks no deeper than the excerpt reaches, so any nesting is safe.
std::string JsonExcerpt(const nlohmann::json& value);

} // namespace brimlow::host

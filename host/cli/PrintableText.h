#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brimlow::cli {

// Text read from a user's file as a message may quote it: control characters (C0, DEL and C1) and
// bytes that are not UTF-8 become "\xNN", so that random bytes cannot move a terminal's cursor or
// change its state; text past `longest` characters is cut short with "...".
std::string PrintableText(std::string_view text, size_t longest = 40);

} // namespace brimlow::cli

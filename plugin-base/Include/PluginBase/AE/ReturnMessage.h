#pragma once

#include <string_view>

namespace qe {

// Writes an error text into the host's return message of the current call and asks the host to
// show it as an error. The first message of a call wins: once the field holds a text, later ones
// are dropped. At most 255 bytes are kept. Never throws; does nothing outside a host call.
void WriteExceptionMessage(std::string_view text) noexcept;

// The same without the error flag: the host shows the text as information.
void WriteInfoMessage(std::string_view text) noexcept;

} // namespace qe

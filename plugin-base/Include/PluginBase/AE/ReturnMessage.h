#pragma once

#include <cstdint>
#include <exception>
#include <string_view>

namespace qe {

// Writes an error text into the host's return message of the current call and asks the host to
// show it as an error. The first message of a call wins: once the field holds a text, later ones
// are dropped. At most 255 bytes are kept. Never throws; does nothing outside a host call.
void WriteExceptionMessage(std::string_view text) noexcept;

// Writes the message of the exception being handled, as WriteExceptionMessage does: a standard
// exception gives its text, anything else "Unexpected exception". Call it only inside a catch
// block; it is how destructors and other no-throw paths report a failure they must swallow.
void WriteCurrentExceptionMessage() noexcept;

// The same without the error flag: the host shows the text as information.
void WriteInfoMessage(std::string_view text) noexcept;

// Turns a failure that reached the entry point into the host's answer: writes its message (as
// WriteExceptionMessage does) and returns the code for the host. A qe::Exception gives its text
// and code; another standard exception "Unexpected exception with message \"...\"" and 512; a
// thrown host error code "Unexpected exception with code <name>" and that code; anything else
// "Unexpected exception" and 512.
int32_t ReportExceptionToHost(std::exception_ptr error) noexcept;

} // namespace qe

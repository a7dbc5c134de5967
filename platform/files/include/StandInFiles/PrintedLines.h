#pragma once

// What reaches a terminal from the program and from the platform stand-ins, in one form: text that
// a file, a name another user chose or a library gave may hold is escaped, so that no byte of it can
// move a terminal's cursor or change its state, and a folder held by a descriptor is named by the
// path the user knows rather than "/proc/self/fd/N". The host prints everything through these (its
// PrintableText and PrintableOutput); the stand-ins print their lines with PrintLine.

#include <cstddef>
#include <string>
#include <string_view>

namespace standin {

// The text with its control characters (C0, DEL and C1) and every byte that starts no UTF-8
// character written "\xNN"; cut short past `longest` characters with "..."; line breaks kept where
// `keepLineBreaks` says so.
std::string EscapedText(std::string_view text, size_t longest = std::string_view::npos, bool keepLineBreaks = false);

// The text with the path of each held folder in it ("/proc/self/fd/N", of a descriptor of this
// process) named by the path the user knows: a folder under a stand-in's root by that root, as the
// environment names it (RootFolder.h), and the folders below it; any other folder by the path the
// system finds it at now. Only the text changes, what follows the number staying as it is (a path
// that was cut short too); a number that holds no folder is left as it is.
std::string WithKnownPaths(std::string_view text);

// Where a held folder's path whose end has not come yet may start at the end of the text ("/proc/se",
// "/proc/self/fd/1"), so that a writer of text that comes in pieces holds it back; the text's size
// where none may.
size_t UnfinishedHeldPath(std::string_view text);

// Writes one line on standard error, in one write, its held folders named as the user knows them
// and escaped (EscapedText, line breaks too): how a stand-in says what the platform it stands in for
// would not ("Win32 stand-in: ...", "GPU validation: ...").
void PrintLine(std::string_view line);

} // namespace standin

#pragma once

#include <string>
#include <string_view>

namespace qe {

// Puts UTF-8 text on the system clipboard as plain text, replacing its content. Reports no
// clipboard failure (the clipboard may be held by another program); invalid UTF-8 raises the
// text conversion's error.
void CopyToClipboard(std::string_view text);

// The clipboard's plain text as UTF-8, or the empty text when it holds none or cannot be read.
std::string PasteFromClipboard();

} // namespace qe

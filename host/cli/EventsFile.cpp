/*
 * Turns a text file of mouse events into a list in file order, giving up at the first line it
 * cannot accept. ReadEvents gets the lines from host::ReadLines, drops comments and blank lines
 * and hands the rest to ParseEventLine. That function knows neither the file nor the line number:
 * it returns an empty optional with a reason, which ReadEvents throws as a UsageError behind the
 * path and number.
 */
#include "EventsFile.h"

#include "Command.h"
#include "OptionValues.h"

#include "BrimlowHost/PrintableText.h"
#include "BrimlowHost/files/ReadFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <sstream>

namespace brimlow::cli {

namespace {

// Builds the text from the parsed words, so the file's spacing does not show in it. "overlay
// drag 10 20 shift" gives the text "overlay drag 10 20 shift" and a Drag at 10, 20 with the shift
// modifier.
std::optional<EventLine> ParseEventLine(const std::string& line, std::string& error)
{
    std::istringstream words(line);
    // A word read where memory runs out is a shortage, which the stream would keep as a word cut
    // short.
    words.exceptions(std::ios::badbit);
    EventLine event;
    words >> event.window >> event.action;
    event.text = event.window + " " + event.action;
    if (event.window != "panel" && event.window != "overlay") {
        error = fmt::format("the window is 'panel' or 'overlay', not '{}'", host::PrintableText(event.window));
        return std::nullopt;
    }
    using Kind = host::MouseEvent::Kind;
    static const std::pair<const char*, Kind> kinds[] = {
        {"click", Kind::Click}, {"drag", Kind::Drag}, {"release", Kind::Release}, {"move", Kind::Move}};
    // Leave and undo take no coordinates. Undo keeps the default mouse event, so a caller has to
    // tell it by the action.
    if (event.action == "leave") {
        event.mouse.kind = Kind::Leave;
    } else if (event.action != "undo") {
        const auto* found = std::find_if(std::begin(kinds), std::end(kinds),
                                         [&](const auto& kind) { return event.action == kind.first; });
        std::string x;
        std::string y;
        std::optional<int> mouseX;
        std::optional<int> mouseY;
        if (found != std::end(kinds) && words >> x >> y) {
            mouseX = ParseNumber<int>(x);
            mouseY = ParseNumber<int>(y);
        }
        // An unknown action, an absent coordinate and one that ParseNumber turns down all end
        // here, so past this point found is a real entry.
        if (!mouseX || !mouseY) {
            error = "expected click, drag, release or move with X and Y, leave or undo";
            return std::nullopt;
        }
        // This replaces the whole mouse event, so the flags, which add clicks and modifiers to it,
        // have to be read afterwards.
        event.mouse = {.kind = found->second, .x = *mouseX, .y = *mouseY};
        event.text += fmt::format(" {} {}", *mouseX, *mouseY);
    }
    for (std::string flag; words >> flag;) {
        event.text += " " + flag;
        if (flag == "double")
            event.mouse.clicks = 2;
        else if (flag == "cmd" || flag == "ctrl")
            event.mouse.modifiers |= PF_Mod_CMD_CTRL_KEY;
        else if (flag == "shift")
            event.mouse.modifiers |= PF_Mod_SHIFT_KEY;
        else if (flag == "alt" || flag == "option")
            event.mouse.modifiers |= PF_Mod_OPT_ALT_KEY;
        else {
            error = fmt::format("unknown flag '{}'", host::PrintableText(flag));
            return std::nullopt;
        }
    }
    return event;
}

// The longest line of an events file, its comment included: an event takes a few dozen bytes.
constexpr size_t kLongestEventLine = 4096;

} // namespace

std::vector<EventLine> ReadEvents(const std::filesystem::path& path)
{
    std::vector<EventLine> events;
    host::ReadLines(path, kLongestEventLine, [&](std::string_view text, size_t number) {
        if (text.size() > kLongestEventLine)
            throw UsageError(fmt::format("{}:{}: the line is longer than the {} bytes an events file's line may take",
                                         path.string(), number, kLongestEventLine));
        std::string line(text.substr(0, text.find('#'))); // a comment runs to the end of its line
        // Counting \r as blank lets empty lines with Windows line ends pass.
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            return;
        std::string error;
        std::optional<EventLine> event = ParseEventLine(line, error);
        if (!event)
            throw UsageError(fmt::format("{}:{}: {}", path.string(), number, error));
        events.push_back(std::move(*event));
    });
    return events;
}

} // namespace brimlow::cli

/*
 * Turns the arguments of `brimlow render` into a RenderOptions through a table from option name to
 * reader. ParseRenderOptions walks the arguments once, hands an option's value to its reader and
 * prints the text a reader answers as the error. The output name is settled after that walk, since
 * its default depends on the project, frames and depth, which may come in any order. FrameFileName
 * later turns that name into the file of one frame.
 */
#include "RenderOptions.h"
#include "ImageFile.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

namespace brimlow::cli {

namespace {

// The whole text must be the number: from_chars takes no leading space or plus sign and stops at
// the first character that doesn't fit, so "12px" fails on the end check. By then `value` already
// holds 12, so callers must not use it after false.
template <class T>
bool ParseNumber(const std::string& text, T& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool ParseTriple(const std::string& text, std::array<double, 3>& values)
{
    size_t begin = 0;
    for (size_t i = 0; i < 3; ++i) {
        // The third part runs to the end of the text, so "1,2,3,4" leaves "3,4" for the last
        // number, which ParseNumber refuses.
        const size_t end = i < 2 ? text.find(',', begin) : text.size();
        if (end == std::string::npos || !ParseNumber(text.substr(begin, end - begin), values[i]))
            return false;
        begin = end + 1;
    }
    return true;
}

// Each option's reader: takes its value, answers the problem or "" when it is fine.
using Reader = std::function<std::string(const std::string& value, RenderOptions& options)>;

// The reader of an option whose value is kept as it is.
Reader Keep(std::string RenderOptions::*member)
{
    // The member pointer is captured by value because the reader outlives this call, in the static
    // table. A repeated option overwrites the earlier value.
    return [member](const std::string& value, RenderOptions& o) {
        o.*member = value;
        return std::string();
    };
}

const std::map<std::string, Reader>& Options()
{
    // Built once, on the first call. Lookups compare an iterator from one call with end() from
    // another, which holds only because both refer to this same map.
    static const std::map<std::string, Reader> options = {
        {"--size",
         [](const std::string& value, RenderOptions& o) -> std::string {
             const size_t x = value.find('x');
             if (x == std::string::npos || !ParseNumber(value.substr(0, x), o.width) ||
                 !ParseNumber(value.substr(x + 1), o.height) || o.width <= 0 || o.height <= 0 || o.width > 30000 ||
                 o.height > 30000)
                 return fmt::format("--size takes WIDTHxHEIGHT of 1 to 30000 pixels each, not '{}'", value);
             o.sized = true;
             return "";
         }},
        {"--time",
         [](const std::string& value, RenderOptions& o) -> std::string {
             // Written as a negated comparison so that "nan", which from_chars accepts, is refused
             // too.
             if (!ParseNumber(value, o.seconds) || !(o.seconds >= 0.0))
                 return fmt::format("--time takes seconds, not '{}'", value);
             return "";
         }},
        {"--frames",
         [](const std::string& value, RenderOptions& o) -> std::string {
             // The search starts at 1 so that a leading minus is read as a sign: "-5-10" splits
             // into -5 and 10 and is then refused for being below 0. "3-3" is a range of one
             // frame.
             const size_t dash = value.find('-', 1);
             std::pair<int32_t, int32_t> range;
             if (dash == std::string::npos || !ParseNumber(value.substr(0, dash), range.first) ||
                 !ParseNumber(value.substr(dash + 1), range.second) || range.first < 0 || range.second < range.first)
                 return fmt::format("--frames takes FIRST-LAST frame numbers, not '{}'", value);
             o.frames = range;
             return "";
         }},
        {"--depth",
         [](const std::string& value, RenderOptions& o) -> std::string {
             if (!ParseNumber(value, o.depth) || (o.depth != 8 && o.depth != 16 && o.depth != 32))
                 return fmt::format("--depth takes 8, 16 or 32, not '{}'", value);
             return "";
         }},
        {"--downsample",
         [](const std::string& value, RenderOptions& o) -> std::string {
             if (!ParseNumber(value, o.downsample) || o.downsample < 1 || o.downsample > 64)
                 return fmt::format("--downsample takes a factor from 1 to 64, not '{}'", value);
             return "";
         }},
        {"--camera-pos",
         [](const std::string& value, RenderOptions& o) -> std::string {
             // The array must exist before ParseTriple can write into it, so the option counts as
             // given even when its value turns out wrong.
             o.cameraPosition.emplace();
             return ParseTriple(value, *o.cameraPosition) ? "" : fmt::format("--camera-pos takes X,Y,Z, not '{}'", value);
         }},
        {"--camera-target",
         [](const std::string& value, RenderOptions& o) -> std::string {
             o.cameraTarget.emplace();
             return ParseTriple(value, *o.cameraTarget) ? "" : fmt::format("--camera-target takes X,Y,Z, not '{}'", value);
         }},
        {"--fov",
         [](const std::string& value, RenderOptions& o) -> std::string {
             if (!ParseNumber(value, o.fov) || !(o.fov > 0.0 && o.fov < 180.0))
                 return fmt::format("--fov takes a vertical angle between 0 and 180 degrees, not '{}'", value);
             return "";
         }},
        {"--set",
         [](const std::string& value, RenderOptions& o) -> std::string {
             if (value.find('=') == std::string::npos)
                 return fmt::format("--set takes NAME=VALUE, not '{}'", value);
             // Kept whole and appended, so repeated --set options add up instead of replacing each
             // other.
             o.sets.push_back(value);
             return "";
         }},
        {"-o", Keep(&RenderOptions::output)},
        {"--project", Keep(&RenderOptions::project)},
        {"--comp", Keep(&RenderOptions::comp)},
        {"--layer", Keep(&RenderOptions::layer)},
    };
    return options;
}

} // namespace

// Options are stored as they are read, so after false `options` may be partly filled.
bool ParseRenderOptions(Context& context, RenderOptions& options)
{
    const auto& args = context.args;
    for (size_t i = 0; i < args.size(); ++i) {
        const auto option = Options().find(args[i]);
        if (option == Options().end()) {
            if (args[i].starts_with("-")) {
                context.err << fmt::format("brimlow render: unknown option '{}'\n", args[i]);
                return false;
            }
            options.inputs.push_back(args[i]);
            continue;
        }
        if (i + 1 == args.size()) {
            context.err << fmt::format("brimlow render: {} needs a value\n", args[i]);
            return false;
        }
        // The next argument is taken as the value even when it starts with a dash, so "--time -1"
        // reaches the reader and gets its message.
        if (const std::string problem = option->second(args[++i], options); !problem.empty()) {
            context.err << fmt::format("brimlow render: {}\n", problem);
            return false;
        }
    }
    // With --frames, "a/scene.json" gives "a/scene_####" plus the extension for the depth, which
    // passes the '#' check below.
    if (options.output.empty() && !options.project.empty()) {
        const std::filesystem::path project(options.project);
        options.output = (project.parent_path() / (project.stem().string() + (options.frames ? "_####" : "") +
                                                   GetImageExtension(options.depth)))
                             .string();
    }
    if (options.output.empty()) {
        context.err << "brimlow render: -o FILE is required\n";
        return false;
    }
    if (options.frames && options.output.find('#') == std::string::npos) {
        context.err << "brimlow render: with --frames the output name needs a run of '#' for the frame number\n";
        return false;
    }
    return true;
}

// Only the first run of '#' is replaced. For "shot_##.png" and frame 7, the run starts at 5 with
// length 2, giving "shot_07.png"; frame 123 gives "shot_123.png", since the length is a minimum
// width. A name without '#' comes back unchanged.
std::string FrameFileName(const std::string& pattern, int32_t frame)
{
    const size_t first = pattern.find('#');
    if (first == std::string::npos)
        return pattern;
    const size_t last = pattern.find_first_not_of('#', first);
    const size_t length = (last == std::string::npos ? pattern.size() : last) - first;
    return pattern.substr(0, first) + fmt::format("{:0{}}", frame, length) + pattern.substr(first + length);
}

} // namespace brimlow::cli

#include "BrimlowHost/suites/LayerExpression.h"

#include <cstddef>

namespace brimlow::host {

namespace {

// The blanks of the pattern's \s in the C locale, the one the host runs in.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

size_t SkipBlanks(std::string_view text, size_t at)
{
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

} // namespace

std::optional<std::string_view> LayerNamedByExpression(std::string_view expression)
{
    constexpr std::string_view kStart = "thisComp.layer(\"";
    constexpr std::string_view kEnd = "\")";
    size_t at = SkipBlanks(expression, 0);
    if (expression.substr(at, kStart.size()) != kStart)
        return std::nullopt;
    at += kStart.size();
    // The name holds no double quote: it ends at the first one.
    const size_t quote = expression.find('"', at);
    if (quote == std::string_view::npos || expression.substr(quote, kEnd.size()) != kEnd)
        return std::nullopt;
    const std::string_view name = expression.substr(at, quote - at);
    at = SkipBlanks(expression, quote + kEnd.size());
    if (at < expression.size() && expression[at] == ';')
        at = SkipBlanks(expression, at + 1);
    if (at != expression.size())
        return std::nullopt;
    return name;
}

} // namespace brimlow::host

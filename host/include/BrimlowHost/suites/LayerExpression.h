#pragma once

#include <optional>
#include <string_view>

namespace brimlow::host {

// The name of the layer an expression chooses, when the expression is the one a layer parameter is
// usually given: thisComp.layer("name"), with any of the six ASCII blanks (space, tab, line feed,
// vertical tab, form feed, carriage return) before it, after it and around an optional ";". The
// name is any text without a double quote (empty, and line breaks, allowed). It accepts what the
// pattern \s*thisComp\.layer\("([^"]*)"\)\s*;?\s* accepts, in time linear in the expression's
// length and on a stack of a few frames whatever that length. Nothing for another expression.
std::optional<std::string_view> LayerNamedByExpression(std::string_view expression);

} // namespace brimlow::host

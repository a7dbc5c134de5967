/*
 * Takes the held JSON tree apart, with mPath as the stack.
 */
#include "BrimlowHost/files/JsonDocument.h"

#include "JsonBuilder.h"

namespace brimlow::host {

void JsonDocument::Dismantle() noexcept
{
    DismantleJson(mRoot, mPath);
}

} // namespace brimlow::host

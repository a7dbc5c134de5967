#include "JsonBuilder.h"

#include <algorithm>
#include <iterator>

namespace brimlow::host {

JsonBuilder::JsonBuilder(nlohmann::json& document) : json_sax_dom_parser(document), mDocument(document) {}

void JsonBuilder::EnterLevel()
{
    if (mLevel + 1 > mPath.capacity())
        mPath.reserve(std::max<size_t>(16, mPath.capacity() * 2));
    ++mLevel;
}

bool JsonBuilder::start_object(size_t elements)
{
    EnterLevel();
    return json_sax_dom_parser::start_object(elements);
}

bool JsonBuilder::start_array(size_t elements)
{
    EnterLevel();
    return json_sax_dom_parser::start_array(elements);
}

bool JsonBuilder::end_object()
{
    --mLevel;
    return json_sax_dom_parser::end_object();
}

bool JsonBuilder::end_array()
{
    --mLevel;
    return json_sax_dom_parser::end_array();
}

void JsonBuilder::Dismantle() noexcept
{
    DismantleJson(mDocument, mPath);
}

void DismantleJson(nlohmann::json& document, std::vector<nlohmann::json*>& path) noexcept
{
    // The path from the document down to the array or object being emptied: it has room for the
    // deepest, so it never grows here.
    path.clear();
    if (document.is_structured())
        path.push_back(&document);
    while (!path.empty()) {
        nlohmann::json& value = *path.back();
        if (value.empty()) {
            path.pop_back(); // its holder removes it next: it is the holder's last element
            continue;
        }
        if (nlohmann::json& last = value.back(); last.is_structured() && !last.empty())
            path.push_back(&last);
        else
            value.erase(std::prev(value.end()));
    }
}

} // namespace brimlow::host

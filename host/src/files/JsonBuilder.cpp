#include "JsonBuilder.h"

#include <algorithm>
#include <iterator>

namespace brimlow::host {

JsonBuilder::JsonBuilder(nlohmann::json& document) : Builder(document), mDocument(document) {}

void JsonBuilder::MakeRoom()
{
    if (static_cast<size_t>(Level()) + 1 > mPath.capacity())
        mPath.reserve(std::max<size_t>(16, mPath.capacity() * 2));
}

bool JsonBuilder::start_object(size_t elements)
{
    MakeRoom();
    return Builder::start_object(elements);
}

bool JsonBuilder::start_array(size_t elements)
{
    MakeRoom();
    return Builder::start_array(elements);
}

void JsonBuilder::Dismantle() noexcept
{
    // The path from the document down to the array or object being emptied: mPath has room for the
    // deepest, so it never grows here.
    mPath.clear();
    if (mDocument.is_structured())
        mPath.push_back(&mDocument);
    while (!mPath.empty()) {
        nlohmann::json& value = *mPath.back();
        if (value.empty()) {
            mPath.pop_back(); // its holder removes it next: it is the holder's last element
            continue;
        }
        if (nlohmann::json& last = value.back(); last.is_structured() && !last.empty())
            mPath.push_back(&last);
        else
            value.erase(std::prev(value.end()));
    }
}

} // namespace brimlow::host

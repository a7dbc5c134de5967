#include "PluginBase/Misc/JsonDocument.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace qe {

namespace {

using nlohmann::json;

// The library's own builder of a document from its parse events, which makes room in `path` for
// one level more before each array or object is made.
class RoomMakingBuilder final : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    RoomMakingBuilder(json& document, std::vector<json*>& path) : json_sax_dom_parser(document), mPath(path) {}

    bool start_object(size_t elements)
    {
        EnterLevel();
        return json_sax_dom_parser::start_object(elements);
    }

    bool start_array(size_t elements)
    {
        EnterLevel();
        return json_sax_dom_parser::start_array(elements);
    }

    bool end_object()
    {
        --mLevel;
        return json_sax_dom_parser::end_object();
    }

    bool end_array()
    {
        --mLevel;
        return json_sax_dom_parser::end_array();
    }

private:
    void EnterLevel()
    {
        if (mLevel + 1 > mPath.capacity())
            mPath.reserve(std::max<size_t>(16, mPath.capacity() * 2));
        ++mLevel;
    }

    std::vector<json*>& mPath;
    size_t mLevel = 0; // the arrays and objects open
};

} // namespace

JsonDocument::JsonDocument(std::string_view text)
{
    RoomMakingBuilder builder(mRoot, mPath);
    try {
        json::sax_parse(text.begin(), text.end(), &builder);
    } catch (...) {
        Dismantle();
        throw;
    }
}

void JsonDocument::Dismantle() noexcept
{
    // The path from the document down to the array or object being emptied: mPath has room for the
    // deepest, so it never grows here.
    mPath.clear();
    if (mRoot.is_structured())
        mPath.push_back(&mRoot);
    while (!mPath.empty()) {
        json& value = *mPath.back();
        if (value.empty()) {
            mPath.pop_back(); // its holder removes it next: it is the holder's last element
            continue;
        }
        if (json& last = value.back(); last.is_structured() && !last.empty())
            mPath.push_back(&last);
        else
            value.erase(std::prev(value.end()));
    }
}

} // namespace qe

#include "PluginBase/Misc/PersistentJsonData.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/Misc/JsonMember.h"

#include <BoundedJson/BoundedJson.h>

#include <exception>
#include <memory>
#include <new>
#include <utility>

namespace qe {

namespace {

// The JSON library's output into a text that stops at `most` bytes: the write that would go past
// them throws TooLong, so that nothing longer is ever made.
class BoundedText final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    struct TooLong {};

    BoundedText(std::string& text, size_t most) : mText(text), mMost(most) {}

    void write_character(char c) override { write_characters(&c, 1); }
    void write_characters(const char* characters, std::size_t length) override
    {
        if (length > mMost - mText.size())
            throw TooLong{};
        mText.append(characters, length);
    }

private:
    std::string& mText;
    size_t mMost;
};

} // namespace

PersistentJsonData::PersistentJsonData()
{
    LoadSections();
}

PersistentJsonData::~PersistentJsonData()
{
    try {
        SaveSections();
    } catch (const std::bad_alloc&) { // named as a shortage, which a host tells from other failures
        WriteExceptionMessage("Failed to save the persistent settings: there is not enough memory");
    } catch (const std::exception& e) {
        WriteExceptionMessage(e.what());
    } catch (...) {
        WriteExceptionMessage("Failed to save the persistent settings");
    }
}

// The copy is made in a document, which takes apart what a shortage of memory leaves of it.
nlohmann::json PersistentJsonData::GetSection(const std::string& name) const
{
    boundedjson::Document copy;
    std::lock_guard lock(mMutex);
    if (const auto found = mSections.find(name); found != mSections.end())
        boundedjson::CopyInto(found->second.mValue.Root(), copy.Root());
    return copy.TakeRoot();
}

// The value is held by a document from the first, should memory run short before it has its place.
void PersistentJsonData::SetSection(const std::string& name, nlohmann::json value)
{
    boundedjson::Document held = boundedjson::Document::Holding(std::move(value));
    CheckNesting("set", name, JsonNestsDeeperThan(held.Root(), kDeepestKeptJsonNesting));
    std::lock_guard lock(mMutex);
    mSections[name].mValue = std::move(held);
}

// Every section held is one the store can take back: SaveSections never meets a value too deep
// to write. The value is held by a document from the first: read, it may be large, and the section
// that takes it may find memory short.
template <class Text>
void PersistentJsonData::AddStoredSectionFrom(const std::string& name, Text& text, bool strict)
{
    boundedjson::Document value;
    boundedjson::Builder builder(value.Root(), {.deepest = kDeepestKeptJsonNesting, .strict = strict});
    try {
        boundedjson::ParseInto(text, builder);
    } catch (const nlohmann::json::parse_error&) {
        CheckNesting("load", name, builder.TooDeep());
        throw;
    }
    mSections[name].mValue = std::move(value);
}

void PersistentJsonData::AddStoredSection(const std::string& name, std::string_view text, bool strict)
{
    AddStoredSectionFrom(name, text, strict);
}

void PersistentJsonData::AddStoredSection(const std::string& name, std::streambuf& text, bool strict)
{
    AddStoredSectionFrom(name, text, strict);
}

void PersistentJsonData::CheckNesting(std::string_view action, const std::string& name, bool nestsTooDeep)
{
    if (nestsTooDeep)
        QE_THROW(kErrInternalStructDamaged, "Failed to {} the setting \"{}\": its value is nested more than {} levels deep",
                 action, name, kDeepestKeptJsonNesting);
}

std::optional<std::string> PersistentJsonData::Dump(const nlohmann::json& value)
{
    std::string text;
    nlohmann::detail::serializer<nlohmann::json> serializer(std::make_shared<BoundedText>(text, kLargestSectionFile), ' ',
                                                            nlohmann::json::error_handler_t::strict);
    try {
        serializer.dump(value, /*pretty*/ true, /*ensure_ascii*/ false, 4);
    } catch (const BoundedText::TooLong&) {
        return std::nullopt;
    }
    return text;
}

} // namespace qe

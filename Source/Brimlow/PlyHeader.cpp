/*
 * Turns the text header of a PLY stream into the elements, properties, comments and format flags
 * held in PlyFileImpl, and looks up entries by name. parse_header takes one line at a time, splits
 * it with Words and passes the rest to the helper for its keyword. Line order matters, because a
 * property belongs to the element line read last. Unknown type names and odd counts are recorded
 * rather than thrown, so callers have to check for them. Parsing adds to the state already held
 * and clears nothing.
 */
#include "Brimlow/PlyHeader.h"

#include "Brimlow/PlyFileImpl.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <stdexcept>

namespace tinyply {

const std::map<Type, PropertyInfo> PropertyTable = {
    {Type::INVALID, {0, "INVALID"}}, {Type::INT8, {1, "char"}},     {Type::UINT8, {1, "uchar"}},
    {Type::INT16, {2, "short"}},     {Type::UINT16, {2, "ushort"}}, {Type::INT32, {4, "int"}},
    {Type::UINT32, {4, "uint"}},     {Type::FLOAT32, {4, "float"}}, {Type::FLOAT64, {8, "double"}},
};

Type property_type_from_string(std::string_view name)
{
    static constexpr std::pair<std::string_view, Type> kNames[] = {
        {"int8", Type::INT8},       {"char", Type::INT8},     {"uint8", Type::UINT8},
        {"uchar", Type::UINT8},     {"int16", Type::INT16},   {"short", Type::INT16},
        {"uint16", Type::UINT16},   {"ushort", Type::UINT16}, {"int32", Type::INT32},
        {"int", Type::INT32},       {"uint32", Type::UINT32}, {"uint", Type::UINT32},
        {"float32", Type::FLOAT32}, {"float", Type::FLOAT32}, {"float64", Type::FLOAT64},
        {"double", Type::FLOAT64},
    };
    for (const auto& [typeName, type] : kNames)
        if (typeName == name)
            return type;
    return Type::INVALID;
}

int32_t property_type_size(Type type)
{
    const auto found = PropertyTable.find(type);
    return found == PropertyTable.end() ? 0 : found->second.mSize;
}

namespace {

// The blank-separated words of one header line, read one at a time without copying.
class Words {
public:
    // The words handed out are views into the caller's line and end with it, so whatever outlives
    // the line is copied into a std::string.
    explicit Words(std::string_view line) : mRest(line) {}

    // The next word; empty at the end of the line.
    std::string_view Next()
    {
        // For "  element vertex 12" start is 2 and end is 9, which gives "element" and leaves "
        // vertex 12". On a used-up line both equal the remaining size, so substr stays in range
        // and the word is empty.
        const size_t start = FirstNot(0, true);
        const size_t end = FirstNot(start, false);
        const std::string_view word = mRest.substr(start, end - start);
        mRest.remove_prefix(end);
        return word;
    }

private:
    // The cast is needed because isspace is undefined for most negative values, which a plain char
    // can hold. A carriage return counts as blank, so keywords also match in files with CRLF line
    // ends.
    static bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
    // The first position from `from` whose character is not blank (blank false: is blank).
    size_t FirstNot(size_t from, bool blank) const
    {
        while (from < mRest.size() && IsBlank(mRest[from]) == blank)
            ++from;
        return from;
    }

    std::string_view mRest;
};

using PlyFileImpl = PlyFile::PlyFileImpl;

// The digits at the start of the word as an unsigned number; 0 without digits. A number too
// large for 64 bits saturates, so that later size checks refuse it. A word that is more than
// digits is kept in the element as its malformed count.
void ReadCount(std::string_view word, PlyElement& element)
{
    // "12abc" gives 12 with end at the "a", so the word is kept as malformed; "-1" fails at once
    // with end still at its start. Digits that overflow are consumed whole, so such a count
    // saturates without being marked malformed.
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), element.mCount);
    if (error == std::errc::result_out_of_range)
        element.mCount = std::numeric_limits<uint64_t>::max();
    else if (error != std::errc())
        element.mCount = 0;
    if (word.empty() || end != word.data() + word.size())
        element.mMalformedCount = std::string(word);
}

std::string AfterPrefix(const std::string& line, size_t length)
{
    // The length covers the keyword and one separator, 8 for "comment " and 9 for "obj_info ". A
    // bare "comment" has only 7 characters, where substr(8) would throw.
    return line.size() > length ? line.substr(length) : std::string();
}

void ParseFormat(PlyFileImpl& impl, Words& words)
{
    // Flags are set here but not cleared, so several format lines add up; an unknown name changes
    // nothing.
    const std::string_view format = words.Next();
    if (format == "binary_little_endian") {
        impl.mIsBinary = true;
    } else if (format == "binary_big_endian") {
        impl.mIsBinary = true;
        impl.mIsBigEndian = true;
    } else if (format == "ascii") {
        impl.mNamesAscii = true;
    }
}

void ParseElement(PlyFileImpl& impl, Words& words)
{
    PlyElement element;
    element.mName = words.Next();
    ReadCount(words.Next(), element);
    impl.mElements.push_back(std::move(element));
}

void ParseProperty(PlyFileImpl& impl, Words& words)
{
    if (impl.mElements.empty())
        throw std::runtime_error("no elements defined; file is malformed");
    PlyProperty property;
    const std::string_view type = words.Next();
    // "property list uchar int indices" gives count type UINT8, item type INT32 and the name
    // "indices"; the calls to Next must keep that order.
    if (type == "list") {
        property.mIsList = true;
        property.mListCountType = property_type_from_string(words.Next());
        property.mType = property_type_from_string(words.Next());
    } else {
        property.mType = property_type_from_string(type);
    }
    property.mName = words.Next();
    impl.mElements.back().mProperties.push_back(std::move(property));
}

bool IsMagic(std::string_view word) { return word == "ply" || word == "PLY"; }

} // namespace

int64_t find_element(std::string_view key, const std::vector<PlyElement>& list)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].mName == key)
            return static_cast<int64_t>(i);
    return -1;
}

int64_t find_property(std::string_view key, const std::vector<PlyProperty>& list)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].mName == key)
            return static_cast<int64_t>(i);
    return -1;
}

PlyFile::PlyFile() : mImpl(std::make_unique<PlyFileImpl>()) {}

// Defined where PlyFileImpl is complete, since unique_ptr needs the full type to delete it.
PlyFile::~PlyFile() = default;

bool PlyFile::parse_header(std::istream& stream)
{
    bool result = true;
    bool first = true;
    std::string line;
    while (std::getline(stream, line)) {
        Words words(line);
        const std::string_view keyword = words.Next();
        // The first line decides this even when it is blank; a magic word further down is just
        // skipped.
        if (first)
            mImpl->mStartsWithMagic = IsMagic(keyword);
        first = false;
        if (keyword.empty() || IsMagic(keyword)) {
            continue;
        } else if (keyword == "comment") {
            mImpl->mComments.push_back(AfterPrefix(line, 8));
        } else if (keyword == "format") {
            ParseFormat(*mImpl, words);
        } else if (keyword == "element") {
            ParseElement(*mImpl, words);
        } else if (keyword == "property") {
            ParseProperty(*mImpl, words);
        } else if (keyword == "obj_info") {
            mImpl->mObjInfo.push_back(AfterPrefix(line, 9));
        } else if (keyword == "end_header") {
            mImpl->mHasEndHeader = true;
            // getline has already consumed the line break, so another read would eat into the data
            // section.
            break;
        } else {
            result = false;
        }
    }
    return result;
}

bool PlyFile::is_binary_file() const { return mImpl->mIsBinary; }

bool PlyFile::is_big_endian() const { return mImpl->mIsBigEndian; }

bool PlyFile::is_ascii_file() const { return mImpl->mNamesAscii && !mImpl->mIsBinary; }

bool PlyFile::starts_with_magic() const { return mImpl->mStartsWithMagic; }

bool PlyFile::has_end_header() const { return mImpl->mHasEndHeader; }

std::vector<PlyElement> PlyFile::get_elements() const { return mImpl->mElements; }

std::vector<std::string>& PlyFile::get_comments() { return mImpl->mComments; }

const std::vector<std::string>& PlyFile::get_comments() const { return mImpl->mComments; }

std::vector<std::string>& PlyFile::get_info() { return mImpl->mObjInfo; }

const std::vector<std::string>& PlyFile::get_info() const { return mImpl->mObjInfo; }

} // namespace tinyply

#include "Brimlow/PlyHeader.h"

#include <charconv>
#include <limits>
#include <cctype>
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
    explicit Words(std::string_view line) : mRest(line) {}

    // The next word; empty at the end of the line.
    std::string_view Next()
    {
        const size_t start = FirstNot(0, true);
        const size_t end = FirstNot(start, false);
        const std::string_view word = mRest.substr(start, end - start);
        mRest.remove_prefix(end);
        return word;
    }

private:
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

} // namespace

struct PlyFile::PlyFileImpl {
    bool mIsBinary = false;
    bool mIsBigEndian = false;
    bool mHasEndHeader = false;
    std::vector<PlyElement> mElements;
    std::vector<std::string> mComments;
    std::vector<std::string> mObjInfo;

    void ParseFormat(Words& words);
    void ParseElement(Words& words);
    void ParseProperty(Words& words);
};

namespace {

// The digits at the start of the word as an unsigned number; 0 without digits. A number too
// large for 64 bits saturates, so that later size checks refuse it.
uint64_t LeadingCount(std::string_view word)
{
    uint64_t count = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), count);
    (void)end;
    if (error == std::errc::result_out_of_range)
        return std::numeric_limits<uint64_t>::max();
    return error == std::errc() ? count : 0;
}

std::string AfterPrefix(const std::string& line, size_t length)
{
    return line.size() > length ? line.substr(length) : std::string();
}

} // namespace

void PlyFile::PlyFileImpl::ParseFormat(Words& words)
{
    const std::string_view format = words.Next();
    if (format == "binary_little_endian") {
        mIsBinary = true;
    } else if (format == "binary_big_endian") {
        mIsBinary = true;
        mIsBigEndian = true;
    }
}

void PlyFile::PlyFileImpl::ParseElement(Words& words)
{
    PlyElement element;
    element.mName = words.Next();
    element.mCount = LeadingCount(words.Next());
    mElements.push_back(std::move(element));
}

void PlyFile::PlyFileImpl::ParseProperty(Words& words)
{
    if (mElements.empty())
        throw std::runtime_error("no elements defined; file is malformed");
    PlyProperty property;
    const std::string_view type = words.Next();
    if (type == "list") {
        property.mIsList = true;
        property.mListCountType = property_type_from_string(words.Next());
        property.mType = property_type_from_string(words.Next());
    } else {
        property.mType = property_type_from_string(type);
    }
    property.mName = words.Next();
    mElements.back().mProperties.push_back(std::move(property));
}

PlyFile::PlyFile() : mImpl(std::make_unique<PlyFileImpl>()) {}

PlyFile::~PlyFile() = default;

bool PlyFile::parse_header(std::istream& stream)
{
    bool result = true;
    std::string line;
    while (std::getline(stream, line)) {
        Words words(line);
        const std::string_view keyword = words.Next();
        if (keyword.empty() || keyword == "ply" || keyword == "PLY") {
            continue;
        } else if (keyword == "comment") {
            mImpl->mComments.push_back(AfterPrefix(line, 8));
        } else if (keyword == "format") {
            mImpl->ParseFormat(words);
        } else if (keyword == "element") {
            mImpl->ParseElement(words);
        } else if (keyword == "property") {
            mImpl->ParseProperty(words);
        } else if (keyword == "obj_info") {
            mImpl->mObjInfo.push_back(AfterPrefix(line, 9));
        } else if (keyword == "end_header") {
            mImpl->mHasEndHeader = true;
            break;
        } else {
            result = false;
        }
    }
    return result;
}

bool PlyFile::is_binary_file() const { return mImpl->mIsBinary; }

bool PlyFile::is_big_endian() const { return mImpl->mIsBigEndian; }

bool PlyFile::has_end_header() const { return mImpl->mHasEndHeader; }

std::vector<PlyElement> PlyFile::get_elements() const { return mImpl->mElements; }

const std::vector<std::string>& PlyFile::get_comments() const { return mImpl->mComments; }

const std::vector<std::string>& PlyFile::get_info() const { return mImpl->mObjInfo; }

} // namespace tinyply

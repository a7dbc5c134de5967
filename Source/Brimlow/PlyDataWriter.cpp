// PlyFile's writer: properties with their values, then a whole file, binary or ascii.
#include "Brimlow/PlyFileImpl.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <ostream>

namespace tinyply {

namespace {

using PlyFileImpl = PlyFile::PlyFileImpl;

// HeaderText declares binary data as binary_little_endian and DataWriter copies values byte for
// byte, so on a big-endian machine the data would contradict its header.
static_assert(std::endian::native == std::endian::little, "binary files are written in the machine's byte order");

// A name a header line can hold: one word of printable characters.
void CheckName(std::string_view name)
{
    // The cast makes bytes from 128 up compare as large numbers where char is signed, so UTF-8
    // names pass. A blank is refused because it would split the name into two header words.
    const bool printable = std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) > ' ' && c != 127; });
    if (name.empty() || !printable)
        throw std::invalid_argument(fmt::format("\"{}\" cannot be a name in a PLY header", name));
}

// Unlike a name, a comment may hold blanks. A line break would start a new header line:
// "a\nend_header" would end the header early.
void CheckLine(std::string_view text)
{
    if (text.find_first_of("\r\n") != std::string_view::npos)
        throw std::invalid_argument(fmt::format("\"{}\" cannot be a header line: it holds a line break", text));
}

// The largest list count the type can hold.
uint64_t LargestCount(Type type)
{
    // Gives 255 for an unsigned 8-bit type and 127 for a signed one. Callers check IsCountType
    // first, since the maximum of a floating-point type does not fit the cast.
    return VisitType(type, [](auto zero) { return static_cast<uint64_t>(std::numeric_limits<decltype(zero)>::max()); });
}

// The number of value bytes of `count` rows, or an error when it does not fit in 64 bits.
uint64_t ValueBytes(uint64_t count, uint64_t valuesPerRow, Type type)
{
    const uint64_t size = static_cast<uint64_t>(property_type_size(type));
    // Dividing the limit avoids forming a product that could wrap. With 3 values of 4 bytes, up to
    // 1537228672809129301 rows pass. Zero values per row, as in a list of no items, must skip the
    // division.
    if (valuesPerRow != 0 && count > std::numeric_limits<uint64_t>::max() / valuesPerRow / size)
        throw std::invalid_argument(fmt::format("{} rows of {} values are too many to write", count, valuesPerRow));
    return count * valuesPerRow * size;
}

// Refuses names a header cannot hold, unknown types and lists that cannot be counted.
void CheckAddition(std::string_view elementKey, const std::vector<std::string>& propertyKeys, Type type,
                   Type listType, uint64_t listCount)
{
    CheckName(elementKey);
    if (propertyKeys.empty())
        throw std::invalid_argument(fmt::format("no properties to add to the element \"{}\"", elementKey));
    for (size_t i = 0; i < propertyKeys.size(); ++i) {
        CheckName(propertyKeys[i]);
        // Each name is compared with those after it. ElementToAddTo cannot find such a repeat,
        // because it looks only at properties the element already has.
        if (std::find(propertyKeys.begin() + static_cast<ptrdiff_t>(i) + 1, propertyKeys.end(), propertyKeys[i]) !=
            propertyKeys.end())
            throw std::invalid_argument(fmt::format("the property \"{}\" is named twice", propertyKeys[i]));
    }
    if (type == Type::INVALID)
        throw std::invalid_argument("properties of an unknown type cannot be written");
    // INVALID as the list type means the properties are plain values; the remaining checks concern
    // lists.
    if (listType == Type::INVALID)
        return;
    if (propertyKeys.size() != 1)
        throw std::invalid_argument("a list property is added alone");
    if (!IsCountType(listType))
        throw std::invalid_argument("a list is counted by an integer type");
    // ListLength narrows the count to this type without a check of its own: 300 items in an
    // unsigned 8-bit count would be written as 44.
    if (listCount > LargestCount(listType))
        throw std::invalid_argument(
            fmt::format("{} items cannot be counted in a {}", listCount, PropertyTable.at(listType).mName));
}

// The index of the element the properties go to: the element of that name, which must have
// `count` rows and none of the properties, or a new one.
uint32_t ElementToAddTo(PlyFileImpl& impl, std::string_view elementKey, const std::vector<std::string>& propertyKeys,
                        uint64_t count)
{
    const int64_t index = find_element(elementKey, impl.mElements);
    if (index < 0) {
        // Appending leaves earlier indexes unchanged, which matters because mWritten and mRequests
        // are keyed by them. It may also move the elements, so the caller gets an index and not a
        // reference.
        impl.mElements.push_back(PlyElement{std::string(elementKey), count, {}, {}});
        return static_cast<uint32_t>(impl.mElements.size() - 1);
    }
    const PlyElement& element = impl.mElements[static_cast<size_t>(index)];
    if (element.mCount != count)
        throw std::invalid_argument(
            fmt::format("the element \"{}\" has {} rows, not {}", elementKey, element.mCount, count));
    for (const std::string& key : propertyKeys)
        if (find_property(key, element.mProperties) >= 0)
            throw std::invalid_argument(
                fmt::format("the element \"{}\" has the property \"{}\" already", elementKey, key));
    return static_cast<uint32_t>(index);
}

// Elements and properties are listed in the order in which write and WriteRows emit their values;
// a reader has only this order to tell the values apart.
std::string HeaderText(const PlyFileImpl& impl, bool isBinary)
{
    std::string text = fmt::format("ply\nformat {} 1.0\n", isBinary ? "binary_little_endian" : "ascii");
    for (const std::string& comment : impl.mComments)
        text += fmt::format("comment {}\n", comment);
    for (const std::string& info : impl.mObjInfo)
        text += fmt::format("obj_info {}\n", info);
    for (const PlyElement& element : impl.mElements) {
        text += fmt::format("element {} {}\n", element.mName, element.mCount);
        for (const PlyProperty& property : element.mProperties) {
            const std::string& type = PropertyTable.at(property.mType).mName;
            if (property.mIsList)
                text += fmt::format("property list {} {} {}\n", PropertyTable.at(property.mListCountType).mName, type,
                                    property.mName);
            else
                text += fmt::format("property {} {}\n", type, property.mName);
        }
    }
    return text + "end_header\n";
}

// Every property of every element must have values to write.
void CheckEveryPropertyHasValues(const PlyFileImpl& impl)
{
    for (size_t i = 0; i < impl.mElements.size(); ++i) {
        const PlyElement& element = impl.mElements[i];
        const auto written = impl.mWritten.find(static_cast<uint32_t>(i));
        // Groups never overlap, because each addition appends new properties, so the sum reaches
        // the property count only when every property belongs to a group. An element without
        // properties passes with 0 of 0.
        size_t covered = 0;
        if (written != impl.mWritten.end())
            for (const PlyFileImpl::ValueGroup& group : written->second)
                covered += group.mCount;
        if (covered < element.mProperties.size())
            throw std::invalid_argument(fmt::format("the property \"{}\" of the element \"{}\" has no values to write",
                                                    element.mProperties[covered].mName, element.mName));
    }
}

// Collects the data section and hands it to the stream in blocks.
class DataWriter {
public:
    DataWriter(std::ostream& stream, bool isBinary) : mStream(stream), mIsBinary(isBinary) {}

    void Values(Type type, const uint8_t* values, size_t count)
    {
        const size_t size = static_cast<size_t>(property_type_size(type));
        if (mIsBinary) {
            mBlock.append(reinterpret_cast<const char*>(values), count * size);
        } else {
            VisitType(type, [&](auto zero) {
                for (size_t i = 0; i < count; ++i) {
                    decltype(zero) value{};
                    // The bytes carry no alignment guarantee for the value's type, so each value
                    // is copied out before use.
                    std::memcpy(&value, values + i * size, size);
                    // The blank separates values and EndRow relies on it after the last one. For
                    // floating-point values, "{}" gives the shortest text that reads back as the
                    // same value.
                    fmt::format_to(std::back_inserter(mBlock), "{} ", +value); // int8 as a number
                }
            });
        }
    }

    // Must come before the row's items. Going through Values writes the length as binary or text
    // like any other value; CheckAddition has made sure that it fits the type.
    void ListLength(Type type, uint64_t length)
    {
        VisitType(type, [&](auto zero) {
            const auto value = static_cast<decltype(zero)>(length);
            Values(type, reinterpret_cast<const uint8_t*>(&value), 1);
        });
    }

    // Ends a row that has values; the block goes to the stream between rows only.
    void EndRow()
    {
        if (!mIsBinary) {
            // There is always a blank to remove: a group has at least one value per row, or a list
            // length, so an empty list turns "0 " into "0\n".
            mBlock.pop_back(); // the blank after the row's last value
            mBlock += '\n';
        }
        // The block can pass 1 MiB by up to one row before it is written.
        if (mBlock.size() >= (1 << 20))
            Flush();
    }

    void Flush()
    {
        mStream.write(mBlock.data(), static_cast<std::streamsize>(mBlock.size()));
        mBlock.clear();
    }

private:
    std::ostream& mStream;
    bool mIsBinary;
    std::string mBlock;
};

// Each group stores its own rows contiguously, while the file needs all groups of row 0, then all
// of row 1. With 3 values of 4 bytes, a group's row 2 starts at byte 24.
void WriteRows(const PlyElement& element, const std::vector<PlyFileImpl::ValueGroup>& groups, DataWriter& writer)
{
    for (uint64_t row = 0; row < element.mCount; ++row) {
        for (const PlyFileImpl::ValueGroup& group : groups) {
            // All properties of a group share one type, and a list is alone in its group, so the
            // first property speaks for the whole group.
            const PlyProperty& first = element.mProperties[group.mFirst];
            const uint64_t values = first.mIsList ? first.mListCount : group.mCount;
            // List lengths are not part of the value buffer, so they do not count towards the
            // row's bytes.
            const uint64_t rowBytes = ValueBytes(1, values, first.mType);
            if (first.mIsList)
                writer.ListLength(first.mListCountType, values);
            writer.Values(first.mType, group.mValues.mBuffer.data() + row * rowBytes, static_cast<size_t>(values));
        }
        writer.EndRow();
    }
}

} // namespace

// The values come row by row, lists without their lengths: 2 rows of 3 values of 4 bytes take
// exactly 24 bytes. Every check comes before the first change to the elements, so refused
// arguments leave them as they were.
void PlyFile::add_properties_to_element(std::string_view elementKey, const std::vector<std::string>& propertyKeys,
                                        Type type, uint64_t count, std::span<const uint8_t> values, Type listType,
                                        uint64_t listCount)
{
    const bool isList = listType != Type::INVALID;
    CheckAddition(elementKey, propertyKeys, type, listType, listCount);
    const uint64_t expected = ValueBytes(count, isList ? listCount : propertyKeys.size(), type);
    if (values.size() != expected)
        throw std::invalid_argument(fmt::format("{} bytes of values given, {} expected", values.size(), expected));
    const uint32_t index = ElementToAddTo(*mImpl, elementKey, propertyKeys, count);
    PlyElement& element = mImpl->mElements[index];

    // The group's first index is the property count before the new properties are appended below,
    // so this must come before that loop.
    PlyFileImpl::ValueGroup group{element.mProperties.size(), propertyKeys.size(), {type, isList, count, {}, {}}};
    // The group keeps its own copy, so the caller's values need not outlive the call.
    group.mValues.mBuffer.assign(values.begin(), values.end());
    if (isList)
        group.mValues.mListLengths.assign(count, listCount);
    for (const std::string& key : propertyKeys)
        element.mProperties.push_back(PlyProperty{key, type, isList, listType, isList ? listCount : 0});
    mImpl->mWritten[index].push_back(std::move(group));
}

// All checks run and the header text is complete before the first byte goes out, so refused
// content leaves the stream untouched.
void PlyFile::write(std::ostream& stream, bool isBinary)
{
    for (const std::string& line : mImpl->mComments)
        CheckLine(line);
    for (const std::string& line : mImpl->mObjInfo)
        CheckLine(line);
    CheckEveryPropertyHasValues(*mImpl);

    const std::string header = HeaderText(*mImpl, isBinary);
    stream.write(header.data(), static_cast<std::streamsize>(header.size()));
    DataWriter writer(stream, isBinary);
    for (size_t i = 0; i < mImpl->mElements.size(); ++i) {
        const auto written = mImpl->mWritten.find(static_cast<uint32_t>(i));
        // An element without groups has no properties here, so it adds nothing to the data
        // whatever its row count.
        if (written != mImpl->mWritten.end())
            WriteRows(mImpl->mElements[i], written->second, writer);
    }
    writer.Flush();
    stream.flush();
    // A failed stream stays failed and ignores later writes, so this one test covers the header,
    // every block and the final flush.
    if (!stream)
        throw std::runtime_error("failed to write the PLY file");
    // read picks its value source and byte order from these flags, so they change only once the
    // file has been written.
    mImpl->mIsBinary = isBinary;
    mImpl->mIsBigEndian = false;
}

} // namespace tinyply

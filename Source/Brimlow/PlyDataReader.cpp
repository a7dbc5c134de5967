// PlyFile's general data reader: the data section, binary or ascii, into typed buffers of the
// properties asked for.
#include "Brimlow/PlyFileImpl.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <istream>

namespace tinyply {

namespace {

using PlyFileImpl = PlyFile::PlyFileImpl;

enum class ReadResult { Value, End, NotAValue };

// The values of a data section, one at a time, in the machine's byte order.
class ValueSource {
public:
    virtual ~ValueSource() = default;
    // Reads one value of `type` (a known type) into `out`.
    virtual ReadResult Read(Type type, uint8_t* out) = 0;
    // The text of the last value that was not one, for messages.
    virtual std::string LastWord() const { return {}; }
};

// Binary values through a block buffer of their own, so that a value costs a copy, not a
// stream call. The stream is read past the values taken: the data section ends the file.
class BinarySource final : public ValueSource {
public:
    BinarySource(std::istream& stream, bool bigEndian)
        : mStream(stream), mSwap(bigEndian != (std::endian::native == std::endian::big))
    {
    }

    ReadResult Read(Type type, uint8_t* out) override
    {
        const size_t size = static_cast<size_t>(property_type_size(type));
        if (mEnd - mNext < static_cast<ptrdiff_t>(size) && !Refill(size))
            return ReadResult::End;
        std::memcpy(out, mNext, size);
        mNext += size;
        if (mSwap)
            std::reverse(out, out + size);
        return ReadResult::Value;
    }

private:
    // Keeps the bytes not taken yet and reads up to a block after them; false when fewer than
    // `size` bytes remain.
    bool Refill(size_t size)
    {
        const size_t kept = static_cast<size_t>(mEnd - mNext);
        std::memmove(mBlock.data(), mNext, kept);
        mStream.read(reinterpret_cast<char*>(mBlock.data() + kept), static_cast<std::streamsize>(mBlock.size() - kept));
        mNext = mBlock.data();
        mEnd = mNext + kept + static_cast<size_t>(mStream.gcount());
        return static_cast<size_t>(mEnd - mNext) >= size;
    }

    std::istream& mStream;
    bool mSwap;
    std::vector<uint8_t> mBlock = std::vector<uint8_t>(64 << 10);
    const uint8_t* mNext = mBlock.data();
    const uint8_t* mEnd = mBlock.data();
};

// Ascii values: blank-separated words, each the whole text of one number.
class AsciiSource final : public ValueSource {
public:
    explicit AsciiSource(std::istream& stream) : mStream(stream) {}

    ReadResult Read(Type type, uint8_t* out) override
    {
        if (!(mStream >> mWord))
            return ReadResult::End;
        return VisitType(type, [&](auto zero) {
            decltype(zero) value{};
            const char* end = mWord.data() + mWord.size();
            const auto [stop, error] = std::from_chars(mWord.data(), end, value);
            if (error != std::errc() || stop != end)
                return ReadResult::NotAValue;
            std::memcpy(out, &value, sizeof value);
            return ReadResult::Value;
        });
    }

    std::string LastWord() const override { return mWord; }

private:
    std::istream& mStream;
    std::string mWord;
};

// Reads the rows of one element, keeping the values of the properties asked for.
class ElementReader {
public:
    ElementReader(const PlyElement& element, std::vector<PlyFileImpl::Request>* requests, ValueSource& source)
        : mElement(element), mSource(source), mDestinations(element.mProperties.size())
    {
        CheckElement();
        if (requests == nullptr)
            return;
        for (PlyFileImpl::Request& request : *requests) {
            PlyData* data = request.mData.get();
            const size_t valueSize = static_cast<size_t>(property_type_size(data->mType));
            const size_t rowSize = data->mIsList ? 0 : valueSize * request.mProperties.size();
            mData.push_back({data, rowSize});
            for (size_t i = 0; i < request.mProperties.size(); ++i)
                mDestinations[request.mProperties[i]] = {data, i * valueSize, rowSize};
        }
    }

    void ReadRows()
    {
        if (mElement.mProperties.empty())
            return; // rows without properties take no bytes, however many the header counts
        for (uint64_t row = 0; row < mElement.mCount; ++row) {
            for (const auto& [data, rowSize] : mData)
                data->mBuffer.resize(data->mBuffer.size() + rowSize);
            for (size_t p = 0; p < mElement.mProperties.size(); ++p) {
                const PlyProperty& property = mElement.mProperties[p];
                const Destination& destination = mDestinations[p];
                if (property.mIsList)
                    ReadList(property, destination.mData, row);
                else
                    ReadValue(property, ValueAddress(destination, row), row);
            }
            for (const auto& [data, rowSize] : mData)
                data->mCount = row + 1;
        }
    }

private:
    void CheckElement() const
    {
        if (mElement.mMalformedCount)
            throw std::runtime_error(fmt::format("the element \"{}\" has the count \"{}\", which is not a number",
                                                 mElement.mName, *mElement.mMalformedCount));
        for (const PlyProperty& property : mElement.mProperties) {
            if (property.mType == Type::INVALID)
                throw std::runtime_error(fmt::format("the property \"{}\" of the element \"{}\" has an unknown type",
                                                     property.mName, mElement.mName));
            if (property.mIsList && !IsCountType(property.mListCountType))
                throw std::runtime_error(fmt::format("the list \"{}\" of the element \"{}\" has no integer count type",
                                                     property.mName, mElement.mName));
        }
    }

    void ReadValue(const PlyProperty& property, uint8_t* out, uint64_t row)
    {
        switch (mSource.Read(property.mType, out)) {
        case ReadResult::Value: return;
        case ReadResult::End:
            throw std::runtime_error(fmt::format("the data ends in row {} of {} of the element \"{}\"", row + 1,
                                                 mElement.mCount, mElement.mName));
        case ReadResult::NotAValue:
            throw std::runtime_error(fmt::format("\"{}\" in row {} of the element \"{}\" is not a value of the "
                                                 "property \"{}\" of type {}",
                                                 mSource.LastWord(), row + 1, mElement.mName, property.mName,
                                                 PropertyTable.at(property.mType).mName));
        }
    }

    // The item count of a list row, which must not be negative.
    uint64_t ReadListLength(const PlyProperty& property, uint64_t row)
    {
        uint8_t bytes[8];
        PlyProperty count = property;
        count.mType = property.mListCountType;
        ReadValue(count, bytes, row);
        const int64_t length = VisitType(count.mType, [&](auto zero) {
            decltype(zero) value{};
            std::memcpy(&value, bytes, sizeof value);
            return static_cast<int64_t>(value);
        });
        if (length < 0)
            throw std::runtime_error(fmt::format("the list \"{}\" in row {} of the element \"{}\" has {} items",
                                                 property.mName, row + 1, mElement.mName, length));
        return static_cast<uint64_t>(length);
    }

    // Items are kept one at a time, so that a hostile count costs memory only for items read.
    void ReadList(const PlyProperty& property, PlyData* data, uint64_t row)
    {
        const uint64_t length = ReadListLength(property, row);
        const size_t size = static_cast<size_t>(property_type_size(property.mType));
        for (uint64_t i = 0; i < length; ++i) {
            if (data != nullptr)
                data->mBuffer.resize(data->mBuffer.size() + size);
            ReadValue(property, data != nullptr ? data->mBuffer.data() + data->mBuffer.size() - size : mScratch, row);
        }
        if (data != nullptr)
            data->mListLengths.push_back(length);
    }

    // Where a property's values go: the data that asked for it (null: none), the value's offset
    // in the data's rows and their size (0 for a list, whose items are appended).
    struct Destination {
        PlyData* mData = nullptr;
        size_t mOffset = 0;
        size_t mRowSize = 0;
    };

    uint8_t* ValueAddress(const Destination& destination, uint64_t row)
    {
        if (destination.mData == nullptr)
            return mScratch;
        return destination.mData->mBuffer.data() + row * destination.mRowSize + destination.mOffset;
    }

    const PlyElement& mElement;
    ValueSource& mSource;
    std::vector<Destination> mDestinations;         // per property of the element
    std::vector<std::pair<PlyData*, size_t>> mData; // every request's data with its row size
    uint8_t mScratch[8] = {};                       // where values not asked for go
};

// The indexes of the properties asked for: each in the element, asked for once, of one type,
// and a list only alone.
std::vector<size_t> AskedProperties(const PlyElement& element, const std::vector<std::string>& propertyKeys,
                                    const std::vector<PlyFileImpl::Request>& earlier)
{
    std::vector<size_t> asked;
    for (const std::string& key : propertyKeys) {
        const int64_t found = find_property(key, element.mProperties);
        if (found < 0)
            throw std::invalid_argument(fmt::format("the element \"{}\" has no property \"{}\"", element.mName, key));
        const auto property = static_cast<size_t>(found);
        const auto askedIn = [&](const std::vector<size_t>& list) { return std::ranges::count(list, property) > 0; };
        if (askedIn(asked) || std::ranges::any_of(earlier, [&](const auto& r) { return askedIn(r.mProperties); }))
            throw std::invalid_argument(fmt::format("the property \"{}\" is asked for twice", key));
        asked.push_back(property);
    }
    const PlyProperty& first = element.mProperties[asked.front()];
    for (const size_t property : asked) {
        if (element.mProperties[property].mIsList && asked.size() > 1)
            throw std::invalid_argument(
                fmt::format("the list \"{}\" must be asked for alone", element.mProperties[property].mName));
        if (element.mProperties[property].mType != first.mType)
            throw std::invalid_argument(
                fmt::format("the properties asked for of the element \"{}\" have different types", element.mName));
    }
    return asked;
}

} // namespace

std::shared_ptr<PlyData> PlyFile::request_properties_from_element(std::string_view elementKey,
                                                                  const std::vector<std::string>& propertyKeys)
{
    const int64_t index = find_element(elementKey, mImpl->mElements);
    if (index < 0)
        throw std::invalid_argument(fmt::format("the element \"{}\" is not in the header", elementKey));
    if (propertyKeys.empty())
        throw std::invalid_argument(fmt::format("no properties of the element \"{}\" asked for", elementKey));
    const PlyElement& element = mImpl->mElements[static_cast<size_t>(index)];
    std::vector<PlyFileImpl::Request>& requests = mImpl->mRequests[static_cast<uint32_t>(index)];

    PlyFileImpl::Request request{AskedProperties(element, propertyKeys, requests), std::make_shared<PlyData>()};
    const PlyProperty& first = element.mProperties[request.mProperties.front()];
    request.mData->mType = first.mType;
    request.mData->mIsList = first.mIsList;
    requests.push_back(request);
    return request.mData;
}

void PlyFile::read(std::istream& stream)
{
    BinarySource binary(stream, mImpl->mIsBigEndian);
    AsciiSource ascii(stream);
    ValueSource& source = mImpl->mIsBinary ? static_cast<ValueSource&>(binary) : ascii;
    for (size_t i = 0; i < mImpl->mElements.size(); ++i) {
        const auto request = mImpl->mRequests.find(static_cast<uint32_t>(i));
        ElementReader(mImpl->mElements[i], request != mImpl->mRequests.end() ? &request->second : nullptr, source)
            .ReadRows();
    }
}

} // namespace tinyply

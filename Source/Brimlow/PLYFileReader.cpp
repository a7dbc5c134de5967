#include "Brimlow/PLYFileReader.h"

#include "Brimlow/ModelFile.h"
#include "Brimlow/ParallelFor.h"
#include "Brimlow/PlyHeader.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <sstream>

namespace {

using PLYData = PLYFileReader::PLYData;

constexpr std::string_view kNoSplats = "File doesn't contain gaussian splats. ";
constexpr std::string_view kNoCompressedSplats = "File doesn't contain compressed gaussian splats. ";
constexpr std::string_view kTruncated = "The file is shorter than its header announces.";

// Where the bytes of a model come from: a file on disk or a block in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Copies exactly `size` bytes from `offset`; false when the source ends first.
    virtual bool Read(uint64_t offset, uint8_t* destination, uint64_t size) const = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : mBytes(bytes) {}
    uint64_t Size() const override { return mBytes.size(); }
    bool Read(uint64_t offset, uint8_t* destination, uint64_t size) const override
    {
        if (offset > mBytes.size() || size > mBytes.size() - offset)
            return false;
        std::memcpy(destination, mBytes.data() + offset, size);
        return true;
    }

private:
    std::span<const uint8_t> mBytes;
};

// Reads large blocks in pieces on the executor's threads, all through the one handle of the
// file, straight into the destination: one copy, spread over the cores.
class FileSource final : public ByteSource {
public:
    FileSource(const splat::ModelFile& file, const splat::Executor& executor) : mFile(file), mExecutor(executor) {}
    uint64_t Size() const override { return mFile.Size(); }
    bool Read(uint64_t offset, uint8_t* destination, uint64_t size) const override
    {
        constexpr uint64_t kPiece = uint64_t(8) << 20;
        std::atomic<bool> complete{true};
        splat::ParallelFor(mExecutor, (size + kPiece - 1) / kPiece, 1, [&](size_t begin, size_t end) {
            const uint64_t from = begin * kPiece;
            const uint64_t to = std::min<uint64_t>(size, end * kPiece);
            if (!mFile.Read(offset + from, destination + from, to - from))
                complete = false;
        });
        return complete;
    }

private:
    const splat::ModelFile& mFile;
    const splat::Executor& mExecutor;
};

// The bytes of a source from its start, in blocks, as a stream for the header parser: the
// header is parsed once, as it is read, and never beyond kMaxHeaderLength bytes.
class HeaderStreamBuffer final : public std::streambuf {
public:
    static constexpr uint64_t kBlock = 64 << 10;
    static constexpr uint64_t kMaxHeaderLength = 16 << 20;

    explicit HeaderStreamBuffer(const ByteSource& source)
        : mSource(source)
        , mLimit(std::min(source.Size(), kMaxHeaderLength))
    {
    }

    // Bytes handed to the parser so far.
    uint64_t Consumed() const { return mBlockStart + static_cast<uint64_t>(gptr() - eback()); }
    // Whether the parser wanted more than the cap while the file goes on.
    bool HitCap() const { return mHitCap; }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        mBlockStart += static_cast<uint64_t>(egptr() - eback());
        const uint64_t length = std::min(kBlock, mLimit - mBlockStart);
        if (length == 0) {
            mHitCap = mLimit < mSource.Size();
            return traits_type::eof();
        }
        mBlock.resize(length);
        if (!mSource.Read(mBlockStart, reinterpret_cast<uint8_t*>(mBlock.data()), length))
            QE_THROW_LOAD("Failed to open the file.");
        setg(mBlock.data(), mBlock.data(), mBlock.data() + length);
        return traits_type::to_int_type(*gptr());
    }

private:
    const ByteSource& mSource;
    uint64_t mLimit;
    uint64_t mBlockStart = 0;
    std::string mBlock;
    bool mHitCap = false;
};

struct Header {
    std::unique_ptr<tinyply::PlyFile> mPly;
    uint64_t mDataOffset = 0;
};

// Parses the header and checks that it ends: with the line "end_header" followed by a line
// feed or by the end of the file, within kMaxHeaderLength bytes.
Header ReadHeader(const ByteSource& source)
{
    HeaderStreamBuffer buffer(source);
    std::istream stream(&buffer);
    Header header{std::make_unique<tinyply::PlyFile>()};
    header.mPly->parse_header(stream);
    // A last line that ran into the end of the stream is whole only at the end of the file.
    const bool cut = stream.eof() && buffer.HitCap();
    if (cut || (!header.mPly->has_end_header() && buffer.HitCap()))
        QE_THROW_LOAD("Unexpected file format. The header is longer than {} MiB.",
                      HeaderStreamBuffer::kMaxHeaderLength >> 20);
    header.mDataOffset = buffer.Consumed();
    return header;
}

// Reads the digits of an "f_rest_" suffix as the standard string-to-integer conversion does
// (optional sign, digits, stop at the first other character); false without digits or when
// the number leaves the 32-bit range.
bool RestIndex(std::string_view suffix, int32_t& index)
{
    if (suffix.starts_with('+'))
        suffix.remove_prefix(1);
    const auto [end, error] = std::from_chars(suffix.data(), suffix.data() + suffix.size(), index);
    (void)end;
    return error == std::errc();
}

// What one property name of a plain file is for: the offset field it fills and the counter
// of its group; both null for a property the splats do not use.
struct PropertyUse {
    int32_t* mOffset = nullptr;
    int* mCounter = nullptr;
};

struct Counters {
    int mPosition = 0;
    int mDc = 0;
    int mRest = 0;
    int mScale = 0;
    int mRotation = 0;
    int mOpacity = 0;
};

int IndexIn(std::string_view name, std::initializer_list<std::string_view> names)
{
    int index = 0;
    for (const std::string_view candidate : names) {
        if (candidate == name)
            return index;
        ++index;
    }
    return -1;
}

// A name from a header as a message quotes it: cut to a few dozen characters (at a character
// boundary of UTF-8), so that a hostile header cannot make the message huge.
std::string ForMessage(std::string_view name)
{
    constexpr size_t kLength = 64;
    if (name.size() <= kLength)
        return std::string(name);
    size_t cut = kLength - 3;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut; // not inside a character of several bytes
    return std::string(name.substr(0, cut)) + "...";
}

[[noreturn]] void ThrowUnexpectedProperty(const std::string& name)
{
    QE_THROW_LOAD("{}Unexpected property {}.", kNoSplats, ForMessage(name));
}

PropertyUse UseOf(const std::string& name, PLYData& data, Counters& counters)
{
    const auto unexpected = [&] { ThrowUnexpectedProperty(name); };
    if (const int i = IndexIn(name, {"x", "y", "z"}); i >= 0)
        return {&data.mPositionOffsets[i], &counters.mPosition};
    if (const int i = IndexIn(name, {"f_dc_0", "f_dc_1", "f_dc_2"}); i >= 0)
        return {&data.mDcOffsets[i], &counters.mDc};
    if (name.starts_with("f_rest_")) {
        int32_t index = -1;
        if (!RestIndex(std::string_view(name).substr(7), index) || index < 0 || index > 44)
            unexpected();
        return {&data.mRestOffsets[index], &counters.mRest};
    }
    if (name.starts_with("f_dc_"))
        unexpected();
    if (name == "opacity")
        return {&data.mOpacityOffset, &counters.mOpacity};
    if (name.starts_with('o'))
        unexpected();
    if (const int i = IndexIn(name, {"rot_0", "rot_1", "rot_2", "rot_3"}); i >= 0)
        return {&data.mRotationOffsets[i], &counters.mRotation};
    if (name.starts_with("rot_"))
        unexpected();
    if (const int i = IndexIn(name, {"scale_0", "scale_1", "scale_2"}); i >= 0)
        return {&data.mScaleOffsets[i], &counters.mScale};
    if (name.starts_with("scale_"))
        unexpected();
    return {};
}

void CheckPlainCounts(const Counters& counters, PLYData& data)
{
    if (counters.mPosition != 3)
        QE_THROW_LOAD("{}Required 3 pos components but have {}.", kNoSplats, counters.mPosition);
    if (counters.mScale != 3)
        QE_THROW_LOAD("{}Required 3 scale components but have {}.", kNoSplats, counters.mScale);
    if (counters.mRotation != 4)
        QE_THROW_LOAD("{}Required 4 rot components but have {}.", kNoSplats, counters.mRotation);
    if (counters.mDc != 3)
        QE_THROW_LOAD("{}Required 3 dc components but have {}.", kNoSplats, counters.mDc);
    const int degree = IndexIn(std::to_string(counters.mRest), {"0", "9", "24", "45"});
    if (degree < 0)
        QE_THROW_LOAD("{}Unsupported f_rest count of {}", kNoSplats, counters.mRest);
    data.mFileShDegree = degree;
}

// Settles the row layout of a plain file from its header. Every used property must be a
// float named once; every other property must have a known size, so that offsets hold.
void ReadPlainLayout(const tinyply::PlyElement& vertex, PLYData& data)
{
    Counters counters;
    std::set<std::string_view> used;
    uint64_t offset = 0;
    for (const tinyply::PlyProperty& property : vertex.mProperties) {
        if (property.mIsList)
            QE_THROW_LOAD("{}Properties must not be of type list.", kNoSplats);
        const PropertyUse use = UseOf(property.mName, data, counters);
        const int32_t size = tinyply::property_type_size(property.mType);
        if (size == 0)
            QE_THROW_LOAD("{}Property {} has an unknown type.", kNoSplats, ForMessage(property.mName));
        if (use.mOffset) {
            if (property.mType != tinyply::Type::FLOAT32)
                QE_THROW_LOAD("{}Property {} must be of type float.", kNoSplats, ForMessage(property.mName));
            if (!used.insert(property.mName).second)
                QE_THROW_LOAD("{}Property {} appears more than once.", kNoSplats, ForMessage(property.mName));
            *use.mOffset = static_cast<int32_t>(offset);
            ++*use.mCounter;
        }
        offset += static_cast<uint64_t>(size);
        if (offset > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            QE_THROW_LOAD("{}A vertex row is too large.", kNoSplats);
    }
    CheckPlainCounts(counters, data);
    for (int i = 0; i < counters.mRest; ++i)
        if (!used.contains("f_rest_" + std::to_string(i)))
            QE_THROW_LOAD("{}Missing property f_rest_{}.", kNoSplats, i);
    data.mHasOpacity = counters.mOpacity > 0;
    data.mStride = static_cast<int32_t>(offset);
}

void CheckNotEmpty(uint64_t count, std::string_view prefix)
{
    if (count == 0)
        QE_THROW_LOAD("{}The element \"vertex\" has no rows.", prefix);
}

// Whether `rows` rows of `stride` bytes fit into `available` bytes, without overflow.
bool Fits(uint64_t rows, uint64_t stride, uint64_t available) { return rows <= available / stride; }

void ReadBlock(const ByteSource& source, uint64_t offset, uint64_t size, splat::ByteVector& block)
{
    block.resize(size);
    if (!source.Read(offset, block.data(), size))
        QE_THROW_LOAD(kTruncated);
}

PLYData ReadPlain(const tinyply::PlyElement& vertex, const ByteSource& source, uint64_t dataOffset,
                  int32_t maxShDegree, bool readData)
{
    PLYData data;
    ReadPlainLayout(vertex, data);
    CheckNotEmpty(vertex.mCount, kNoSplats);
    data.mCount = vertex.mCount;
    data.mShDegree = std::clamp(maxShDegree, 0, data.mFileShDegree);
    data.mDataOffset = dataOffset;
    if (!Fits(data.mCount, static_cast<uint64_t>(data.mStride), source.Size() - dataOffset))
        QE_THROW_LOAD(kTruncated);
    if (readData)
        ReadBlock(source, dataOffset, data.mCount * static_cast<uint64_t>(data.mStride), data.mVertexData);
    return data;
}

template <size_t N>
void CheckPackedProperties(const tinyply::PlyElement& element, const std::array<std::string_view, N>& names,
                           tinyply::Type type)
{
    const bool isChunk = element.mName == "chunk";
    if (element.mProperties.size() != N)
        QE_THROW_LOAD("{}{} must contain {} properties but has {}.", kNoCompressedSplats, isChunk ? "Chunk" : "Vertex",
                      N, element.mProperties.size());
    for (size_t i = 0; i < N; ++i) {
        const tinyply::PlyProperty& property = element.mProperties[i];
        if (property.mIsList)
            QE_THROW_LOAD("{}Properties must not be of type list.", kNoCompressedSplats);
        if (property.mType != type) {
            if (isChunk)
                QE_THROW_LOAD("{}Chunk property {} must by  of type float", kNoCompressedSplats, ForMessage(property.mName));
            QE_THROW_LOAD("{}Vertex property {} must by of type uint", kNoCompressedSplats, ForMessage(property.mName));
        }
        if (property.mName != names[i]) {
            if (isChunk)
                QE_THROW_LOAD("{}Unexpected chunk property  {} and not {}.", kNoCompressedSplats, ForMessage(property.mName),
                              names[i]);
            QE_THROW_LOAD("{}Unexpected vertex property {} and not {}.", kNoCompressedSplats, ForMessage(property.mName), names[i]);
        }
    }
}

constexpr std::array<std::string_view, 12> kChunkProperties = {
    "min_x",       "min_y",       "min_z",       "max_x",       "max_y",       "max_z",
    "min_scale_x", "min_scale_y", "min_scale_z", "max_scale_x", "max_scale_y", "max_scale_z"};
constexpr std::array<std::string_view, 4> kVertexProperties = {"packed_position", "packed_rotation", "packed_scale",
                                                               "packed_color"};

// The compressed branch: chunk rows of 12 floats and vertex rows of four packed words; the
// blocks are read in the order the header declares them.
PLYData ReadCompressedPLY(const tinyply::PlyElement& chunk, const tinyply::PlyElement& vertex, bool chunkFirst,
                          const ByteSource& source, uint64_t dataOffset, bool readData)
{
    PLYData data;
    data.mCount = vertex.mCount;
    data.mStride = 16;
    data.mCompressed = true;
    data.mPositionOffsets = {0, 1, 2};
    data.mOpacityOffset = 15;
    data.mScaleOffsets = {8, 9, 10};
    data.mRotationOffsets = {4, 5, 6, 7};
    CheckPackedProperties(chunk, kChunkProperties, tinyply::Type::FLOAT32);
    CheckPackedProperties(vertex, kVertexProperties, tinyply::Type::UINT32);
    CheckNotEmpty(vertex.mCount, kNoCompressedSplats);
    const uint64_t expectedChunks = vertex.mCount / 256 + (vertex.mCount % 256 != 0 ? 1 : 0);
    if (chunk.mCount != expectedChunks)
        QE_THROW_LOAD("{}Expected {} chunks for {} splats but have {}.", kNoCompressedSplats, expectedChunks,
                      vertex.mCount, chunk.mCount);
    const uint64_t available = source.Size() - dataOffset;
    if (!Fits(vertex.mCount, 16, available) || !Fits(chunk.mCount, 48, available - vertex.mCount * 16))
        QE_THROW_LOAD(kTruncated);
    if (readData) {
        const uint64_t chunkBytes = chunk.mCount * 48;
        const uint64_t vertexBytes = vertex.mCount * 16;
        ReadBlock(source, dataOffset + (chunkFirst ? 0 : vertexBytes), chunkBytes, data.mChunkData);
        ReadBlock(source, dataOffset + (chunkFirst ? chunkBytes : 0), vertexBytes, data.mVertexData);
    }
    return data;
}

// The names of the elements, each in double quotes, joined by ", ": the first few, each
// shortened, and how many more there are.
std::string QuotedNames(const std::vector<tinyply::PlyElement>& elements)
{
    constexpr size_t kListed = 8;
    std::string names;
    for (size_t i = 0; i < std::min(elements.size(), kListed); ++i)
        names += (i == 0 ? "\"" : ", \"") + ForMessage(elements[i].mName) + "\"";
    if (elements.size() > kListed)
        names += fmt::format(" and {} more", elements.size() - kListed);
    return names;
}

// Every element must give its number of rows as a plain decimal number.
void CheckCounts(const std::vector<tinyply::PlyElement>& elements)
{
    for (const tinyply::PlyElement& element : elements) {
        if (!element.mMalformedCount)
            continue;
        if (element.mMalformedCount->empty())
            QE_THROW_LOAD("Unexpected file format. The element \"{}\" has no count.", ForMessage(element.mName));
        QE_THROW_LOAD("Unexpected file format. The element \"{}\" has the count \"{}\", which is not a number of rows.",
                      ForMessage(element.mName), ForMessage(*element.mMalformedCount));
    }
}

PLYData ReadChecked(const ByteSource& source, int32_t maxShDegree, bool readData)
{
    const Header header = ReadHeader(source);
    if (!header.mPly->starts_with_magic())
        QE_THROW_LOAD("Unexpected file format. The file does not start with the line \"ply\".");
    if (!header.mPly->is_binary_file())
        QE_THROW_LOAD("Unexpected file format.");
    if (header.mPly->is_big_endian())
        QE_THROW_LOAD("Unexpected file format. Big-endian files are not supported.");
    if (!header.mPly->has_end_header())
        QE_THROW_LOAD("Unexpected file format. The header does not end with \"end_header\".");
    const std::vector<tinyply::PlyElement> elements = header.mPly->get_elements();
    CheckCounts(elements);
    const int64_t chunk = tinyply::find_element("chunk", elements);
    const int64_t vertex = tinyply::find_element("vertex", elements);
    if (elements.size() == 2 && chunk >= 0 && vertex >= 0)
        return ReadCompressedPLY(elements[size_t(chunk)], elements[size_t(vertex)], chunk < vertex, source,
                                 header.mDataOffset, readData);
    if (elements.size() == 1 && vertex >= 0)
        return ReadPlain(elements[size_t(vertex)], source, header.mDataOffset, maxShDegree, readData);
    QE_THROW_LOAD("{}Must be only one element with name \"vertex\" or \"chunk\" and \"vertex\" for compressed splats "
                  "but have {}.",
                  kNoSplats, QuotedNames(elements));
}

// Every failure leaves as a LoadModelException, so that one bad model file is reported to
// the user and never stops a frame; the header parser's error stays its cause.
PLYData Read(const ByteSource& source, int32_t maxShDegree, bool readData)
{
    try {
        return ReadChecked(source, maxShDegree, readData);
    } catch (const PLYFileReader::LoadModelException&) {
        throw;
    } catch (const std::bad_alloc&) {
        QE_THROW_LOAD_SHORTAGE("Not enough memory to read the file.");
    } catch (const std::exception& e) { // the header parser's ("no elements defined; file is malformed")
        QE_THROW_LOAD_FAILURE(qe::kErrInternalStructDamaged, "Failed to read the file: {}", e.what());
    }
}

} // namespace

PLYFileReader::LoadModelException::LoadModelException(const char* file, int line, const char* function, int32_t code,
                                                      std::string_view message, Kind kind,
                                                      std::exception_ptr cause)
    : qe::Exception(file, line, function, code, message)
    , mMessage(message)
    , mKind(kind)
    , mCause(std::move(cause))
{
}

PLYFileReader::PLYData PLYFileReader::ReadFile(const std::filesystem::path& path, int32_t maxShDegree, bool readData,
                                               const splat::Executor& executor)
{
    return ReadFile(splat::ModelFile(path), maxShDegree, readData, executor);
}

PLYFileReader::PLYData PLYFileReader::ReadFile(const splat::ModelFile& file, int32_t maxShDegree, bool readData,
                                               const splat::Executor& executor)
{
    return Read(FileSource(file, executor), maxShDegree, readData);
}

PLYFileReader::PLYData PLYFileReader::ReadBytes(std::span<const uint8_t> bytes, int32_t maxShDegree, bool readData)
{
    return Read(MemorySource(bytes), maxShDegree, readData);
}

void PLYFileReader::ReadRows(const splat::ModelFile& file, const PLYData& data, uint64_t first, uint64_t count,
                             uint8_t* rows)
{
    const uint64_t stride = static_cast<uint64_t>(data.mStride);
    if (!file.Read(data.mDataOffset + first * stride, rows, count * stride))
        QE_THROW_LOAD(kTruncated);
}

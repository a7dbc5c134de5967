#include "Brimlow/PlainRows.h"

#include "Brimlow/ParallelFor.h"

#include <algorithm>
#include <vector>

namespace splat {

namespace {

// Rows are read in blocks of about this many bytes: small enough to stay in a core's cache
// between the read and their use, large enough that each read costs little beside its copy.
constexpr uint64_t kBlockBytes = 512 << 10;
// A thread keeps its read buffer for the next pass unless a model of huge rows made it larger.
constexpr size_t kKeptBufferBytes = 4 << 20;

// The read buffer of the calling thread for one piece of blocks, at least `bytes` long; kept
// for the next piece unless rows of a huge model made it larger than kKeptBufferBytes.
class ThreadBuffer {
public:
    ~ThreadBuffer()
    {
        if (Buffer().size() > kKeptBufferBytes)
            std::vector<uint8_t>().swap(Buffer());
    }
    uint8_t* Get(size_t bytes)
    {
        std::vector<uint8_t>& buffer = Buffer();
        if (buffer.size() < bytes)
            buffer.resize(bytes);
        return buffer.data();
    }

private:
    static std::vector<uint8_t>& Buffer()
    {
        thread_local std::vector<uint8_t> buffer;
        return buffer;
    }
};

} // namespace

PlainRows::PlainRows(const PLYFileReader::PLYData& data)
    : mData(data)
    , mBlockRows(std::max<uint64_t>(1, kBlockBytes / static_cast<uint64_t>(std::max(data.mStride, 1))))
{
    if (data.mVertexData.size() / static_cast<uint64_t>(std::max(data.mStride, 1)) < data.mCount)
        QE_THROW_LOAD("The model's rows were not read.");
}

PlainRows::PlainRows(const PLYFileReader::PLYData& data, std::filesystem::path path)
    : mData(data)
    , mPath(std::move(path))
    , mBlockRows(std::max<uint64_t>(1, kBlockBytes / static_cast<uint64_t>(std::max(data.mStride, 1))))
{
}

void PlainRows::ForEachBlock(const Visit& visit) const
{
    const uint64_t stride = static_cast<uint64_t>(mData.mStride);
    ParallelFor(BlockCount(), 1, [&](size_t begin, size_t end) {
        ThreadBuffer buffer;
        for (size_t block = begin; block < end; ++block) {
            const uint64_t first = block * mBlockRows;
            const uint64_t count = std::min(mBlockRows, mData.mCount - first);
            if (mPath.empty()) {
                visit(block, first, count, mData.mVertexData.data() + first * stride);
                continue;
            }
            uint8_t* rows = buffer.Get(count * stride);
            PLYFileReader::ReadRows(mPath, mData, first, count, rows);
            visit(block, first, count, rows);
        }
    });
}

} // namespace splat

#include "Brimlow/PlainRows.h"

#include "Brimlow/ParallelFor.h"

#include <algorithm>

namespace splat {

namespace {

// Rows are read in blocks of about this many bytes: small enough to stay in a core's cache
// between the read and their use, large enough that each read costs little beside its copy.
constexpr uint64_t kBlockBytes = 512 << 10;

uint64_t BlockRows(const PLYFileReader::PLYData& data)
{
    return std::max<uint64_t>(1, kBlockBytes / static_cast<uint64_t>(std::max(data.mStride, 1)));
}

} // namespace

PlainRows::PlainRows(const PLYFileReader::PLYData& data, const Executor& executor)
    : mData(data)
    , mExecutor(executor)
    , mBlockRows(BlockRows(data))
{
    if (data.mVertexData.size() / static_cast<uint64_t>(std::max(data.mStride, 1)) < data.mCount)
        QE_THROW(qe::kErrInternalStructDamaged, "The model's rows were not read.");
}

PlainRows::PlainRows(const PLYFileReader::PLYData& data, const ModelFile& file, const Executor& executor)
    : mData(data)
    , mFile(&file)
    , mExecutor(executor)
    , mBlockRows(BlockRows(data))
    , mBuffers(WorkerCount(executor))
{
}

void PlainRows::ForEachBlock(const Visit& visit) const
{
    const uint64_t stride = static_cast<uint64_t>(mData.mStride);
    ParallelForWorkers(mExecutor, BlockCount(), 1, [&](size_t worker, size_t begin, size_t end) {
        for (size_t block = begin; block < end; ++block) {
            const uint64_t first = block * mBlockRows;
            const uint64_t count = std::min(mBlockRows, mData.mCount - first);
            if (!mFile) {
                visit(block, first, count, mData.mVertexData.data() + first * stride);
                continue;
            }
            ByteVector& buffer = mBuffers[worker];
            if (buffer.size() < count * stride)
                buffer.resize(count * stride);
            PLYFileReader::ReadRows(*mFile, mData, first, count, buffer.data());
            visit(block, first, count, buffer.data());
        }
    });
}

} // namespace splat

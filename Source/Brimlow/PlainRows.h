#pragma once

#include "Brimlow/Executor.h"
#include "Brimlow/PLYFileReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace splat {

class ModelFile;

// The vertex rows of a plain model, visited in file order in blocks of whole rows, the blocks
// shared out over the executor's threads: either the rows a read already holds in memory, or the
// rows of the model's open file, read block by block into a small buffer per worker. A pass over
// the file then needs no memory of the model's size, and the bytes it reads are still in the
// cache when they are used.
class PlainRows {
public:
    // The rows in data.mVertexData.
    PlainRows(const PLYFileReader::PLYData& data, const Executor& executor);
    // The rows in `file`, whose header PLYFileReader::ReadFile read into `data`.
    PlainRows(const PLYFileReader::PLYData& data, const ModelFile& file, const Executor& executor);

    const PLYFileReader::PLYData& Data() const { return mData; }
    const Executor& GetExecutor() const { return mExecutor; }
    size_t BlockCount() const { return static_cast<size_t>((mData.mCount + mBlockRows - 1) / mBlockRows); }

    // visit(block, first, count, rows): rows [first, first + count) of block `block`, each
    // mStride bytes, valid during the call. Blocks run on several threads at once.
    using Visit = std::function<void(size_t block, uint64_t first, uint64_t count, const uint8_t* rows)>;
    void ForEachBlock(const Visit& visit) const;

private:
    const PLYFileReader::PLYData& mData;
    const ModelFile* mFile = nullptr; // null: the rows are in memory
    const Executor& mExecutor;
    uint64_t mBlockRows;
    mutable std::vector<ByteVector> mBuffers; // rows read from the file: one buffer per worker, for every pass
};

} // namespace splat

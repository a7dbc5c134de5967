#pragma once

#include "Brimlow/PLYFileReader.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace splat {

// The vertex rows of a plain model, visited in file order in blocks of whole rows, the blocks
// shared out over the threads of ParallelFor: either the rows a read already holds in memory,
// or the rows of the model's file, read block by block into a small buffer that each thread
// keeps. A pass over the file then needs no memory of the model's size, and the bytes it reads
// are still in the cache when they are used.
class PlainRows {
public:
    // The rows in data.mVertexData.
    explicit PlainRows(const PLYFileReader::PLYData& data);
    // The rows in the file at `path`, whose header PLYFileReader::ReadFile read into `data`.
    PlainRows(const PLYFileReader::PLYData& data, std::filesystem::path path);

    const PLYFileReader::PLYData& Data() const { return mData; }
    size_t BlockCount() const { return static_cast<size_t>((mData.mCount + mBlockRows - 1) / mBlockRows); }

    // visit(block, first, count, rows): rows [first, first + count) of block `block`, each
    // mStride bytes, valid during the call. Blocks run on several threads at once.
    using Visit = std::function<void(size_t block, uint64_t first, uint64_t count, const uint8_t* rows)>;
    void ForEachBlock(const Visit& visit) const;

private:
    const PLYFileReader::PLYData& mData;
    std::filesystem::path mPath; // empty: the rows are in memory
    uint64_t mBlockRows;
};

} // namespace splat

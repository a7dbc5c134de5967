/*
 * Hands out a file's bytes through the stream's get area and refills it with one block when it
 * runs dry. Each refill first adds the old block's line breaks to running totals, so a place is
 * found by scanning the current block alone. A failed read, or a NUL byte where that ends the
 * text, is remembered and stays the end.
 */
#include "InputFileBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace brimlow::host {

namespace {

// Large enough that a read costs little beside parsing what it read.
constexpr size_t kBlockSize = size_t(1) << 16;

} // namespace

InputFileBuffer::InputFileBuffer(int descriptor, bool endAtNul)
    : mDescriptor(descriptor), mEndAtNul(endAtNul), mBlock(std::make_unique<char[]>(kBlockSize))
{
    // The get area starts empty, so the first read goes to underflow and CountLines then adds
    // nothing.
    setg(mBlock.get(), mBlock.get(), mBlock.get());
}

TextPlace InputFileBuffer::PlaceOf(uint64_t offset) const
{
    // An offset before the block scans no bytes and gets its place from the totals alone.
    const uint64_t inBlock = offset > mBlockOffset ? std::min<uint64_t>(offset - mBlockOffset, egptr() - eback()) : 0;
    const char* const start = eback();
    TextPlace place{.line = mLinesBefore + uint64_t(std::count(start, start + inBlock, '\n')) + 1};
    const void* const lastBreak = ::memrchr(start, '\n', inBlock);
    // With a block at offset 100 and its last break at index 4, the line starts at 105 and offset
    // 107 is column 3.
    const uint64_t lineStart =
        lastBreak != nullptr ? mBlockOffset + uint64_t(static_cast<const char*>(lastBreak) - start) + 1 : mLineStartBefore;
    place.column = offset - std::min(offset, lineStart) + 1;
    return place;
}

void InputFileBuffer::CountLines()
{
    const auto given = size_t(egptr() - eback());
    mLinesBefore += uint64_t(std::count(eback(), egptr(), '\n'));
    if (const void* lastBreak = ::memrchr(eback(), '\n', given))
        mLineStartBefore = mBlockOffset + uint64_t(static_cast<const char*>(lastBreak) - eback()) + 1;
    mBlockOffset += given;
}

InputFileBuffer::int_type InputFileBuffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (mNul || mReadError != 0)
        return traits_type::eof();
    // Must precede the read, which overwrites the block and starts at the offset moved on here.
    CountLines();
    ssize_t count = 0;
    do {
        count = ::pread(mDescriptor, mBlock.get(), kBlockSize, off_t(mBlockOffset));
    } while (count < 0 && errno == EINTR);
    if (count < 0)
        mReadError = errno;
    char* end = mBlock.get() + std::max<ssize_t>(count, 0);
    if (void* nul = mEndAtNul ? std::memchr(mBlock.get(), '\0', size_t(end - mBlock.get())) : nullptr) {
        end = static_cast<char*>(nul);
        mNul = mBlockOffset + uint64_t(end - mBlock.get());
    }
    setg(mBlock.get(), mBlock.get(), end);
    return end == mBlock.get() ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

} // namespace brimlow::host

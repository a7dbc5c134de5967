#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <streambuf>

namespace brimlow::host {

// Where a byte of a text stands: its line and its column, both counted from 1.
struct TextPlace {
    uint64_t line = 1;
    uint64_t column = 1;
};

// An open file read from its start as a stream buffer, one block at a time into a buffer on the
// heap (pread), so that what reads it holds no more of the file than it keeps itself, and a
// reader that stops early has read no further. The descriptor is borrowed.
//
// With `endAtNul`, a NUL byte ends the bytes given as the end of the file does (NulOffset then
// says where it stands): a reader that takes a NUL byte for the end of its text (the JSON
// library does) then never reads on past it as if nothing were there. A read that fails ends the
// bytes given too, and ReadError says why.
class InputFileBuffer final : public std::streambuf {
public:
    InputFileBuffer(int descriptor, bool endAtNul);

    // The offset of the NUL byte that ended the bytes given, if one did.
    std::optional<uint64_t> NulOffset() const { return mNul; }

    // The errno of the read that failed and ended the bytes given, or 0.
    int ReadError() const { return mReadError; }

    // Where the byte at `offset` stands. The offset is one of the block read last, or one before
    // it with no line break between the two (the start of a token that runs into the block).
    TextPlace PlaceOf(uint64_t offset) const;

protected:
    int_type underflow() override;

private:
    // Notes the line breaks of the block given, before the next is read over it.
    void CountLines();

    int mDescriptor;
    bool mEndAtNul;
    std::unique_ptr<char[]> mBlock;
    uint64_t mBlockOffset = 0;        // the file offset of the block's first byte
    uint64_t mLinesBefore = 0;        // line breaks before the block
    uint64_t mLineStartBefore = 0;    // the offset that follows the last of them (0 without one)
    std::optional<uint64_t> mNul;
    int mReadError = 0;
};

} // namespace brimlow::host

#include "PrintableOutput.h"

#include "BrimlowHost/PrintableText.h"

#include <StandInFiles/PrintedLines.h>

#include <algorithm>
#include <string_view>

namespace brimlow::cli {

namespace {

// The bytes of the UTF-8 character a byte starts, as its leading bits tell; 1 for any other byte.
size_t CharacterLength(unsigned char lead)
{
    if ((lead >> 5) == 0x6)
        return 2;
    if ((lead >> 4) == 0xE)
        return 3;
    if ((lead >> 3) == 0x1E)
        return 4;
    return 1;
}

// Where the text's last character starts when its bytes have not all come yet; else its size.
size_t CompleteLength(std::string_view text)
{
    for (size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) != 0x80) // not a continuation byte: the last character's start
            return CharacterLength(byte) > back ? text.size() - back : text.size();
    }
    return text.size();
}

// The text as it reaches the target: a held folder named as the user knows it, all escaped.
std::string Shown(std::string_view text)
{
    return host::PrintableLines(standin::WithKnownPaths(text));
}

} // namespace

PrintableOutput::PrintableOutput(std::ostream& target)
    : std::ostream(nullptr)
    , mBuffer(target)
{
    rdbuf(&mBuffer);
}

PrintableOutput::~PrintableOutput()
{
    Finish();
}

void PrintableOutput::Finish()
{
    mBuffer.Finish();
}

void PrintableOutput::Buffer::Finish()
{
    if (!mHeld.empty())
        mTarget << Shown(mHeld);
    mHeld.clear();
    mTarget.flush();
}

int PrintableOutput::Buffer::overflow(int c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

// The text is written as it comes (a command's lines reach the terminal as they are printed),
// each write of the target in one piece.
std::streamsize PrintableOutput::Buffer::xsputn(const char* text, std::streamsize count)
{
    mHeld.append(text, static_cast<size_t>(count));
    const size_t complete = std::min(CompleteLength(mHeld), standin::UnfinishedHeldPath(mHeld));
    const std::string shown = Shown(std::string_view(mHeld).substr(0, complete));
    mHeld.erase(0, complete);
    mTarget.write(shown.data(), static_cast<std::streamsize>(shown.size()));
    return mTarget ? count : 0;
}

int PrintableOutput::Buffer::sync()
{
    return mTarget.flush() ? 0 : -1;
}

} // namespace brimlow::cli

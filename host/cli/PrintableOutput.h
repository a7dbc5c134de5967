#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace brimlow::cli {

// A stream that writes what it is given to another with its control characters and stray bytes
// escaped as host::PrintableText escapes them ("\x1b"), line breaks kept and nothing cut: every
// command prints through one for its standard output and one for its standard error, so that no
// text a command quotes from a file (a model's header, a project's names, the effect's messages
// about them) can move a terminal's cursor or change its state, wherever the command prints it.
// A folder held by a descriptor ("/proc/self/fd/N", as the effect names its settings' files) is
// named by the path the user knows (StandInFiles/PrintedLines.h). It holds nothing back but the
// start of a character whose other bytes have not come yet, or of such a folder's path.
class PrintableOutput : public std::ostream {
public:
    explicit PrintableOutput(std::ostream& target);
    ~PrintableOutput() override;

    // Writes what is held back, escaped: the start of a character that never came.
    void Finish();

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(std::ostream& target) : mTarget(target) {}
        void Finish();

    protected:
        int overflow(int c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        int sync() override;

    private:
        std::ostream& mTarget;
        std::string mHeld; // the start of a character, or of a held folder's path, whose rest is still to come
    };

    Buffer mBuffer;
};

} // namespace brimlow::cli

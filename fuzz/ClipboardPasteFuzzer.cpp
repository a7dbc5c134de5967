// libFuzzer target: the dx12 plug-in's paste from the Windows clipboard (qe::PasteFromClipboard over
// the Win32 stand-in, whose clipboard file another user may write whole where the stand-ins' root is
// shared). The first byte picks the input's form: the clipboard's Unicode text alone (UTF-16 code
// units, which the fuzzer puts on the clipboard as its one format) or the clipboard's whole file.
// The paste gives the clipboard's Unicode text up to its first zero unit as UTF-8, or the empty text
// when it holds none; text with an unpaired surrogate raises the conversion's error. The clipboard
// is closed when the paste returns or raises, its file left as it was, and the text pasted is
// copied and pasted back as it was. Where the input's shortage of memory was met, the paste gives
// std::bad_alloc (the clipboard closed) or what it gives without.
#include "FuzzSupport.h"

#include "PluginBase/Misc/Clipboard.h"

#include <windows.h>

#include <utf8.h>

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using brimlow::fuzz::Require;

// The first byte of an input: its form.
constexpr uint8_t kWholeFile = 1;

fs::path ClipboardFile()
{
    return brimlow::fuzz::StandInRoot("win32") / "Clipboard";
}

// A record of the clipboard's file: a 32-bit format number, a 64-bit size and the bytes.
std::string Record(UINT format, std::string_view bytes)
{
    const uint32_t number = format;
    const uint64_t size = bytes.size();
    return std::string(reinterpret_cast<const char*>(&number), sizeof(number)) +
           std::string(reinterpret_cast<const char*>(&size), sizeof(size)) + std::string(bytes);
}

// The Unicode text on the clipboard up to its first zero unit, as the stand-in holds it; nothing
// when it holds none.
std::optional<std::u16string> HeldUnits()
{
    Require(OpenClipboard(nullptr), "the clipboard cannot be opened");
    std::optional<std::u16string> units;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const void* bytes = GlobalLock(data)) {
            units.emplace(GlobalSize(data) / sizeof(char16_t), u'\0');
            std::memcpy(units->data(), bytes, units->size() * sizeof(char16_t));
            units->resize(std::min(units->find(u'\0'), units->size()));
            GlobalUnlock(data);
        }
    }
    Require(CloseClipboard(), "the clipboard read cannot be closed");
    return units;
}

// Whether UTF-16 units pair every surrogate.
bool PairsSurrogates(std::u16string_view units)
{
    for (size_t at = 0; at < units.size(); ++at) {
        if (units[at] < 0xd800 || units[at] > 0xdfff)
            continue;
        if (units[at] > 0xdbff || at + 1 == units.size() || units[at + 1] < 0xdc00 || units[at + 1] > 0xdfff)
            return false;
        ++at;
    }
    return true;
}

// Whether another thread, as another program, can open the clipboard: this thread closed it.
bool Closed()
{
    bool opened = false;
    std::thread other([&opened] {
        opened = OpenClipboard(nullptr) != FALSE;
        if (opened)
            CloseClipboard();
    });
    other.join();
    return opened;
}

// The paste's text, under the input's shortage; nothing for the conversion's error or a shortage.
std::optional<std::string> Paste(bool& converted)
{
    converted = true;
    try {
        const brimlow::fuzz::ReaderCall call;
        return qe::PasteFromClipboard();
    } catch (const std::bad_alloc&) {
        brimlow::fuzz::RequireShortage();
    } catch (const utf8::exception& error) {
        brimlow::fuzz::RequireOwnRefusal(error.what(), []() -> std::optional<std::string> {
            try {
                qe::PasteFromClipboard();
            } catch (const utf8::exception& again) {
                return again.what();
            }
            return std::nullopt;
        });
        converted = false;
    }
    return std::nullopt;
}

void WriteSeeds()
{
    const std::string texts[] = {"[{\"id\":2,\"value\":2.5},{\"id\":3,\"value\":\"{\\\"keys\\\":[]}\"}]",
                                 "\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80", ""};
    for (size_t index = 0; index < std::size(texts); ++index) {
        qe::CopyToClipboard(texts[index]);
        const std::string file = brimlow::fuzz::Contents(ClipboardFile());
        const std::u16string units = HeldUnits().value_or(u"");
        const std::string name = "text-" + std::to_string(index);
        brimlow::fuzz::WriteSeed(name + ".file", std::string(1, kWholeFile) + file);
        brimlow::fuzz::WriteSeed(name + ".units",
                                 std::string(1, 0) + std::string(reinterpret_cast<const char*>(units.data()),
                                                                 units.size() * sizeof(char16_t)));
    }
    brimlow::fuzz::WriteSeed("unpaired.units", std::string(1, 0) + std::string("a\0\x00\xd8", 4));
    brimlow::fuzz::WriteSeed("two-formats.file", std::string(1, kWholeFile) + Record(1, "text") +
                                                     Record(CF_UNICODETEXT, std::string("h\0i\0\0\0x\0", 8)));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fs::create_directories(ClipboardFile().parent_path());
    if (brimlow::fuzz::WantsSeeds())
        WriteSeeds();
    return 0;
}

int brimlow::fuzz::TestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view rest = Text(data + 1, size - 1);
    const std::string file = (data[0] & kWholeFile) != 0 ? std::string(rest) : Record(CF_UNICODETEXT, rest);
    WriteFile(ClipboardFile(), file);
    bool converted = true;
    const std::optional<std::string> pasted = Paste(converted);
    Require(Closed(), "the paste leaves the clipboard open");
    Require(Contents(ClipboardFile()) == file, "the paste changed the clipboard's file");
    const std::optional<std::u16string> units = HeldUnits();
    if (!converted) {
        Require(units && !PairsSurrogates(*units), "a text the conversion takes is refused");
        return 0;
    }
    if (!pasted) // a shortage
        return 0;
    if (!units) {
        Require(pasted->empty(), "a clipboard without Unicode text pastes a text");
        return 0;
    }
    Require(PairsSurrogates(*units), "a text with an unpaired surrogate is pasted");
    Require(utf8::is_valid(pasted->begin(), pasted->end()) && utf8::utf8to16(*pasted) == *units,
            "the text pasted is not the clipboard's");
    qe::CopyToClipboard(*pasted);
    Require(Closed(), "the copy leaves the clipboard open");
    Require(qe::PasteFromClipboard() == *pasted, "the text pasted does not paste back as it was copied");
    return 0;
}

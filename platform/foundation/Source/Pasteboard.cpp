// The pasteboards. Each lives in a JSON file that processes share:
// {"items": [{"<flavour>": "<bytes as hex>", ...}, ...]}. Items are numbered from 1 and their
// identifiers are those numbers. As on macOS, a reference shows the pasteboard as it was when the
// reference was made or last synchronised (PasteboardSynchronize): the file is read once then, at
// the first call that asks for it, so that a program asking for each item in turn reads it once.
// A clear takes the pasteboard's lock (StandInFiles/StoreLock.h) and holds it until the reference
// is released: the content from the clear on is the owner's, and it is written when an item is put
// and, where none was, at the release, so that the clear and the items after it are one store as
// other processes see it. The pasteboards' folder is reached under the rule for links, and held by
// the owner from the clear to the release: the lock and the store are made relative to it
// (StandInFiles/StoreFolder.h). A folder that the rule refuses is said on standard error: its
// pasteboards hold nothing, and cannot be cleared.
#include "JsonFile.h"
#include "Objects.h"
#include "StandInRoot.h"

#include <ApplicationServices/ApplicationServices.h>
#include <StandInFiles/Clipboard.h>
#include <StandInFiles/ReplaceFile.h>
#include <StandInFiles/StoreLock.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>

using namespace foundation;

namespace {

// A pasteboard's file, in the pasteboards' folder.
std::string FileName(const std::string& pasteboard)
{
    return pasteboard + ".json";
}

struct Pasteboard final : Object {
    explicit Pasteboard(std::string name)
        : Object(kPasteboardType)
        , mName(std::move(name))
        , mFile(FileName(mName))
    {
    }
    ~Pasteboard() override;

    std::string mName;
    std::string mFile;                            // its file's name in the pasteboards' folder
    bool mOwner = false;                          // cleared through this reference
    std::optional<standin::StoreFolder> mFolder;  // from the clear to the release; none without a root
    std::optional<standin::StoreLock> mLock;      // from the clear to the release
    // What is held is taken apart without allocating when it goes (boundedjson::Document).
    std::optional<boundedjson::Document> mContent; // the owner's, from the clear on
    bool mClearPending = false;                    // cleared, and nothing written since
    std::optional<boundedjson::Document> mSeen;    // the file's, read since the making or the synchronisation
};

std::mutex gMutex;

const std::filesystem::path kFolder = "Pasteboards";

// How the lines name a pasteboard's file.
constexpr const char* kWhat = "Foundation stand-in: the pasteboard file";

// The pasteboards' folder, made when missing where `missing` says; none without a root. One that the
// rule for links refuses is said on standard error.
std::optional<standin::StoreFolder> PasteboardsFolder(standin::MissingFolders missing)
{
    std::optional<standin::StoreFolder> folder = ReachUnderRoot(kFolder, missing);
    if (folder && folder->Refused())
        ReportStandIn(folder->UnusedLine());
    return folder;
}

// A store without items; what a shortage of memory left of it is taken apart as it goes.
boundedjson::Document EmptyStore()
{
    boundedjson::Document store;
    store.Root()["items"] = nlohmann::json::array();
    return store;
}

// Holds `value` in `held`, in place of what it held.
void Hold(std::optional<boundedjson::Document>& held, boundedjson::Document value)
{
    held.reset();
    held.emplace(std::move(value));
}

// Whether the content has the store's shape: an object whose "items" are objects.
bool IsStore(const nlohmann::json& content)
{
    if (!content.is_object())
        return false;
    const auto items = content.find("items");
    return items != content.end() && items->is_array() &&
           std::all_of(items->begin(), items->end(), [](const nlohmann::json& item) { return item.is_object(); });
}

// The owner's content, else the file's as the reference saw it (read at the first call since its
// making or its last synchronisation): a store that cannot be read (see ReadJsonFile) or has
// another shape holds nothing. A shortage of memory is passed on (std::bad_alloc): it is no store
// that holds nothing, and the next call reads the file again.
const nlohmann::json& Read(Pasteboard& pasteboard)
{
    if (pasteboard.mOwner)
        return pasteboard.mContent->Root();
    if (!pasteboard.mSeen) {
        const std::optional<standin::StoreFolder> folder = PasteboardsFolder(standin::MissingFolders::Fail);
        std::optional<boundedjson::Document> content;
        if (folder)
            content.emplace(ReadJsonFile(*folder, pasteboard.mFile));
        Hold(pasteboard.mSeen, content && IsStore(content->Root()) ? std::move(*content) : EmptyStore());
    }
    return pasteboard.mSeen->Root();
}

// A store that cannot be written leaves the pasteboard empty, as far as a copy got once it cleared
// the pasteboard, and the stand-in says why on standard error: one larger than a store may hold
// (standin::kLargestStore) among them. Called with the pasteboard's lock.
bool Write(const Pasteboard& pasteboard, const nlohmann::json& content)
{
    if (!pasteboard.mFolder) {
        ReportStandIn("the pasteboard " + pasteboard.mName + " cannot be stored: it has no root folder");
        return false;
    }
    return standin::ReplaceFileOrEmpty(*pasteboard.mFolder, pasteboard.mFile, content.dump(), kWhat);
}

std::string ToHex(const std::vector<UInt8>& bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const UInt8 byte : bytes)
        text += fmt::format("{:02x}", byte);
    return text;
}

std::vector<UInt8> FromHex(const std::string& text)
{
    std::vector<UInt8> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        UInt8 byte = 0;
        std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
        bytes.push_back(byte);
    }
    return bytes;
}

// The item of an identifier in a store's content, or null.
template <class Content>
auto* FindItem(Content& content, PasteboardItemID item)
{
    const size_t number = reinterpret_cast<size_t>(item);
    auto& items = content.at("items");
    return number >= 1 && number <= items.size() ? &items[number - 1] : nullptr;
}

// Reaches the pasteboards' folder and takes the pasteboard from other processes for the owner: false,
// said on standard error, when a link on the way to the folder is refused, another process holds the
// pasteboard for longer than a process waits, or its lock file cannot be used. A folder that cannot
// be reached otherwise (missing and not made) takes a clear that cannot be stored: the write says so.
bool TakeFromOtherProcesses(Pasteboard& pasteboard)
{
    if (pasteboard.mLock)
        return true;
    pasteboard.mFolder = PasteboardsFolder(standin::MissingFolders::Make);
    if (!pasteboard.mFolder)
        return true; // nothing is stored without a root: the write says so
    if (pasteboard.mFolder->Refused()) {
        pasteboard.mFolder.reset();
        return false;
    }
    std::string unusable;
    pasteboard.mLock = standin::StoreLock::Take(*pasteboard.mFolder, pasteboard.mFile, unusable);
    if (!unusable.empty())
        ReportStandIn("the pasteboard's " + unusable);
    else if (!pasteboard.mLock)
        ReportStandIn("the pasteboard " + pasteboard.mName + " is held by another process: gave up after " +
                      std::to_string(standin::StoreLock::kLongestWait.count()) + " seconds");
    return pasteboard.mLock.has_value();
}

// A clear that no item followed is stored now, at the release; a release has no result, so a
// failure is only said on standard error, a shortage of memory as far as a line can be made.
Pasteboard::~Pasteboard()
{
    std::lock_guard lock(gMutex);
    try {
        if (mClearPending)
            Write(*this, mContent->Root());
    } catch (const std::bad_alloc&) {
        if (mFolder)
            standin::EmptyStoreFile(*mFolder, mFile, kWhat, "there is not enough memory");
    } catch (const std::exception& error) {
        try {
            ReportStandIn("the pasteboard " + mName + " cannot be stored: " + error.what());
        } catch (const std::bad_alloc&) { // no line can be made for want of memory
        }
    }
}

} // namespace

std::optional<std::filesystem::path> standin::SystemClipboardFile()
{
    const std::optional<std::filesystem::path> root = FindStandInRoot();
    return root ? std::optional(*root / kFolder / FileName(Utf8(kPasteboardClipboard))) : std::nullopt;
}

bool standin::SystemClipboardMayHaveBeenClosed(std::chrono::steady_clock::duration)
{
    return false; // a pasteboard is read without being taken
}

extern "C" {

OSStatus PasteboardCreate(CFStringRef name, PasteboardRef* pasteboard)
{
    *pasteboard = reinterpret_cast<PasteboardRef>(new Pasteboard(Utf8(name)));
    return noErr;
}

OSStatus PasteboardClear(PasteboardRef reference)
{
    Pasteboard& pasteboard = *As<Pasteboard>(reference);
    std::lock_guard lock(gMutex);
    if (!TakeFromOtherProcesses(pasteboard))
        return badPasteboardSyncErr;
    Hold(pasteboard.mContent, EmptyStore());
    pasteboard.mOwner = true;
    pasteboard.mClearPending = true;
    return noErr;
}

// The store is read again at the next call that asks for it.
PasteboardSyncFlags PasteboardSynchronize(PasteboardRef reference)
{
    Pasteboard& pasteboard = *As<Pasteboard>(reference);
    std::lock_guard lock(gMutex);
    pasteboard.mSeen.reset();
    return pasteboard.mOwner ? kPasteboardClientIsOwner : 0;
}

OSStatus PasteboardGetItemCount(PasteboardRef reference, ItemCount* count)
{
    std::lock_guard lock(gMutex);
    *count = Read(*As<Pasteboard>(reference)).at("items").size();
    return noErr;
}

OSStatus PasteboardGetItemIdentifier(PasteboardRef reference, CFIndex index, PasteboardItemID* item)
{
    std::lock_guard lock(gMutex);
    const nlohmann::json& content = Read(*As<Pasteboard>(reference));
    if (index < 1 || static_cast<size_t>(index) > content.at("items").size())
        return badPasteboardIndexErr;
    *item = reinterpret_cast<PasteboardItemID>(static_cast<size_t>(index));
    return noErr;
}

// A new identifier one past the last item adds an item.
OSStatus PasteboardPutItemFlavor(PasteboardRef reference, PasteboardItemID item, CFStringRef flavorType,
                                 CFDataRef data, PasteboardFlavorFlags)
{
    Pasteboard& pasteboard = *As<Pasteboard>(reference);
    if (!pasteboard.mOwner)
        return notPasteboardOwnerErr;
    std::lock_guard lock(gMutex);
    // The owner's content changes where it is held, and is put back as it was where a shortage of
    // memory keeps it from being stored.
    nlohmann::json& items = pasteboard.mContent->Root().at("items");
    const bool added = reinterpret_cast<size_t>(item) == items.size() + 1;
    const std::string flavor = Utf8(flavorType);
    const nlohmann::json* found = added ? nullptr : FindItem(pasteboard.mContent->Root(), item);
    if (!added && found == nullptr)
        return badPasteboardItemErr;
    if (found != nullptr && found->contains(flavor))
        return duplicatePasteboardFlavorErr;
    nlohmann::json hex = ToHex(As<Data>(data)->mBytes);
    if (added)
        items.push_back(nlohmann::json::object());
    nlohmann::json& target = items[reinterpret_cast<size_t>(item) - 1];
    bool stored = false;
    try {
        target[flavor] = std::move(hex);
        stored = Write(pasteboard, pasteboard.mContent->Root());
    } catch (const std::bad_alloc&) {
        if (const auto put = target.find(flavor); put != target.end())
            target.erase(put);
        if (added)
            items.erase(std::prev(items.end()));
        throw;
    }
    pasteboard.mClearPending = false;
    if (!stored) { // the store is empty now
        Hold(pasteboard.mContent, EmptyStore());
        return badPasteboardSyncErr;
    }
    return noErr;
}

OSStatus PasteboardCopyItemFlavorData(PasteboardRef reference, PasteboardItemID item, CFStringRef flavorType,
                                      CFDataRef* data)
{
    std::lock_guard lock(gMutex);
    const nlohmann::json& content = Read(*As<Pasteboard>(reference));
    const nlohmann::json* target = FindItem(content, item);
    if (target == nullptr)
        return badPasteboardItemErr;
    const auto found = target->find(Utf8(flavorType));
    if (found == target->end() || !found->is_string())
        return badPasteboardFlavorErr;
    *data = reinterpret_cast<CFDataRef>(new Data(FromHex(found->get<std::string>())));
    return noErr;
}

} // extern "C"

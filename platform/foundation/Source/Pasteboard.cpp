// The pasteboards. Each lives in a JSON file, read and written at every call so that processes
// share it: {"items": [{"<flavour>": "<bytes as hex>", ...}, ...]}. Items are numbered from 1
// and their identifiers are those numbers.
#include "JsonFile.h"
#include "Objects.h"
#include "StandInRoot.h"

#include <ApplicationServices/ApplicationServices.h>
#include <StandInFiles/ReplaceFile.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <optional>

using namespace foundation;

namespace {

struct Pasteboard final : Object {
    explicit Pasteboard(std::string name)
        : Object(kPasteboardType)
        , mName(std::move(name))
    {
    }
    std::string mName;
    bool mOwner = false;
};

std::mutex gMutex;

std::optional<std::filesystem::path> PasteboardFile(const Pasteboard& pasteboard)
{
    const std::optional<std::filesystem::path> root = StandInRoot();
    if (!root)
        return std::nullopt;
    return *root / "Pasteboards" / (pasteboard.mName + ".json");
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

// A store that cannot be read (see ReadJsonFile) or has another shape holds nothing.
nlohmann::json Read(const Pasteboard& pasteboard)
{
    const std::optional<std::filesystem::path> file = PasteboardFile(pasteboard);
    nlohmann::json content = file ? ReadJsonFile(*file) : nlohmann::json();
    if (!IsStore(content))
        content = {{"items", nlohmann::json::array()}};
    return content;
}

// A store that cannot be written leaves the pasteboard empty, as far as a copy got once it cleared
// the pasteboard, and the stand-in says why on standard error.
bool Write(const Pasteboard& pasteboard, const nlohmann::json& content)
{
    const std::optional<std::filesystem::path> file = PasteboardFile(pasteboard);
    if (!file) {
        std::fprintf(stderr, "Foundation stand-in: the pasteboard %s cannot be stored: it has no root folder\n",
                     pasteboard.mName.c_str());
        return false;
    }
    return standin::ReplaceFileOrEmpty(*file, content.dump(), "Foundation stand-in: the pasteboard file");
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

// The item of an identifier, or null.
nlohmann::json* FindItem(nlohmann::json& content, PasteboardItemID item)
{
    const size_t number = reinterpret_cast<size_t>(item);
    nlohmann::json& items = content["items"];
    return number >= 1 && number <= items.size() ? &items[number - 1] : nullptr;
}

} // namespace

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
    if (!Write(pasteboard, {{"items", nlohmann::json::array()}}))
        return badPasteboardSyncErr;
    pasteboard.mOwner = true;
    return noErr;
}

PasteboardSyncFlags PasteboardSynchronize(PasteboardRef reference)
{
    return As<Pasteboard>(reference)->mOwner ? kPasteboardClientIsOwner : 0;
}

OSStatus PasteboardGetItemCount(PasteboardRef reference, ItemCount* count)
{
    std::lock_guard lock(gMutex);
    *count = Read(*As<Pasteboard>(reference))["items"].size();
    return noErr;
}

OSStatus PasteboardGetItemIdentifier(PasteboardRef reference, CFIndex index, PasteboardItemID* item)
{
    std::lock_guard lock(gMutex);
    nlohmann::json content = Read(*As<Pasteboard>(reference));
    if (index < 1 || static_cast<size_t>(index) > content["items"].size())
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
    nlohmann::json content = Read(pasteboard);
    if (reinterpret_cast<size_t>(item) == content["items"].size() + 1)
        content["items"].push_back(nlohmann::json::object());
    nlohmann::json* target = FindItem(content, item);
    if (target == nullptr)
        return badPasteboardItemErr;
    const std::string flavor = Utf8(flavorType);
    if (target->contains(flavor))
        return duplicatePasteboardFlavorErr;
    (*target)[flavor] = ToHex(As<Data>(data)->mBytes);
    return Write(pasteboard, content) ? noErr : badPasteboardSyncErr;
}

OSStatus PasteboardCopyItemFlavorData(PasteboardRef reference, PasteboardItemID item, CFStringRef flavorType,
                                      CFDataRef* data)
{
    std::lock_guard lock(gMutex);
    nlohmann::json content = Read(*As<Pasteboard>(reference));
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

// The folders and files under the stand-in's root, where another user of a shared root plants links,
// hard links and pipes, or swaps a folder for a link while a run works: no store leads the run to the
// victim they mean it to touch. A link of another user's, and a second name that another user may have
// made (of a link, or of a store's file), are refused in one line that names it and why; the user's own
// links, and root's, are followed.

#include "CFText.h"
#include "PasteboardReference.h"
#include "platform/files/PlantedEntries.h"

#include <gtest/gtest.h>

#include <CoreFoundation/CoreFoundation.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brimlow::test::Planted;
using brimlow::test::PlantedPlace;
using brimlow::test::Scene;

const fs::path kPasteboard = "com.apple.pasteboard.clipboard.json";

// A paste, then a copy through the pasteboard, its folder swapped between the copy's clear and its
// item: what each came to.
std::string PasteAndCopy(const Scene& scene)
{
    const brimlow::test::Reference reading;
    const std::string pasted = reading.Count() > 0 ? reading.Text(1) : "";
    std::string copied = "refused";
    {
        const brimlow::test::Reference copying;
        if (copying.Clear() == noErr) {
            scene.Swap();
            copied = copying.Put(1, "copied") == noErr ? "stored" : "not stored";
        }
    }
    return "paste \"" + pasted + "\", copy " + copied;
}

std::string PasteboardUnderTheRoot(const Scene& scene)
{
    const std::string done = PasteAndCopy(scene);
    return done + ", stored " + scene.Holding("Pasteboards" / kPasteboard);
}

std::string PasteboardUnderItsFolder(const Scene& scene)
{
    const std::string done = PasteAndCopy(scene);
    return done + ", stored " + scene.Holding(kPasteboard);
}

// A value set and synchronised, then read back.
std::string SetAndSynchronise(const Scene&)
{
    const CFStringRef key = brimlow::test::MakeCFString("k");
    const CFStringRef value = brimlow::test::MakeCFString("v");
    CFPreferencesSetAppValue(key, value, kCFPreferencesCurrentApplication);
    const bool synchronised = CFPreferencesAppSynchronize(kCFPreferencesCurrentApplication);
    const CFPropertyListRef read = CFPreferencesCopyAppValue(key, kCFPreferencesCurrentApplication);
    const std::string text = read != nullptr ? brimlow::test::CFStringText(static_cast<CFStringRef>(read)) : "none";
    for (const CFTypeRef made : {CFTypeRef(key), CFTypeRef(value), read})
        if (made != nullptr)
            CFRelease(made);
    return std::string(synchronised ? "synchronised" : "not synchronised") + ", read " + text;
}

std::string PreferencesUnderLibrary(const Scene& scene)
{
    const std::string done = SetAndSynchronise(scene);
    return done + ", stored " + scene.Holding("Preferences/CurrentApplication.json");
}

const PlantedPlace kRoot{"the root", "", true, PasteboardUnderTheRoot, ""};
const PlantedPlace kPasteboards{"Pasteboards", "Pasteboards", true, PasteboardUnderItsFolder, ""};
const PlantedPlace kLibrary{"Library", "Library", true, PreferencesUnderLibrary, ""};
const PlantedPlace kPasteboardFile{"the pasteboard file", "Pasteboards" / kPasteboard, false, PasteAndCopy,
                                   R"({"items": [{"public.utf8-plain-text": "6173696465"}]})"};
const PlantedPlace kPreferencesFile{"the preferences file", "Library/Preferences/CurrentApplication.json", false,
                                    SetAndSynchronise, R"({"k": "aside"})"};
const PlantedPlace kLockFile{"the lock file", "Pasteboards" / fs::path(kPasteboard.native() + ".lock"), false,
                             PasteAndCopy, ""};

const std::string kNotFollowed = " is a symbolic link of another user, {other}, which is not followed";
const std::string kOthersName =
    " is a symbolic link with other names in a folder another user owns or may write, which is not followed";
const std::string kOtherNames = "it has other names in a folder another user owns or may write";
const std::string kTooLarge = "it is larger than the 16 MiB a store may hold";

const std::vector<brimlow::test::PlantedRow> kRows = {
    {kRoot, Planted::OthersLink,
     "paste \"\", copy refused, stored nowhere\n"
     "Foundation stand-in: the folder T/root/Pasteboards cannot be used: T/root" + kNotFollowed + "\n"
     "Foundation stand-in: the folder T/root/Pasteboards cannot be used: T/root" + kNotFollowed + "\n"},
    {kRoot, Planted::OwnLink, "paste \"\", copy stored, stored aside\n"},
    {kRoot, Planted::RootsLink, "paste \"\", copy stored, stored aside\n"},
    {kRoot, Planted::SwappedFolder, "paste \"\", copy stored, stored moved\n"},
    {kRoot, Planted::RootsSecondName,
     "paste \"\", copy refused, stored nowhere\n"
     "Foundation stand-in: the folder T/root/Pasteboards cannot be used: T/root" + kOthersName + "\n"
     "Foundation stand-in: the folder T/root/Pasteboards cannot be used: T/root" + kOthersName + "\n"},
    {kPasteboards, Planted::OthersLink,
     "paste \"\", copy refused, stored nowhere\n"
     "Foundation stand-in: the folder T/root/Pasteboards cannot be used: T/root/Pasteboards" + kNotFollowed + "\n"
     "Foundation stand-in: the folder T/root/Pasteboards cannot be used: T/root/Pasteboards" + kNotFollowed + "\n"},
    {kPasteboards, Planted::OwnLink, "paste \"\", copy stored, stored aside\n"},
    {kPasteboards, Planted::RootsLink, "paste \"\", copy stored, stored aside\n"},
    {kPasteboards, Planted::SwappedFolder, "paste \"\", copy stored, stored moved\n"},
    {kPasteboards, Planted::RootsSecondName,
     "paste \"\", copy refused, stored nowhere\n"
     "Foundation stand-in: the folder T/root/Pasteboards cannot be used: T/root/Pasteboards" + kOthersName + "\n"
     "Foundation stand-in: the folder T/root/Pasteboards cannot be used: T/root/Pasteboards" + kOthersName + "\n"},
    // The values set are kept until they are synchronised: read back, but stored nowhere.
    {kLibrary, Planted::OthersLink,
     "not synchronised, read v, stored nowhere\n"
     "Foundation stand-in: the folder T/root/Library/Preferences cannot be used: T/root/Library" + kNotFollowed + "\n"},
    {kLibrary, Planted::OwnLink, "synchronised, read v, stored aside\n"},
    {kLibrary, Planted::RootsLink, "synchronised, read v, stored aside\n"},
    {kLibrary, Planted::RootsSecondName,
     "not synchronised, read v, stored nowhere\n"
     "Foundation stand-in: the folder T/root/Library/Preferences cannot be used: T/root/Library" + kOthersName + "\n"},
    // A store file's name is replaced, never written through.
    {kPasteboardFile, Planted::OthersLink,
     "paste \"\", copy stored\n"
     "Foundation stand-in: the file T/root/Pasteboards/com.apple.pasteboard.clipboard.json cannot be read: "
     "T/root/Pasteboards/com.apple.pasteboard.clipboard.json" + kNotFollowed + "\n"},
    {kPasteboardFile, Planted::OwnLink, "paste \"aside\", copy stored\n"},
    {kPasteboardFile, Planted::RootsLink, "paste \"aside\", copy stored\n"},
    {kPasteboardFile, Planted::HardLink, "paste \"\", copy stored\n"},
    // Where another user may have made it, it may be their name of any file of this user's.
    {kPasteboardFile, Planted::SharedHardLink,
     "paste \"\", copy stored\n"
     "Foundation stand-in: the file T/root/Pasteboards/com.apple.pasteboard.clipboard.json cannot be read: " +
         kOtherNames + "\n"},
    {kPasteboardFile, Planted::RootsSecondName,
     "paste \"\", copy stored\n"
     "Foundation stand-in: the file T/root/Pasteboards/com.apple.pasteboard.clipboard.json cannot be read: "
     "T/root/Pasteboards/com.apple.pasteboard.clipboard.json" + kOthersName + "\n"},
    {kPasteboardFile, Planted::Pipe,
     "paste \"\", copy stored\n"
     "Foundation stand-in: the file T/root/Pasteboards/com.apple.pasteboard.clipboard.json cannot be read: not a "
     "regular file\n"},
    // More than a store may hold is never read.
    {kPasteboardFile, Planted::HugeFile,
     "paste \"\", copy stored\n"
     "Foundation stand-in: the file T/root/Pasteboards/com.apple.pasteboard.clipboard.json cannot be read: " +
         kTooLarge + "\n"},
    // A domain file that cannot be read is never replaced; read twice, it is said once.
    {kPreferencesFile, Planted::OthersLink,
     "not synchronised, read v\n"
     "Foundation stand-in: the file T/root/Library/Preferences/CurrentApplication.json cannot be read: "
     "T/root/Library/Preferences/CurrentApplication.json" + kNotFollowed + "\n"},
    {kPreferencesFile, Planted::OwnLink, "synchronised, read v\n"},
    {kPreferencesFile, Planted::RootsLink, "synchronised, read v\n"},
    {kPreferencesFile, Planted::HardLink, "not synchronised, read v\n"},
    {kPreferencesFile, Planted::SharedHardLink,
     "not synchronised, read v\n"
     "Foundation stand-in: the file T/root/Library/Preferences/CurrentApplication.json cannot be read: " +
         kOtherNames + "\n"},
    {kPreferencesFile, Planted::RootsSecondName,
     "not synchronised, read v\n"
     "Foundation stand-in: the file T/root/Library/Preferences/CurrentApplication.json cannot be read: "
     "T/root/Library/Preferences/CurrentApplication.json" + kOthersName + "\n"},
    {kPreferencesFile, Planted::Pipe,
     "not synchronised, read v\n"
     "Foundation stand-in: the file T/root/Library/Preferences/CurrentApplication.json cannot be read: not a "
     "regular file\n"},
    {kPreferencesFile, Planted::HugeFile,
     "not synchronised, read v\n"
     "Foundation stand-in: the file T/root/Library/Preferences/CurrentApplication.json cannot be read: " +
         kTooLarge + "\n"},
    {kLockFile, Planted::OthersLink,
     "paste \"\", copy refused\n"
     "Foundation stand-in: the pasteboard's lock file T/root/Pasteboards/com.apple.pasteboard.clipboard.json.lock "
     "cannot be used: a symbolic link\n"},
    {kLockFile, Planted::HardLink,
     "paste \"\", copy refused\n"
     "Foundation stand-in: the pasteboard's lock file T/root/Pasteboards/com.apple.pasteboard.clipboard.json.lock "
     "cannot be used: it has other names\n"},
    {kLockFile, Planted::Pipe,
     "paste \"\", copy refused\n"
     "Foundation stand-in: the pasteboard's lock file T/root/Pasteboards/com.apple.pasteboard.clipboard.json.lock "
     "cannot be used: not a regular file\n"},
    // A file that holds anything is no lock file an earlier version made: it is locked, never given a mode.
    {kLockFile, Planted::MovedVictim, "paste \"\", copy stored\n"},
};

TEST(FoundationStandInRoot, NoPlantedOrSwappedLinkLeadsAStoreToTheVictim)
{
    brimlow::test::ExpectNoPlantedThingLeadsToTheVictim(kRows, "BRIMLOW_FOUNDATION_ROOT");
}

} // namespace

/*
 * Brings still or timed footage into the host through importer modules, and saves and restores it
 * as JSON. Import picks a module by file extension and lets it fill an InSpec from the file;
 * Restore picks it by saved signature and fills the InSpec from the record Flatten wrote. Both
 * then ask the module for descriptive texts. DrawFrame works on the InSpec afterwards, and the
 * destructor has the module dispose of it. Errors from module calls become exceptions, except in
 * the destructor, which logs them.
 */
#include "BrimlowHost/modules/ImportedFootage.h"

#include "JsonFields.h"

#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/Error.h"
#include "BrimlowHost/project/HexBytes.h"
#include "BrimlowHost/project/Project.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/modules/InputModules.h"
#include "BrimlowHost/PrintableText.h"
#include "BrimlowHost/files/ReadFile.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <utf8.h>

#include <cstring>
#include <iterator>
#include <string>
#include <utility>

namespace brimlow::host {

namespace {

// A text field of a host record, which the module may have filled to its last byte.
template <size_t Size>
std::string FieldText(const A_char (&field)[Size])
{
    return std::string(field, strnlen(field, Size));
}

// The longest path a message shows whole, in characters: no system takes a longer one.
constexpr size_t kLongestShownPath = 4096;

// A path as messages show it: bytes that are not UTF-8 as U+FFFD and control characters escaped,
// since a path from a project file may hold anything.
std::string ShownPath(const std::filesystem::path& file)
{
    const std::string& text = file.native();
    std::string valid;
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
    return PrintableText(valid, kLongestShownPath);
}

// The reverse of FourCharToString: the first character ends up in the highest byte, so "AEgx"
// becomes 0x41456778. The size is counted in bytes, so a non-ASCII character takes up more than
// one of the four.
A_long FourCharFromString(const std::string& text)
{
    if (text.size() != 4)
        throw Error(fmt::format("\"{}\" is not a four-character code", PrintableText(text)));
    uint32_t code = 0;
    // The cast to unsigned char matters where char is signed: a byte from 0x80 up would otherwise
    // be sign-extended and overwrite the bits already gathered.
    for (const char c : text)
        code = code << 8 | static_cast<unsigned char>(c);
    return static_cast<A_long>(code);
}

// The text in what is a verb phrase that runs into the file name, as in "failed to restore the
// options of" followed by the path.
void CheckModuleCall(const InputModule& module, const char* what, const std::filesystem::path& file, A_Err error)
{
    if (error == A_Err_NONE)
        return;
    std::string failure =
        fmt::format("The importer \"{}\" failed to {} {} (error {})", module.GetName(), what, ShownPath(file), error);
    if (error == A_Err_ALLOC) // a shortage of memory, passed on as one
        throw OutOfMemory(std::move(failure));
    throw Error(std::move(failure));
}

// The value under `key` of a saved footage record.
const nlohmann::json& SavedEntry(const nlohmann::json& record, const char* key)
{
    if (!record.is_object())
        throw Error(fmt::format("the saved footage is {}, not an object of named values", JsonExcerpt(record)));
    const auto found = record.find(key);
    if (found == record.end())
        throw Error(fmt::format("the saved footage has no \"{}\"", key));
    return *found;
}

// A value of a saved footage record, of the type of the field it fills; `name` says which for
// messages ("\"width\"", "\"duration\"[1]").
template <class T>
T SavedValue(const nlohmann::json& value, const std::string& name)
{
    // The type is tested before the conversion, so a wrong value gives a message naming the field
    // instead of the JSON library's own exception.
    if (!JsonHolds<T>(value))
        throw Error(fmt::format("the saved footage's {} is {}", name, JsonNotA<T>(value)));
    return value.get<T>();
}

// The list of `count` values under `key` of a saved footage record.
const nlohmann::json& SavedList(const nlohmann::json& record, const char* key, size_t count)
{
    // The exact length is checked here, so callers can index the list up to count - 1 without
    // further tests.
    const nlohmann::json& list = SavedEntry(record, key);
    if (!list.is_array() || list.size() != count)
        throw Error(fmt::format("the saved footage's \"{}\" is {}, not a list of {} whole numbers", key,
                                JsonExcerpt(list), count));
    return list;
}

// A side of saved footage, in pixels: as for a composition, from 1 to the longest side the host makes.
A_long SavedSide(const nlohmann::json& record, const char* key)
{
    const nlohmann::json& value = SavedEntry(record, key);
    // The order counts: get is evaluated only once the value is known to fit A_long.
    if (!JsonHolds<A_long>(value) || value.get<A_long>() < 1 || value.get<A_long>() > kLargestComposition)
        throw Error(fmt::format("the saved footage's \"{}\" is {}, not a whole number of pixels from 1 to {}", key,
                                JsonExcerpt(value), kLargestComposition));
    return value.get<A_long>();
}

} // namespace

// Plug-ins receive the result as a zero-terminated string, so a NUL inside the name would cut it
// short and point them at another path. Validity is tested before the conversion, which throws its
// own exception on malformed UTF-8.
std::u16string PathForPlugins(const std::filesystem::path& file)
{
    const std::string& text = file.native();
    if (text.find('\0') != std::string::npos)
        throw Error(fmt::format("The file {} cannot be imported: its name holds a NUL character, which no file name "
                                "can hold",
                                ShownPath(file)));
    if (!utf8::is_valid(text.begin(), text.end()))
        throw Error(fmt::format("The file {} cannot be imported: its name is not UTF-8 text (the plug-ins are given "
                                "file names as UTF-16)",
                                ShownPath(file)));
    return utf8::utf8to16(text);
}

void CheckFootageFile(const std::filesystem::path& file)
{
    // Called for its checks alone; the converted path is dropped.
    PathForPlugins(file);
    if (const std::optional<std::string> why = WhyUnreadable(file))
        throw Error(fmt::format("{}: cannot be read: {}", ShownPath(file), *why));
}

// The InSpec lives on the heap and is registered with the host's input modules before any module
// call can be given its handle. The destructor undoes this.
ImportedFootage::ImportedFootage(Host& host, const InputModule& module, std::filesystem::path path)
    : mHost(host), mModule(module), mPath(std::move(path)), mInSpec(std::make_unique<InSpec>())
{
    mHost.GetInputModules().AddInSpec(*mInSpec);
}

ImportedFootage::~ImportedFootage()
{
    // The module is called while the InSpec is still registered, and only afterwards is it
    // removed. A failure is logged, because throwing from a destructor would end the program.
    if (const auto dispose = mModule.GetFunctions().AEIO_DisposeInSpec) {
        AEIO_BasicData basic = mModule.MakeBasicData();
        if (const A_Err error = dispose(&basic, mInSpec->GetHandle()))
            mHost.GetLog().Add(fmt::format("The importer \"{}\" failed to dispose of {} (error {})",
                                           mModule.GetName(), ShownPath(mPath), error));
    }
    mHost.GetInputModules().RemoveInSpec(*mInSpec);
}

std::unique_ptr<ImportedFootage> ImportedFootage::Import(Host& host, const std::filesystem::path& file)
{
    // A file the host cannot read is not offered to any importer, as a compositing host refuses it.
    CheckFootageFile(file);
    // The extension keeps its dot, as in ".png"; a name such as ".profile" counts as having none.
    const std::string extension = file.extension().string();
    const InputModule* module = host.GetInputModules().FindForExtension(extension);
    if (module == nullptr)
        throw Error(extension.empty()
                        ? fmt::format("The file {} cannot be imported: no importer reads files without an extension",
                                      ShownPath(file))
                        : fmt::format("The file {} cannot be imported: no importer reads files with the extension \"{}\"",
                                      ShownPath(file), PrintableText(extension)));

    const AEIO_FunctionBlock4& functions = module->GetFunctions();
    AEIO_BasicData basic = module->MakeBasicData();
    // Must stay alive as long as pathZ is used, since that points into this string's buffer.
    const std::u16string path = PathForPlugins(file);
    const auto* pathZ = reinterpret_cast<const A_UTF16Char*>(path.c_str());
    if (functions.AEIO_VerifyFileImportable != nullptr) {
        // Starts as FALSE, so a module that reports success without setting it counts as refusing
        // the file.
        A_Boolean importable = FALSE;
        CheckModuleCall(*module, "check", file,
                        functions.AEIO_VerifyFileImportable(&basic, module->GetSignature(), pathZ, &importable));
        if (!importable)
            throw Error(fmt::format("The importer \"{}\" refuses the file {}", module->GetName(), ShownPath(file)));
    }
    if (functions.AEIO_InitInSpecFromFile == nullptr)
        throw Error(fmt::format("The importer \"{}\" cannot import files", module->GetName()));
    // From here on the InSpec exists, and the module disposes of it even when importing fails.
    auto footage = std::unique_ptr<ImportedFootage>(new ImportedFootage(host, *module, file));
    footage->Check("import", functions.AEIO_InitInSpecFromFile(&basic, pathZ, footage->mInSpec->GetHandle()));
    // Comes after the module has filled the InSpec, which is what it describes.
    footage->ReadTexts();
    return footage;
}

// Does not call AEIO_InitInSpecFromFile: size, depth, duration and interlacing come from the
// record, and only the options go through the module. If a field is missing or malformed, the
// exception destroys the footage object, and its destructor disposes of the InSpec.
std::unique_ptr<ImportedFootage> ImportedFootage::Restore(Host& host, const std::filesystem::path& file,
                                                          const nlohmann::json& flat)
{
    CheckFootageFile(file); // refused as when it was imported, whoever wrote the project
    const std::string signature = SavedValue<std::string>(SavedEntry(flat, "module"), "\"module\"");
    const InputModule* module = host.GetInputModules().FindBySignature(FourCharFromString(signature));
    if (module == nullptr)
        throw Error(fmt::format("The footage {} needs the importer \"{}\", which the host has not loaded",
                                ShownPath(file), PrintableText(signature)));
    auto footage = std::unique_ptr<ImportedFootage>(new ImportedFootage(host, *module, file));
    InSpec& inSpec = *footage->mInSpec;
    inSpec.width = SavedSide(flat, "width");
    inSpec.height = SavedSide(flat, "height");
    inSpec.depth = SavedValue<A_short>(SavedEntry(flat, "depth"), "\"depth\"");
    // Value first, then scale: [100, 25] is 100/25, or 4 seconds.
    const nlohmann::json& duration = SavedList(flat, "duration", 2);
    inSpec.duration = A_Time{SavedValue<A_long>(duration[0], "\"duration\"[0]"),
                             SavedValue<A_u_long>(duration[1], "\"duration\"[1]")};
    const nlohmann::json& label = SavedList(flat, "interlace", 4);
    inSpec.interlace.signature = SavedValue<A_u_long>(label[0], "\"interlace\"[0]");
    inSpec.interlace.version = SavedValue<A_short>(label[1], "\"interlace\"[1]");
    inSpec.interlace.type = SavedValue<A_u_long>(label[2], "\"interlace\"[2]");
    inSpec.interlace.order = SavedValue<A_u_long>(label[3], "\"interlace\"[3]");

    const auto inflate = module->GetFunctions().AEIO_InflateOptions;
    // Null is what Flatten writes when there were no options. Options are also passed over when
    // the module has no function to take them back.
    if (const nlohmann::json& options = SavedEntry(flat, "options"); !options.is_null() && inflate != nullptr) {
        const std::vector<char> bytes =
            FromHex(SavedValue<std::string>(options, "\"options\""), "The flattened options");
        MemHandleStore& memory = host.GetMemHandles();
        const AEGP_MemHandle flatOptions = memory.NewWithBytes("flattened options", bytes.data(), bytes.size());
        AEIO_BasicData basic = module->MakeBasicData();
        const A_Err error = inflate(&basic, inSpec.GetHandle(), flatOptions);
        // Freed before the error is checked, because Check may throw and the handle would then
        // stay in the store.
        memory.Free(flatOptions); // the host's: the module reads it during the call only
        footage->Check("restore the options of", error);
    }
    footage->ReadTexts();
    return footage;
}

void ImportedFootage::Check(const char* what, A_Err error) const
{
    CheckModuleCall(mModule, what, mPath, error);
}

// The texts are optional: without AEIO_GetInSpecInfo, mTexts keeps the value it had.
void ImportedFootage::ReadTexts()
{
    const auto getInfo = mModule.GetFunctions().AEIO_GetInSpecInfo;
    if (getInfo == nullptr)
        return;
    AEIO_Verbiage verbiage{};
    AEIO_BasicData basic = mModule.MakeBasicData();
    Check("describe", getInfo(&basic, mInSpec->GetHandle(), &verbiage));
    mTexts = FootageTexts{FieldText(verbiage.name), FieldText(verbiage.type), FieldText(verbiage.sub_type)};
}

// Asks for the frame at time 0, written as 0/1, at full scale 1/1. The module draws into the
// caller's world; region tells it which part is needed. The flags it hands back are not used.
void ImportedFootage::DrawFrame(PF_EffectWorld& world, const A_LRect& region) const
{
    const auto draw = mModule.GetFunctions().AEIO_DrawSparseFrame;
    if (draw == nullptr)
        throw Error(fmt::format("The importer \"{}\" cannot draw {}", mModule.GetName(), ShownPath(mPath)));
    AEIO_DrawSparseFramePB frame{};
    frame.tr = A_Time{0, 1};
    frame.rs = PF_RationalScale{1, 1};
    frame.required_region0 = region;
    AEIO_DrawingFlags flags = AEIO_DFlags_NONE;
    AEIO_BasicData basic = mModule.MakeBasicData();
    Check("draw", draw(&basic, mInSpec->GetHandle(), &frame, &world, &flags));
}

// An empty result covers three cases: the module cannot flatten, it gave no handle, or the handle
// held zero bytes.
std::vector<char> ImportedFootage::FlattenOptions() const
{
    const auto flatten = mModule.GetFunctions().AEIO_FlattenOptions;
    if (flatten == nullptr)
        return {};
    AEIO_Handle flat = nullptr;
    AEIO_BasicData basic = mModule.MakeBasicData();
    Check("flatten the options of", flatten(&basic, mInSpec->GetHandle(), &flat));
    if (flat == nullptr)
        return {};
    // The flat handle is the host's from here on.
    MemHandleStore& memory = mHost.GetMemHandles();
    AEGP_MemSize size = 0;
    void* data = nullptr;
    // Both calls look the handle up in the host's own store, so a handle from elsewhere is
    // detected without being dereferenced.
    if (memory.GetSize(flat, &size) != A_Err_NONE || memory.Lock(flat, &data) != A_Err_NONE)
        throw Error(fmt::format("The importer \"{}\" flattened the options of {} into a handle the host did not make",
                                mModule.GetName(), ShownPath(mPath)));
    // Copied while the block is locked, since the pointer is no longer valid once the handle is
    // freed below.
    std::vector<char> bytes(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    memory.Unlock(flat);
    memory.Free(flat);
    return bytes;
}

void ImportedFootage::Flatten(nlohmann::json& into) const
{
    // Fetched before the output is touched: if the module fails here, the exception leaves the
    // caller's JSON as it was.
    const std::vector<char> options = FlattenOptions();
    const InSpec& inSpec = *mInSpec;
    into = nlohmann::json::object();
    // Restore does not read this entry; its caller passes the file separately. The other keys must
    // match the names Restore looks up.
    into["path"] = mPath.string();
    into["module"] = FourCharToString(mModule.GetSignature());
    into["width"] = inSpec.width;
    into["height"] = inSpec.height;
    into["depth"] = inSpec.depth;
    // This reference is finished with before the next key is added to the object, and so is the
    // one for interlace.
    nlohmann::json& duration = into["duration"] = nlohmann::json::array();
    duration.push_back(inSpec.duration.value);
    duration.push_back(inSpec.duration.scale);
    nlohmann::json& interlace = into["interlace"] = nlohmann::json::array();
    // The order is fixed, as Restore reads these four by index.
    interlace.push_back(inSpec.interlace.signature);
    interlace.push_back(inSpec.interlace.version);
    interlace.push_back(inSpec.interlace.type);
    interlace.push_back(inSpec.interlace.order);
    // Bytes are saved as hex text, which Restore decodes; no bytes become null, so that the module
    // is not asked to restore anything.
    into["options"] = options.empty() ? nlohmann::json(nullptr) : nlohmann::json(ToHex(options));
}

} // namespace brimlow::host

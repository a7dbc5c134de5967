/*
 * Shared helpers for a D3D12 implementation that runs on Vulkan formats, plus the Win32 event
 * calls its callers link against. Errors found anywhere go through one reporting function, which
 * prints them and queues them until a caller drains the queue. Other helpers track GPU work that
 * still uses an object, convert text, and translate states and formats. Event handles are pointers
 * to reference-counted objects, so the exported C functions and the internal retain, release and
 * wait helpers work on the same memory.
 */
#include "Internal.h"

#include "D3D12StandIn.h"

#include <StandInFiles/PrintedLines.h>

#include <utf8.h>

#include <iterator>

namespace d3d12_standin {

namespace {

// A function-local static is built on first use and its initialization is thread-safe, so
// reporting works even from another file's static initializer.
std::mutex& MessagesLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::string>& Messages()
{
    static std::vector<std::string> messages;
    return messages;
}

} // namespace

void Report(const std::string& message)
{
    // Printing happens before the lock is taken, so with several threads the printed order can
    // differ from the queued order.
    standin::PrintLine("D3D12 ERROR: " + message);
    std::lock_guard lock(MessagesLock());
    Messages().push_back(message);
}

std::vector<std::string> TakeDebugMessages()
{
    std::lock_guard lock(MessagesLock());
    // Swapping in an empty vector under the lock hands each message to exactly one caller; a
    // second call returns only what was reported since.
    return std::exchange(Messages(), {});
}

void GpuUses::Add(const Finished& finished)
{
    std::lock_guard lock(mLock);
    // A flag that loads true means the list has finished. Dropping those on every add keeps a
    // long-lived object from collecting one entry per list ever executed on it.
    std::erase_if(mLists, [](const Finished& list) { return list->load(); });
    mLists.push_back(finished);
}

bool GpuUses::Pending() const
{
    std::lock_guard lock(mLock);
    return std::any_of(mLists.begin(), mLists.end(), [](const Finished& list) { return !list->load(); });
}

void CheckReleased(const DeviceImpl& device, const GpuUses& uses, const std::string& object)
{
    // After device removal the check stays silent, since the removal is already the error and
    // pending flags no longer point to a caller's mistake.
    if (uses.Pending() && device.mRemovedReason == S_OK)
        ReportF("Release: {} is deleted while still in use: a list executed on the GPU uses it and its fence has not "
                "been reached (OBJECT_DELETED_WHILE_STILL_IN_USE)", object);
}

void RemoveDevice(ID3D12Device* device, HRESULT reason)
{
    // The downcast is unchecked: the device must be one created by this implementation.
    static_cast<DeviceImpl*>(device)->SetRemovedReason(reason);
}

void WaitUntilWaitedOn(ID3D12Fence* fence)
{
    static_cast<FenceImpl*>(fence)->WaitUntilWaitedOn();
}

std::string WideToUtf8(const wchar_t* text)
{
    std::string out;
    for (; *text; ++text) {
        // Each wchar_t is taken as a whole code point, with no joining of surrogate pairs.
        // Surrogates and values above 0x10FFFF become U+FFFD, because utf8::append throws on them.
        const auto point = static_cast<uint32_t>(*text);
        const bool valid = point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
        utf8::append(valid ? point : 0xFFFDu, std::back_inserter(out));
    }
    return out;
}

std::wstring Utf8ToWide(std::string_view text)
{
    std::string valid;
    // Malformed bytes are replaced first, since utf8to32 throws on invalid input.
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
    std::wstring wide;
    utf8::utf8to32(valid.begin(), valid.end(), std::back_inserter(wide));
    return wide;
}

std::string StateName(D3D12_RESOURCE_STATES state)
{
    static const std::pair<uint32_t, const char*> kNames[] = {
        {0x1, "VERTEX_AND_CONSTANT_BUFFER"}, {0x2, "INDEX_BUFFER"}, {0x4, "RENDER_TARGET"},
        {0x8, "UNORDERED_ACCESS"}, {0x10, "DEPTH_WRITE"}, {0x20, "DEPTH_READ"},
        {0x40, "NON_PIXEL_SHADER_RESOURCE"}, {0x80, "PIXEL_SHADER_RESOURCE"}, {0x100, "STREAM_OUT"},
        {0x200, "INDIRECT_ARGUMENT"}, {0x400, "COPY_DEST"}, {0x800, "COPY_SOURCE"},
        {0x1000, "RESOLVE_DEST"}, {0x2000, "RESOLVE_SOURCE"}};
    // COMMON is zero, so no bit in the table would match and the name would come out empty.
    if (state == D3D12_RESOURCE_STATE_COMMON)
        return "COMMON (0x0)";
    // 0xAC3 is 0x1, 0x2, 0x40, 0x80, 0x200 and 0x800 together; without this case it would print as
    // six joined names.
    if (state == D3D12_RESOURCE_STATE_GENERIC_READ)
        return "GENERIC_READ (0xAC3)";
    std::string names;
    for (const auto& [bit, name] : kNames) {
        if (!(state & bit))
            continue;
        if (!names.empty())
            names += '|';
        names += name;
    }
    // For example, 0xC0 gives "NON_PIXEL_SHADER_RESOURCE|PIXEL_SHADER_RESOURCE (0xC0)". A bit
    // absent from the table shows only in the hex value.
    return fmt::format("{} (0x{:X})", names, static_cast<uint32_t>(state));
}

// The number after each Vulkan format is the size of one texel in bytes, and the last flag is set
// just for the depth formats. Unlisted formats yield nullopt, which callers must handle.
std::optional<FormatInfo> GetFormatInfo(DXGI_FORMAT format)
{
    // Moves the stored red channel into alpha and zeroes the colour, so a stored byte of 255 reads
    // as (0, 0, 0, 1).
    const VkComponentMapping alpha{VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO,
                                   VK_COMPONENT_SWIZZLE_R};
    switch (format) {
    case DXGI_FORMAT_R32G32B32A32_FLOAT: return FormatInfo{VK_FORMAT_R32G32B32A32_SFLOAT, 16};
    case DXGI_FORMAT_R32G32B32A32_UINT: return FormatInfo{VK_FORMAT_R32G32B32A32_UINT, 16};
    case DXGI_FORMAT_R32G32B32A32_SINT: return FormatInfo{VK_FORMAT_R32G32B32A32_SINT, 16};
    case DXGI_FORMAT_R32G32B32_FLOAT: return FormatInfo{VK_FORMAT_R32G32B32_SFLOAT, 12, {}, false};
    case DXGI_FORMAT_R16G16B16A16_FLOAT: return FormatInfo{VK_FORMAT_R16G16B16A16_SFLOAT, 8};
    case DXGI_FORMAT_R16G16B16A16_UNORM: return FormatInfo{VK_FORMAT_R16G16B16A16_UNORM, 8};
    case DXGI_FORMAT_R16G16B16A16_UINT: return FormatInfo{VK_FORMAT_R16G16B16A16_UINT, 8};
    case DXGI_FORMAT_R16G16B16A16_SNORM: return FormatInfo{VK_FORMAT_R16G16B16A16_SNORM, 8};
    case DXGI_FORMAT_R16G16B16A16_SINT: return FormatInfo{VK_FORMAT_R16G16B16A16_SINT, 8};
    case DXGI_FORMAT_R32G32_FLOAT: return FormatInfo{VK_FORMAT_R32G32_SFLOAT, 8};
    case DXGI_FORMAT_R32G32_UINT: return FormatInfo{VK_FORMAT_R32G32_UINT, 8};
    case DXGI_FORMAT_R32G32_SINT: return FormatInfo{VK_FORMAT_R32G32_SINT, 8};
    case DXGI_FORMAT_R8G8B8A8_UNORM: return FormatInfo{VK_FORMAT_R8G8B8A8_UNORM, 4};
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB: return FormatInfo{VK_FORMAT_R8G8B8A8_SRGB, 4};
    case DXGI_FORMAT_R8G8B8A8_UINT: return FormatInfo{VK_FORMAT_R8G8B8A8_UINT, 4};
    case DXGI_FORMAT_R8G8B8A8_SNORM: return FormatInfo{VK_FORMAT_R8G8B8A8_SNORM, 4};
    case DXGI_FORMAT_R8G8B8A8_SINT: return FormatInfo{VK_FORMAT_R8G8B8A8_SINT, 4};
    case DXGI_FORMAT_R16G16_FLOAT: return FormatInfo{VK_FORMAT_R16G16_SFLOAT, 4};
    case DXGI_FORMAT_R16G16_UNORM: return FormatInfo{VK_FORMAT_R16G16_UNORM, 4};
    case DXGI_FORMAT_R16G16_UINT: return FormatInfo{VK_FORMAT_R16G16_UINT, 4};
    case DXGI_FORMAT_R16G16_SNORM: return FormatInfo{VK_FORMAT_R16G16_SNORM, 4};
    case DXGI_FORMAT_R16G16_SINT: return FormatInfo{VK_FORMAT_R16G16_SINT, 4};
    case DXGI_FORMAT_D32_FLOAT: return FormatInfo{VK_FORMAT_D32_SFLOAT, 4, {}, true, true};
    case DXGI_FORMAT_R32_FLOAT: return FormatInfo{VK_FORMAT_R32_SFLOAT, 4};
    case DXGI_FORMAT_R32_UINT: return FormatInfo{VK_FORMAT_R32_UINT, 4};
    case DXGI_FORMAT_R32_SINT: return FormatInfo{VK_FORMAT_R32_SINT, 4};
    case DXGI_FORMAT_D24_UNORM_S8_UINT: return FormatInfo{VK_FORMAT_D24_UNORM_S8_UINT, 4, {}, true, true};
    case DXGI_FORMAT_R16_FLOAT: return FormatInfo{VK_FORMAT_R16_SFLOAT, 2};
    case DXGI_FORMAT_D16_UNORM: return FormatInfo{VK_FORMAT_D16_UNORM, 2, {}, true, true};
    case DXGI_FORMAT_R16_UNORM: return FormatInfo{VK_FORMAT_R16_UNORM, 2};
    case DXGI_FORMAT_R16_UINT: return FormatInfo{VK_FORMAT_R16_UINT, 2};
    case DXGI_FORMAT_R16_SNORM: return FormatInfo{VK_FORMAT_R16_SNORM, 2};
    case DXGI_FORMAT_R16_SINT: return FormatInfo{VK_FORMAT_R16_SINT, 2};
    case DXGI_FORMAT_R8_UNORM: return FormatInfo{VK_FORMAT_R8_UNORM, 1};
    case DXGI_FORMAT_R8_UINT: return FormatInfo{VK_FORMAT_R8_UINT, 1};
    case DXGI_FORMAT_R8_SNORM: return FormatInfo{VK_FORMAT_R8_SNORM, 1};
    case DXGI_FORMAT_R8_SINT: return FormatInfo{VK_FORMAT_R8_SINT, 1};
    // No Vulkan A8 format here: R8 read through a swizzle, which cannot be a render target.
    case DXGI_FORMAT_A8_UNORM: return FormatInfo{VK_FORMAT_R8_UNORM, 1, alpha, false};
    case DXGI_FORMAT_B8G8R8A8_UNORM: return FormatInfo{VK_FORMAT_B8G8R8A8_UNORM, 4};
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB: return FormatInfo{VK_FORMAT_B8G8R8A8_SRGB, 4};
    default: return std::nullopt;
    }
}

// Each retain needs a matching ReleaseEvent; it keeps the event alive if the application closes
// its handle meanwhile.
HANDLE RetainEvent(HANDLE event)
{
    ++static_cast<EventObject*>(event)->mReferences;
    return event;
}

void ReleaseEvent(HANDLE event)
{
    auto* object = static_cast<EventObject*>(event);
    if (--object->mReferences == 0)
        delete object;
}

bool WaitForEvent(HANDLE handle, DWORD milliseconds)
{
    auto* event = static_cast<EventObject*>(handle);
    std::unique_lock lock(event->mLock);
    const auto isSet = [event] { return event->mSet; };
    // INFINITE is 0xFFFFFFFF, which as a plain duration would time out after about 49.7 days, so
    // it gets an untimed wait. A timeout of 0 just polls the state.
    if (milliseconds == INFINITE)
        event->mChanged.wait(lock, isSet);
    else if (!event->mChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), isSet))
        return false;
    // An auto-reset event is cleared under the same lock that saw it set, so one signal releases
    // one waiter.
    if (!event->mManualReset)
        event->mSet = false;
    return true;
}

} // namespace d3d12_standin

using namespace d3d12_standin;

extern "C" {

HANDLE CreateEventExA(LPSECURITY_ATTRIBUTES, LPCSTR name, DWORD flags, DWORD access)
{
    // Named events and other flags or access bits are refused. CallFails comes last, so it is
    // consulted only for otherwise acceptable calls.
    if (name || (flags & ~(CREATE_EVENT_MANUAL_RESET | CREATE_EVENT_INITIAL_SET)) ||
        (access & ~(SYNCHRONIZE | EVENT_MODIFY_STATE)) || CallFails("CreateEventExA"))
        return nullptr;
    auto* event = new EventObject();
    event->mManualReset = flags & CREATE_EVENT_MANUAL_RESET;
    event->mSet = flags & CREATE_EVENT_INITIAL_SET;
    return event;
}

BOOL SetEvent(HANDLE handle)
{
    if (!handle)
        return FALSE;
    auto* event = static_cast<EventObject*>(handle);
    {
        std::lock_guard lock(event->mLock);
        event->mSet = true;
    }
    // Everyone is woken, but with an auto-reset event the first to take the lock clears it and the
    // rest resume waiting. Setting an already set event adds nothing.
    event->mChanged.notify_all();
    return TRUE;
}

// The alertable argument is ignored.
DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL)
{
    if (!handle || CallFails("WaitForSingleObjectEx"))
        return WAIT_FAILED;
    return WaitForEvent(handle, milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE handle)
{
    if (!handle)
        return FALSE;
    // Drops just one reference, so the event outlives this call while a retained one remains.
    ReleaseEvent(handle);
    return TRUE;
}

} // extern "C"

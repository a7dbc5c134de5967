// Stand-in for the COM basics that the Direct3D 12 back end uses on Linux: GUIDs, IUnknown,
// __uuidof and IID_PPV_ARGS. Our own declarations. Interface ids are our own values: code
// compares them only with __uuidof of the same interface.
#pragma once

#include <windows.h>

#include <cstdint>

typedef int INT;
#include <cstring>
#include <type_traits>

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef const IID& REFIID;
typedef const GUID& REFGUID;
typedef unsigned long ULONG;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define S_FALSE ((HRESULT)1)

// Every interface names its id with COM_STANDIN_INTERFACE_ID(n); n is unique in the stand-in.
#define COM_STANDIN_INTERFACE_ID(n) \
    static constexpr GUID kInterfaceId{0x6272696Du, 0x6C6F, 0x7700, {0x44, 0x33, 0x44, 0x31, 0x32, 0, 0, (n)}}

struct IUnknown {
    COM_STANDIN_INTERFACE_ID(1);
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

namespace com_standin {

template <class T>
const GUID& UuidOf()
{
    return std::remove_cvref_t<T>::kInterfaceId;
}

template <class T>
void** PpvArgs(T** pp)
{
    static_assert(std::is_base_of_v<IUnknown, T>, "IID_PPV_ARGS needs a COM interface");
    return reinterpret_cast<void**>(pp);
}

} // namespace com_standin

#define __uuidof(T) ::com_standin::UuidOf<T>()
#define IID_PPV_ARGS(pp) ::com_standin::UuidOf<decltype(**(pp))>(), ::com_standin::PpvArgs(pp)

// Stand-in for Microsoft::WRL::ComPtr: an owning pointer to a COM interface (AddRef on copy,
// Release on destruction). Our own declaration of the parts the back end uses.
#pragma once

#include <unknwn.h>

#include <utility>

namespace Microsoft::WRL {

template <class T>
class ComPtr {
public:
    using InterfaceType = T;

    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(T* pointer) : mPointer(pointer) { AddRefIf(); }
    ComPtr(const ComPtr& other) : mPointer(other.mPointer) { AddRefIf(); }
    ComPtr(ComPtr&& other) noexcept : mPointer(std::exchange(other.mPointer, nullptr)) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(mPointer, other.mPointer);
        return *this;
    }

    T* Get() const { return mPointer; }
    T* operator->() const { return mPointer; }
    explicit operator bool() const { return mPointer != nullptr; }
    T* const* GetAddressOf() const { return &mPointer; }
    T** GetAddressOf() { return &mPointer; }
    T** ReleaseAndGetAddressOf()
    {
        Reset();
        return &mPointer;
    }
    // Like WRL: taking the address releases what the pointer held.
    T** operator&() { return ReleaseAndGetAddressOf(); }
    ULONG Reset()
    {
        ULONG count = 0;
        if (T* pointer = std::exchange(mPointer, nullptr))
            count = pointer->Release();
        return count;
    }
    T* Detach() { return std::exchange(mPointer, nullptr); }
    void Attach(T* pointer)
    {
        Reset();
        mPointer = pointer;
    }
    template <class U>
    HRESULT As(ComPtr<U>* other) const
    {
        return mPointer->QueryInterface(__uuidof(U), reinterpret_cast<void**>(other->ReleaseAndGetAddressOf()));
    }

private:
    void AddRefIf()
    {
        if (mPointer)
            mPointer->AddRef();
    }

    T* mPointer = nullptr;
};

} // namespace Microsoft::WRL

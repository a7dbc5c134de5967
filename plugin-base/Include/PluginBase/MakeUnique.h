#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace qe {

// The framework's owning pointer. The deleter is fixed where the object is made and travels with
// the pointer, so a UniquePtr<Derived> converts to a UniquePtr<Base> and still destroys a Derived,
// and headers that hold one need not see the complete type. A deleter may do more than delete
// (unlock a handle, save settings).
using Deleter = std::function<void(void*)>;

template <class T>
using UniquePtr = std::unique_ptr<T, Deleter>;

// Makes a T owned by a UniquePtr whose deleter destroys it as a T. The deleter keeps the original
// pointer, so it stays right after conversion to any base, including a base at a non-zero offset.
template <class T, class... Args>
UniquePtr<T> MakeUnique(Args&&... args)
{
    T* object = new T(std::forward<Args>(args)...);
    return UniquePtr<T>(object, [object](void*) { delete object; });
}

} // namespace qe

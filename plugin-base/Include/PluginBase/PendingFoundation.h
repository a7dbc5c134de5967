#pragma once
// TEMPORARY stand-in for declarations another branch is landing; removed before landing.
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

namespace qe {
template <class T>
using UniquePtr = std::unique_ptr<T, std::function<void(void*)>>;

template <class T, class... Args>
UniquePtr<T> MakeUnique(Args&&... args)
{
    return UniquePtr<T>(new T(std::forward<Args>(args)...), [](void* p) { delete static_cast<T*>(p); });
}

void WriteExceptionMessage(std::string_view message) noexcept;
const char* GetPluginNameWithoutSpaces() noexcept;
} // namespace qe

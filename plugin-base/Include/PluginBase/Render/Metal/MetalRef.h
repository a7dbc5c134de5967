#pragma once

#include <utility>

namespace qe::render {

// Owns one reference to a Metal (NS::Object) object. Adopt takes a reference the caller already
// holds (what alloc, new... and Copy... return); Retain takes a new one on a borrowed object.
template <class T>
class MetalRef {
public:
    MetalRef() = default;
    static MetalRef Adopt(T* object) { return MetalRef(object); }
    static MetalRef Retain(T* object)
    {
        if (object)
            object->retain();
        return MetalRef(object);
    }
    ~MetalRef() { Reset(); }
    MetalRef(MetalRef&& other) noexcept : mObject(std::exchange(other.mObject, nullptr)) {}
    MetalRef& operator=(MetalRef&& other) noexcept
    {
        if (this != &other) {
            Reset();
            mObject = std::exchange(other.mObject, nullptr);
        }
        return *this;
    }
    MetalRef(const MetalRef&) = delete;
    MetalRef& operator=(const MetalRef&) = delete;

    T* Get() const { return mObject; }
    T* operator->() const { return mObject; }
    explicit operator bool() const { return mObject != nullptr; }
    void Reset()
    {
        if (mObject)
            std::exchange(mObject, nullptr)->release();
    }

private:
    explicit MetalRef(T* object) : mObject(object) {}
    T* mObject = nullptr;
};

} // namespace qe::render

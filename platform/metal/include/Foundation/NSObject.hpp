#pragma once

#include "Foundation/NSTypes.hpp"

#include <atomic>

namespace NS {

// The root of reference-counted objects. Objects returned by alloc, new..., copy... and
// Copy... calls are owned by the caller (+1) and released with release(); other returned
// objects are borrowed: autoreleased into the thread's innermost AutoreleasePool or owned by
// the object that returned them. An object is destroyed when its count drops to 0.
// retain/release are thread-safe.
class Object {
public:
    Object* retain();
    void release();
    Object* autorelease();
    UInteger retainCount() const;
    bool respondsToSelector(SEL selector) const;

protected:
    Object() = default;
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    // The messages this object answers beyond NSObject's (respondsToSelector).
    virtual bool RespondsTo(const char* selector) const;

private:
    std::atomic<UInteger> mRetainCount{1};
};

// The typed face of an object class: retain() and autorelease() return the class.
template <class Class, class Base = Object>
class Referencing : public Base {
public:
    Class* retain() { return static_cast<Class*>(Base::retain()); }
    Class* autorelease() { return static_cast<Class*>(Base::autorelease()); }
};

// Collects autoreleased objects of its thread and releases them when it is released (drained).
// Pools nest; without one, a thread's autoreleased objects are released when the thread ends.
class AutoreleasePool : public Referencing<AutoreleasePool> {
public:
    static AutoreleasePool* alloc();
    AutoreleasePool* init();
    void drain();

protected:
    ~AutoreleasePool() override;
};

} // namespace NS

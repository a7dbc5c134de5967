/*
 * Implements reference-counted objects, strings, arrays, errors, selectors and dispatch data in
 * plain C++. Ownership moves through retain, release and autorelease: autorelease parks a pointer
 * in the calling thread's innermost pool level, and the matching release comes when that level is
 * destroyed. A pool does not remember which level it opened, so pools must be drained on the
 * thread that opened them, innermost first. Constant strings and selector names are kept in locked
 * tables that are shared between threads and never shrink.
 */
#include "Foundation/Foundation.hpp"

#include <dispatch/dispatch.h>

#include <utf8.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace NS {

namespace {

// The autoreleased objects of this thread, per open pool; the first level has no pool and is
// released when the thread ends.
struct ThreadPools {
    // The 1 is a count: one empty level exists from the start, so autorelease() can use back()
    // with no pool open.
    std::vector<std::vector<Object*>> mLevels{1};
    ~ThreadPools()
    {
        // Goes from the innermost level outward, so pools still open at thread exit are emptied
        // too.
        while (!mLevels.empty()) {
            std::vector<Object*> objects = std::move(mLevels.back());
            mLevels.pop_back();
            for (Object* object : objects)
                object->release();
        }
    }
};

ThreadPools& Pools()
{
    thread_local ThreadPools pools;
    return pools;
}

} // namespace

Object::~Object() = default;

Object* Object::retain()
{
    // Relaxed order is enough, because the caller already holds a reference that keeps the object
    // alive.
    mRetainCount.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void Object::release()
{
    // fetch_sub returns the old count, so 1 means this was the last reference. The acquire-release
    // order makes other threads' earlier writes visible before the delete.
    if (mRetainCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

Object* Object::autorelease()
{
    // No retain here: the pending release takes over the reference the caller had.
    Pools().mLevels.back().push_back(this);
    return this;
}

UInteger Object::retainCount() const
{
    return mRetainCount.load(std::memory_order_relaxed);
}

bool Object::respondsToSelector(SEL selector) const
{
    // A selector is simply a pointer to its name, as sel_registerName makes it.
    const char* name = reinterpret_cast<const char*>(selector);
    static constexpr const char* kObjectSelectors[] = {"retain", "release", "autorelease", "retainCount",
                                                       "respondsToSelector:"};
    for (const char* known : kObjectSelectors) {
        if (std::strcmp(known, name) == 0)
            return true;
    }
    return RespondsTo(name);
}

bool Object::RespondsTo(const char*) const
{
    return false;
}

AutoreleasePool* AutoreleasePool::alloc()
{
    return new AutoreleasePool();
}

AutoreleasePool* AutoreleasePool::init()
{
    // The level is opened here and not in alloc(), while the destructor closes one regardless, so
    // each alloc() needs its init().
    Pools().mLevels.emplace_back();
    return this;
}

void AutoreleasePool::drain()
{
    release();
}

AutoreleasePool::~AutoreleasePool()
{
    ThreadPools& pools = Pools();
    if (pools.mLevels.size() < 2)
        return;
    // The level is taken off before its objects are released, because a destructor may autorelease
    // more objects. Those then land in the enclosing level instead of growing the vector being
    // walked.
    std::vector<Object*> objects = std::move(pools.mLevels.back());
    pools.mLevels.pop_back();
    for (Object* object : objects)
        object->release();
}

String* String::string(const char* text, StringEncoding encoding)
{
    String* string = alloc()->init(text, encoding);
    return string ? string->autorelease() : nullptr;
}

String* String::alloc()
{
    return new String();
}

String* String::init(const char* text, StringEncoding)
{
    // As Foundation does, bytes that are not valid UTF-8 make no string: the object is released
    // and nil returned.
    const std::string_view bytes = text ? text : "";
    if (!utf8::is_valid(bytes.begin(), bytes.end())) {
        release();
        return nullptr;
    }
    mText = bytes;
    return this;
}

String* String::init()
{
    return this;
}

const char* String::utf8String() const
{
    return mText.c_str();
}

UInteger String::length() const
{
    // Foundation counts UTF-16 code units: a character outside the basic plane counts twice.
    UInteger units = 0;
    // For example, "a" followed by an emoji at U+1F600 gives 1 + 2 = 3. The unchecked walk is
    // valid because init() admits only valid UTF-8.
    for (auto it = mText.begin(); it != mText.end();)
        units += utf8::next(it, mText.end()) > 0xFFFF ? 2 : 1;
    return units;
}

bool String::isEqualToString(const String* other) const
{
    return other && other->mText == mText;
}

String* MakeConstantString(const char* text)
{
    static std::mutex lock;
    static std::vector<String*> strings;
    const std::lock_guard guard(lock);
    for (String* string : strings) {
        if (std::strcmp(string->utf8String(), text) == 0)
            return string;
    }
    // Immortal: the table keeps its reference.
    strings.push_back(String::alloc()->init(text, UTF8StringEncoding));
    return strings.back();
}

Error* Error::error(ErrorDomain domain, Integer code, const char* description)
{
    Error* error = new Error();
    error->mDomain = domain ? domain->retain() : nullptr;
    error->mCode = code;
    error->mDescription = String::alloc()->init(description, UTF8StringEncoding);
    return error->autorelease();
}

Error::~Error()
{
    if (mDomain)
        mDomain->release();
    mDescription->release();
}

Integer Error::code() const
{
    return mCode;
}

ErrorDomain Error::domain() const
{
    return mDomain;
}

String* Error::localizedDescription() const
{
    return mDescription;
}

Array* Array::MakeOwned(const std::vector<Object*>& objects)
{
    Array* array = new Array();
    // The array takes its own reference to each object, so the caller's references are unaffected.
    // The array itself is returned owned, not autoreleased.
    for (Object* object : objects)
        array->mObjects.push_back(object->retain());
    return array;
}

Array::~Array()
{
    for (Object* object : mObjects)
        object->release();
}

UInteger Array::count() const
{
    return mObjects.size();
}

Object* Array::objectAtIndex(UInteger index) const
{
    return index < mObjects.size() ? mObjects[index] : nullptr;
}

} // namespace NS

SEL sel_registerName(const char* name)
{
    static std::mutex lock;
    static std::set<std::string> names;
    const std::lock_guard guard(lock);
    // Nodes of a std::set do not move, so the pointer stays valid as names are added. Registering
    // a name twice returns the same pointer, which lets selectors be compared by address.
    return reinterpret_cast<SEL>(names.insert(name).first->c_str());
}

struct dispatch_data_s {
    std::atomic<int> mReferences{1};
    std::vector<unsigned char> mBytes;
};

dispatch_data_t dispatch_data_create(const void* buffer, size_t size, dispatch_queue_t, dispatch_block_t)
{
    auto* data = new dispatch_data_s();
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // The bytes are copied, so the object does not depend on the caller's buffer after this call.
    data->mBytes.assign(bytes, bytes + size);
    return data;
}

size_t dispatch_data_get_size(dispatch_data_t data)
{
    return data ? data->mBytes.size() : 0;
}

void dispatch_retain(dispatch_data_t data)
{
    data->mReferences.fetch_add(1);
}

void dispatch_release(dispatch_data_t data)
{
    if (data && data->mReferences.fetch_sub(1) == 1)
        delete data;
}

// The stand-in's own access to the bytes of a dispatch data object.
const std::vector<unsigned char>& DispatchDataBytes(dispatch_data_t data)
{
    return data->mBytes;
}

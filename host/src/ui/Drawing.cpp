/*
 * Tracks the drawbot objects handed out while an effect draws. A Drawing owns its objects and
 * finds them by address, and Drawings maps each context to its Drawing from Begin until End. The
 * mutex guards that map, not the Drawing returned, so a pointer from a Find method is good only
 * until End or another Begin for its context.
 */
#include "BrimlowHost/ui/Drawing.h"

namespace brimlow::host {

// NewObject inserts into mObjects during initialization, so mObjects must be declared before
// mSupplier and mSurface.
Drawing::Drawing(bool prefersBGRA, Canvas* canvas)
    : mPrefersBGRA(prefersBGRA), mCanvas(canvas), mSupplier(NewObject(DrawbotObject::Kind::Supplier)),
      mSurface(NewObject(DrawbotObject::Kind::Surface))
{
}

size_t Drawing::GetLiveObjectCount() const
{
    return mObjects.size() - 2; // the supplier and the surface belong to the drawing
}

// The object's address is both handle and key. It lives on the heap, so the address holds while
// the map grows.
DrawbotObject* Drawing::NewObject(DrawbotObject::Kind kind)
{
    auto object = std::make_unique<DrawbotObject>(DrawbotObject{kind});
    DrawbotObject* result = object.get();
    mObjects.emplace(result, std::move(object));
    return result;
}

DrawbotObject* Drawing::Find(const void* handle) const
{
    const auto it = mObjects.find(handle);
    return it == mObjects.end() ? nullptr : it->second.get();
}

// With two references, the first call keeps the object and the second erases it. Unknown handles
// and the drawing's own two objects are refused.
bool Drawing::Release(const void* handle)
{
    DrawbotObject* object = Find(handle);
    if (object == nullptr || object == mSupplier || object == mSurface)
        return false;
    if (--object->references == 0)
        mObjects.erase(handle);
    return true;
}

// A second Begin for the same context destroys the earlier drawing and its objects.
Drawing& Drawings::Begin(PF_ContextH context, bool prefersBGRA, Canvas* canvas)
{
    // Made before its place, so that a shortage of memory leaves no place without a drawing.
    auto made = std::make_unique<Drawing>(prefersBGRA, canvas);
    const std::lock_guard lock(mMutex);
    auto& drawing = mDrawings[context];
    drawing = std::move(made);
    return *drawing;
}

// Ownership passes to the caller, who can still examine the drawing; null means none was begun.
std::unique_ptr<Drawing> Drawings::End(PF_ContextH context)
{
    const std::lock_guard lock(mMutex);
    const auto it = mDrawings.find(context);
    if (it == mDrawings.end())
        return nullptr;
    std::unique_ptr<Drawing> drawing = std::move(it->second);
    mDrawings.erase(it);
    return drawing;
}

Drawing* Drawings::Find(PF_ContextH context) const
{
    const std::lock_guard lock(mMutex);
    const auto it = mDrawings.find(context);
    return it == mDrawings.end() ? nullptr : it->second.get();
}

// The reference is compared as an address and never followed, so any pointer value may be passed.
Drawing* Drawings::FindByReference(const void* reference) const
{
    const std::lock_guard lock(mMutex);
    for (const auto& [context, drawing] : mDrawings)
        if (drawing.get() == reference)
            return drawing.get();
    return nullptr;
}

Drawing* Drawings::FindByObject(const void* object) const
{
    const std::lock_guard lock(mMutex);
    for (const auto& [context, drawing] : mDrawings)
        if (drawing->Find(object) != nullptr)
            return drawing.get();
    return nullptr;
}

} // namespace brimlow::host

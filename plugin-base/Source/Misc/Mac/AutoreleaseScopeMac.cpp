/*
 * Holds an autorelease pool for the object's lifetime; releasing it releases the objects
 * autoreleased into it.
 */
#include "PluginBase/Misc/AutoreleaseScope.h"

#include <Foundation/Foundation.hpp>

namespace qe {

AutoreleaseScope::AutoreleaseScope()
    : mPool(NS::AutoreleasePool::alloc()->init())
{
}

AutoreleaseScope::~AutoreleaseScope()
{
    static_cast<NS::AutoreleasePool*>(mPool)->release();
}

} // namespace qe

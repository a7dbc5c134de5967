#pragma once

namespace qe {

// The objects that the system's frameworks hand out for later release while this scope is open
// are released when it closes. On macOS an autorelease pool: Metal's command buffers, encoders
// and descriptors and Foundation's strings are autoreleased, and the host may call on a thread
// whose pool it never drains, where a frame's objects would stay with every frame. On Windows
// nothing is handed out that way, and the scope does nothing.
class AutoreleaseScope {
public:
    AutoreleaseScope();
    ~AutoreleaseScope();
    AutoreleaseScope(const AutoreleaseScope&) = delete;
    AutoreleaseScope& operator=(const AutoreleaseScope&) = delete;

private:
    void* mPool = nullptr;
};

} // namespace qe

#pragma once

// While it lives, no thread started with the default attributes (std::thread, and the threads of
// most libraries) can start, as when the system has no thread or no memory left to give: their
// stack is made larger than any address space, so pthread_create fails with EAGAIN. Make it where
// no other thread of the test starts one.

#include <pthread.h>

#include <cstddef>

namespace brimlow::test {

class ThreadsCannotStart {
public:
    ThreadsCannotStart()
    {
        pthread_getattr_default_np(&mSaved);
        pthread_attr_t failing;
        pthread_attr_init(&failing);
        pthread_attr_setstacksize(&failing, size_t{1} << 50); // beyond the 47 bits of user address space
        pthread_setattr_default_np(&failing);
        pthread_attr_destroy(&failing);
    }
    ~ThreadsCannotStart()
    {
        pthread_setattr_default_np(&mSaved);
        pthread_attr_destroy(&mSaved);
    }
    ThreadsCannotStart(const ThreadsCannotStart&) = delete;
    ThreadsCannotStart& operator=(const ThreadsCannotStart&) = delete;

private:
    pthread_attr_t mSaved{};
};

} // namespace brimlow::test

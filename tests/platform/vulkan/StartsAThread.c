// A library that starts threads through pthread_create, linked as hardened builds link drivers:
// its global offset table read-only once relocated (-z now -z relro). Built as a Vulkan driver
// (VULKAN_DRIVER), it also exports the entry point the Vulkan loader finds drivers by.
#include <pthread.h>
#include <stddef.h>
#include <unistd.h>

static void* Nothing(void* argument)
{
    return argument;
}

// Starts a thread that does nothing and joins it: pthread_create's error.
__attribute__((visibility("default"))) int StartAThread(void)
{
    pthread_t thread;
    const int error = pthread_create(&thread, NULL, &Nothing, NULL);
    if (error == 0)
        pthread_join(thread, NULL);
    return error;
}

static void* Park(void* argument)
{
    for (;;)
        pause();
    return argument;
}

// Starts a thread that allocates nothing and waits for ever: pthread_create's error.
__attribute__((visibility("default"))) int StartAParkedThread(void)
{
    pthread_t thread;
    const int error = pthread_create(&thread, NULL, &Park, NULL);
    if (error == 0)
        pthread_detach(thread);
    return error;
}

#ifdef VULKAN_DRIVER
__attribute__((visibility("default"))) void* vk_icdGetInstanceProcAddr(void* instance, const char* name)
{
    (void)instance;
    (void)name;
    return NULL;
}
#endif

#pragma once

// The part of libdispatch that Metal libraries are made from: immutable data objects.
#include <cstddef>

struct dispatch_data_s;
struct dispatch_queue_s;
using dispatch_data_t = dispatch_data_s*;
using dispatch_queue_t = dispatch_queue_s*;
using dispatch_block_t = void (*)();

// The data's bytes are copied; the queue and destructor are not used.
#define DISPATCH_DATA_DESTRUCTOR_DEFAULT nullptr

dispatch_data_t dispatch_data_create(const void* buffer, size_t size, dispatch_queue_t queue, dispatch_block_t destructor);
size_t dispatch_data_get_size(dispatch_data_t data);
void dispatch_release(dispatch_data_t data);
void dispatch_retain(dispatch_data_t data);

// Large buffers kept from one job to the next. A run cleans page after
// page with buffers of the same few sizes: taking them back costs nothing,
// while a fresh allocation of a megabyte maps memory and unmaps it again,
// system calls a small page would pay more for than for its bytes.
#ifndef QUELLMARK_STRIP_RUN_BUFFERS_H
#define QUELLMARK_STRIP_RUN_BUFFERS_H

#include <cstddef>

// A buffer of size bytes: one given back earlier if there is one, else a
// new one; nullptr without memory.
void* TakeRunBuffer(std::size_t size);

// Keeps the buffer (of the size it was taken with) for the next job, in
// place of another one when enough are kept already. nullptr is ignored.
void GiveBackRunBuffer(void* buffer, std::size_t size);

#endif

// Where the scans' raw bytes come from and go to: an open file, or memory
// in the tests. No byte is translated on the way.
#ifndef QUELLMARK_STRIP_BYTE_CHANNEL_H
#define QUELLMARK_STRIP_BYTE_CHANNEL_H

#include <cstddef>
#include <cstdint>

// read returns a byte count, 0 at the end, or -1 with *error set; write
// returns 0 or an error code. seek, where the source has one, moves the
// next read to a byte offset from the start and returns 0 or an error code.
struct ByteChannel {
	long (*read)(void* context, unsigned char* buffer, std::size_t size, int* error);
	int (*write)(void* context, const unsigned char* bytes, std::size_t size);
	int (*close)(void* context);
	void* context;
	int (*seek)(void* context, std::int64_t offset) = nullptr;
	// What a thread that writes to the channel does first, where the
	// system asks something of such threads.
	void (*threadStart)() = nullptr;
};

#endif

// Text-mode streams over binary I/O, the same on every platform.
// Reading turns each CR LF pair into LF (a lone CR stays); writing turns each
// LF into CR LF. Every other byte, NUL and Ctrl-Z included, is data.
#ifndef QUELLMARK_PLATFORM_TEXT_STREAM_H
#define QUELLMARK_PLATFORM_TEXT_STREAM_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Where a stream's bytes come from or go to. read returns a byte count,
// 0 at the end, or -1 with *error set; write returns 0 or an error code.
// seek, where the source has one, moves the next read to a byte offset from
// the start and returns 0 or an error code.
struct ByteChannel {
	long (*read)(void* context, unsigned char* buffer, std::size_t size, int* error);
	int (*write)(void* context, const unsigned char* bytes, std::size_t size);
	int (*close)(void* context);
	void* context;
	int (*seek)(void* context, std::int64_t offset) = nullptr;
};

struct TextStream;

TextStream* OpenTextReader(ByteChannel channel);
TextStream* OpenTextWriter(ByteChannel channel);

// The stream over an open file; closing the stream closes the file.
TextStream* OpenTextFileReader(FileHandle file);
TextStream* OpenTextFileWriter(FileHandle file);

// The channel over an open file that its owner closes itself, later.
ByteChannel FileChannelLeftOpen(FileHandle file);

// Reads one line as a line read given size bytes would: up to size - 1
// bytes, through the next LF. Returns the count; 0 at the end of input or
// after a read error. No terminator is added.
std::size_t ReadTextLine(TextStream* stream, char* line, std::size_t size);

void WriteText(TextStream* stream, const char* bytes, std::size_t size);

// WriteText for one line as ReadTextLine gives it, or what is left of one:
// its LF, if it has one, is its last byte, so it needs no search.
void WriteTextLine(TextStream* stream, const char* line, std::size_t size);

// The first error the stream met (a positive code), or 0.
int TextStreamError(const TextStream* stream);

// Flushes, closes the channel and frees the stream. Returns the first error
// the stream ever met, a flush or close failure included, or 0.
int CloseTextStream(TextStream* stream);

#endif

// The channel a cleaned copy is written through: as each block of the copy
// is written, the write to the disk of the block before it is started, so
// that the sync before the copy takes its page's place waits for little.
// The last block is left to that sync (or to the start a group makes):
// a page that ends with nothing removed never sends its copy to the disk.
#ifndef QUELLMARK_FILEJOB_COPY_OUTPUT_H
#define QUELLMARK_FILEJOB_COPY_OUTPUT_H

#include <cstdint>

#include "strip/byte_channel.h"
#include "platform/files.h"

struct CopyOutput {
	FileHandle file;
	std::int64_t written;  // bytes written so far
	std::int64_t started;  // bytes whose write to the disk has been started
};

// The channel over output, which must outlive it; the file stays open.
ByteChannel CopyOutputChannel(CopyOutput* output);

#endif

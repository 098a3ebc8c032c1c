// The scans' readers and writers over open files: the one place where a
// file handle of the system becomes a channel of bytes.
#ifndef QUELLMARK_FILEJOB_FILE_BLOCKS_H
#define QUELLMARK_FILEJOB_FILE_BLOCKS_H

#include <cstdint>

#include "platform/files.h"
#include "strip/block_reader.h"
#include "strip/byte_channel.h"

struct BlockWriter;

// The channel over an open file that its owner closes itself, later.
ByteChannel FileChannelLeftOpen(FileHandle file);

// The reader over an open file, from its start, which stays open when the
// reader closes: the caller owns it. size as OpenBlockReader's knownSize.
BlockReader* OpenBlockFileReader(FileHandle file, std::int64_t size = kUnknownSize);

// The writer over an open file, which stays open when the writer closes:
// the caller owns it.
BlockWriter* OpenBlockFileWriter(FileHandle file);

#endif

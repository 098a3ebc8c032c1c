// Output in large blocks, for scans that write the runs they keep. A scan
// reserves room for a whole piece, copies its kept runs there, and commits
// them only when the piece is done, so a piece that fails leaves nothing.
// A full block goes out with one write; from the first full block on, a
// writer thread writes it while the scan fills the other one, so a small
// page costs no thread and a large one overlaps scanning and writing.
#ifndef QUELLMARK_STRIP_BLOCK_WRITER_H
#define QUELLMARK_STRIP_BLOCK_WRITER_H

#include <cstddef>

#include "strip/byte_channel.h"
#include "strip/line_ends.h"

struct BlockWriter;

// blockSize is what one write hands out (at least 8 KiB). overlapped
// allows the writer thread; without it every write is made in line.
BlockWriter* OpenBlockWriter(ByteChannel channel, std::size_t blockSize, bool overlapped);

// Room for n bytes (at most 8 KiB) at the end of the output, sending the
// block off first when it lacks the room.
char* ReserveOutput(BlockWriter* writer, std::size_t n);

// The reserved bytes up to end are output.
void CommitOutput(BlockWriter* writer, const char* end);

// Copies size bytes, of any length, to the end of the output.
void WriteOutput(BlockWriter* writer, const char* bytes, std::size_t size);

// WriteOutput for kept input bytes, each line end as lineEnds has it.
// before is the input byte that came before them ('\0' for none).
void WriteOutputLines(BlockWriter* writer, const char* bytes, std::size_t size, char before,
    LineEnds lineEnds);

// The first write error known so far (a positive code), or 0. Once there
// is one, nothing more is written. With the writer thread, a block's error
// is known when the block after it is sent off, or at the close.
int BlockWriterError(const BlockWriter* writer);

// Writes what is left, closes the channel and frees the writer: the first
// error, a close failure included, or 0.
int CloseBlockWriter(BlockWriter* writer);

#endif

// Raw input in large blocks, for scans that step through the bytes of a
// page as they are on disk and write out the runs they keep. The reader
// holds a window of unread bytes; a scan works in it, says how much it has
// used, and asks for more only when fewer bytes are left than its longest
// piece needs. No byte is translated: the text-mode line rule is applied
// on the raw bytes by RawPieceLength.
#ifndef QUELLMARK_STRIP_BLOCK_READER_H
#define QUELLMARK_STRIP_BLOCK_READER_H

#include <cstddef>
#include <cstdint>

#include "strip/byte_channel.h"

// Reads of 256 KiB and more cost no more per byte than a plain copy does.
constexpr std::size_t kDefaultBlockSize = 1 << 20;

// The most raw bytes one line read of text mode takes: 4,095 text bytes,
// the last of them an LF that was a CR LF.
constexpr std::size_t kLongestRawPiece = 4096;

// The most unused bytes a scan may carry into the next window, with
// room for a whole block after them.
constexpr std::size_t kCarriedBytes = 3 * kLongestRawPiece;

struct BlockReader;

// No size known: the input ends only at a read that gives nothing.
constexpr std::int64_t kUnknownSize = -1;

// blockSize is how much one read asks for (at least 1 byte). The window
// holds up to blockSize + kCarriedBytes bytes. knownSize, the size the
// input had when it was opened, saves the read that would give nothing: a
// read that gives less than it asked for, once the bytes read reach that
// size, ends the input. A read that fills its room, or comes short before
// the size is reached, never does: the input may have grown or shrunk.
BlockReader* OpenBlockReader(ByteChannel channel, std::size_t blockSize,
    std::int64_t knownSize = kUnknownSize);

struct RawWindow {
	const char* bytes;
	std::size_t size;
	bool last;  // the input ends with these bytes (or a read failed)
};

// The unread bytes; empty before the first ReadOn.
RawWindow HeldBytes(const BlockReader* reader);

// Gives up the first used bytes of the window and reads on: a block, and
// more blocks while the window holds fewer than kLongestRawPiece bytes and
// the input goes on. The unused bytes, fewer than kLongestRawPiece, stay
// in front.
RawWindow ReadOn(BlockReader* reader, std::size_t used);

// ReadOn that reads on while the window holds fewer than least bytes
// (at most kCarriedBytes), for a scan that carries more: the unused bytes,
// fewer than least, stay in front.
RawWindow ReadOnHolding(BlockReader* reader, std::size_t used, std::size_t least);

// Gives up the whole window and reads one block: for a scan that carries
// no bytes over from one window to the next.
RawWindow ReadNextBlock(BlockReader* reader);

// Gives up the first used bytes without reading.
void GiveUpBytes(BlockReader* reader, std::size_t used);

// The most bytes a window can hold.
std::size_t WindowCapacity(const BlockReader* reader);

// Reads bytes [from, to) of the input again, counted from the reader's
// first byte, handing them to take as they come; reading then goes on
// where it was. Returns 0, take's error, ESPIPE when the input has no
// seek, EIO when it no longer holds those bytes, or a read error. The
// reader's own error is left as it was: a scan decides what this means.
int ReadBytesAgain(BlockReader* reader, std::int64_t from, std::int64_t to,
    int (*take)(void* context, const char* bytes, std::size_t size), void* context);

// The first read error (a positive code), or 0. A failed read ends the
// input: the window's last flag is set.
int BlockReaderError(const BlockReader* reader);

// Closes the channel and frees the reader: the first error, or 0.
int CloseBlockReader(BlockReader* reader);

// The length of the piece that a line read of 4,096 would give in text
// mode, found on raw bytes: bytes[0, size) is held from the piece's start,
// at least kLongestRawPiece of them unless the input ends there, and
// lineFeed is the position of the first LF in them, or any position from
// size on when there is none. A CR LF counts as the one text byte it reads
// as.
std::size_t RawPieceLength(const char* bytes, std::size_t size, std::size_t lineFeed);

#endif

#include "strip/block_reader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "strip/run_buffers.h"

struct BlockReader {
	ByteChannel channel;
	std::size_t blockSize;
	std::size_t capacity;
	std::size_t begin;  // first unread byte
	std::size_t end;    // bytes held
	std::int64_t taken;      // bytes read from the channel
	std::int64_t knownSize;  // or kUnknownSize
	bool atEnd;
	int error;
	char* bytes;   // the window, at a page boundary of buffer
	void* buffer;  // capacity + kPageSize bytes
};

namespace {

// A read into a window whose start sits just past a page boundary, as the
// allocator's own header puts it, is copied by the system at half speed
// on some processors: each load then waits for the store made just before
// it to a byte of the same offset in its page. At a page boundary the
// copy of a whole block is as fast as a copy can be.
constexpr std::size_t kPageSize = 4096;

char* AtPageBoundary(void* buffer);
bool ReadBlock(BlockReader* reader);

}  // namespace

BlockReader* OpenBlockReader(ByteChannel channel, std::size_t blockSize, std::int64_t knownSize)
{
	if (blockSize == 0)
		blockSize = 1;
	auto* reader = static_cast<BlockReader*>(std::malloc(sizeof(BlockReader)));
	if (reader == nullptr)
		return nullptr;
	reader->capacity = blockSize + kCarriedBytes;
	reader->buffer = TakeRunBuffer(reader->capacity + kPageSize);
	if (reader->buffer == nullptr) {
		std::free(reader);
		return nullptr;
	}
	reader->bytes = AtPageBoundary(reader->buffer);
	reader->channel = channel;
	reader->blockSize = blockSize;
	reader->begin = 0;
	reader->end = 0;
	reader->taken = 0;
	reader->knownSize = knownSize;
	reader->atEnd = false;
	reader->error = 0;
	return reader;
}

RawWindow HeldBytes(const BlockReader* reader)
{
	return RawWindow{.bytes = reader->bytes + reader->begin, .size = reader->end - reader->begin, .last = reader->atEnd};
}

RawWindow ReadOn(BlockReader* reader, std::size_t used)
{
	return ReadOnHolding(reader, used, kLongestRawPiece);
}

RawWindow ReadOnHolding(BlockReader* reader, std::size_t used, std::size_t least)
{
	reader->begin += used;
	std::size_t held = reader->end - reader->begin;
	if (held > 0 && reader->begin > 0)
		std::memmove(reader->bytes, reader->bytes + reader->begin, held);
	reader->begin = 0;
	reader->end = held;
	// One read of a block, more only while least bytes are not held:
	// reads stay whole blocks at whole-block offsets of the file.
	do {
		if (reader->atEnd || !ReadBlock(reader))
			break;
	} while (reader->end < least);
	return HeldBytes(reader);
}

RawWindow ReadNextBlock(BlockReader* reader)
{
	reader->begin = 0;
	reader->end = 0;
	if (!reader->atEnd)
		ReadBlock(reader);
	return HeldBytes(reader);
}

void GiveUpBytes(BlockReader* reader, std::size_t used)
{
	reader->begin += used;
}

std::size_t WindowCapacity(const BlockReader* reader)
{
	return reader->capacity;
}

int ReadBytesAgain(BlockReader* reader, std::int64_t from, std::int64_t to,
    int (*take)(void* context, const char* bytes, std::size_t size), void* context)
{
	if (reader->channel.seek == nullptr)
		return ESPIPE;
	int error = reader->channel.seek(reader->channel.context, from);
	char again[4096];
	while (error == 0 && from < to) {
		std::int64_t left = to - from;
		std::size_t want = left < static_cast<std::int64_t>(sizeof again) ? static_cast<std::size_t>(left) : sizeof again;
		long got = reader->channel.read(reader->channel.context, reinterpret_cast<unsigned char*>(again),
		    want, &error);
		if (got <= 0) {
			// Nothing where there were bytes: the input changed under the run.
			error = got < 0 && error > 0 ? error : EIO;
			break;
		}
		from += got;
		error = take(context, again, static_cast<std::size_t>(got));
	}
	int back = reader->channel.seek(reader->channel.context, reader->taken);
	return error != 0 ? error : back;
}

int BlockReaderError(const BlockReader* reader)
{
	return reader->error;
}

int CloseBlockReader(BlockReader* reader)
{
	int closed = reader->channel.close ? reader->channel.close(reader->channel.context) : 0;
	int result = reader->error != 0 ? reader->error : closed;
	GiveBackRunBuffer(reader->buffer, reader->capacity + kPageSize);
	std::free(reader);
	return result;
}

// A piece ends after its LF when the LF fits the 4,095 text bytes, which
// it does one byte further when a CR before it makes the two one. Else it
// is the next 4,095 bytes, or what is left of the input.
std::size_t RawPieceLength(const char* bytes, std::size_t size, std::size_t lineFeed)
{
	constexpr std::size_t kLongestText = kLongestRawPiece - 1;
	if (lineFeed >= size)
		return size < kLongestText ? size : kLongestText;
	if (lineFeed < kLongestText || (lineFeed == kLongestText && bytes[lineFeed - 1] == '\r'))
		return lineFeed + 1;
	return size < kLongestText ? size : kLongestText;
}

namespace {

char* AtPageBoundary(void* buffer)
{
	auto address = reinterpret_cast<std::uintptr_t>(buffer);
	return static_cast<char*>(buffer) + (kPageSize - address % kPageSize) % kPageSize;
}

// One read of at most a block into the free room. False at the end of
// input or on an error, which also ends it.
bool ReadBlock(BlockReader* reader)
{
	std::size_t room = reader->capacity - reader->end;
	if (room > reader->blockSize)
		room = reader->blockSize;
	int error = 0;
	long got = reader->channel.read(reader->channel.context,
	    reinterpret_cast<unsigned char*>(reader->bytes + reader->end), room, &error);
	if (got > 0) {
		reader->end += static_cast<std::size_t>(got);
		reader->taken += got;
		if (static_cast<std::size_t>(got) < room && reader->knownSize != kUnknownSize &&
		    reader->taken >= reader->knownSize)
			reader->atEnd = true;
		return true;
	}
	reader->atEnd = true;
	if (got < 0 && reader->error == 0)
		reader->error = error > 0 ? error : EIO;
	return false;
}

}  // namespace

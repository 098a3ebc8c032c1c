// Text-mode translation done in bulk over large blocks: memchr finds the
// next line end, and whole runs of bytes move with one memcpy.
#include "platform/text_stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

struct TextStream {
	ByteChannel channel;
	bool writing;
	bool atEnd;
	int error;
	std::size_t begin;  // next unread byte (reading)
	std::size_t end;    // bytes held in block
	unsigned char block[kBlockSize];
};

namespace {

TextStream* NewStream(ByteChannel channel, bool writing)
{
	auto* stream = static_cast<TextStream*>(std::malloc(sizeof(TextStream)));
	if (stream == nullptr)
		return nullptr;
	stream->channel = channel;
	stream->writing = writing;
	stream->atEnd = false;
	stream->error = 0;
	stream->begin = 0;
	stream->end = 0;
	return stream;
}

// Moves the unread bytes to the front and reads more behind them.
// Returns false when no byte was added (end of input or an error).
bool Refill(TextStream* s)
{
	if (s->atEnd)
		return false;
	std::size_t held = s->end - s->begin;
	if (held > 0 && s->begin > 0)
		std::memmove(s->block, s->block + s->begin, held);
	s->begin = 0;
	s->end = held;
	int error = 0;
	long got = s->channel.read(s->channel.context, s->block + held,
	    kBlockSize - held, &error);
	if (got > 0) {
		s->end += static_cast<std::size_t>(got);
		return true;
	}
	s->atEnd = true;
	if (got < 0 && s->error == 0)
		s->error = error > 0 ? error : EIO;
	return false;
}

int FlushBlock(TextStream* s)
{
	if (s->end > 0 && s->error == 0) {
		int error = s->channel.write(s->channel.context, s->block, s->end);
		if (error != 0)
			s->error = error;
	}
	s->end = 0;
	return s->error;
}

void PutBytes(TextStream* s, const char* bytes, std::size_t size)
{
	if (size <= kBlockSize - s->end) {
		std::memcpy(s->block + s->end, bytes, size);
		s->end += size;
		return;
	}
	while (size > 0) {
		if (s->end == kBlockSize && FlushBlock(s) != 0)
			return;
		std::size_t room = kBlockSize - s->end;
		std::size_t n = size < room ? size : room;
		std::memcpy(s->block + s->end, bytes, n);
		s->end += n;
		bytes += n;
		size -= n;
	}
}

long FileRead(void* context, unsigned char* buffer, std::size_t size, int* error)
{
	return ReadFileBytes(reinterpret_cast<FileHandle>(context), buffer, size, error);
}

int FileWrite(void* context, const unsigned char* bytes, std::size_t size)
{
	return WriteFileBytes(reinterpret_cast<FileHandle>(context), bytes, size);
}

int FileClose(void* context)
{
	return CloseFile(reinterpret_cast<FileHandle>(context));
}

int FileSeek(void* context, std::int64_t offset)
{
	return SeekFile(reinterpret_cast<FileHandle>(context), offset);
}

ByteChannel FileChannel(FileHandle file)
{
	return ByteChannel{FileRead, FileWrite, FileClose, reinterpret_cast<void*>(file), FileSeek};
}

// The common case in one step: the rest of the line is in the block and
// fits the room left. A CR LF at its end is the only pair it can hold (a
// CR is never split from its LF), and a lone CR before it is data. Adds
// the line's length to *n; false when the general path must go on.
inline bool TakeWholeLine(TextStream* s, const unsigned char* p, std::size_t avail, char* to,
    std::size_t room, std::size_t* n)
{
	// A CR LF right at the limit is one byte of the piece: look one further.
	std::size_t look = avail < room + 1 ? avail : room + 1;
	const void* lf = std::memchr(p, '\n', look);
	if (lf == nullptr)
		return false;
	std::size_t at = static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - p);
	if (at > 0 && p[at - 1] == '\r') {
		std::memcpy(to, p, at - 1);
		to[at - 1] = '\n';
		*n += at;
	} else if (at < room) {
		std::memcpy(to, p, at + 1);
		*n += at + 1;
	} else {
		return false;
	}
	s->begin += at + 1;
	return true;
}

// The general path: a line the block ends or the limit cuts, or one whose
// CR ends what the block holds.
std::size_t ReadTextLineInPieces(TextStream* s, char* line, std::size_t size)
{
	if (size == 0)
		return 0;
	std::size_t max = size - 1;
	std::size_t n = 0;
	while (n < max) {
		if (s->begin == s->end && !Refill(s))
			break;
		const unsigned char* p = s->block + s->begin;
		std::size_t avail = s->end - s->begin;
		if (TakeWholeLine(s, p, avail, line + n, max - n, &n))
			break;
		if (avail > max - n)
			avail = max - n;
		const void* lf = std::memchr(p, '\n', avail);
		std::size_t run = lf ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - p) + 1 : avail;
		const void* cr = std::memchr(p, '\r', run);
		if (cr == nullptr) {
			std::memcpy(line + n, p, run);
			n += run;
			s->begin += run;
			if (lf)
				break;
			continue;
		}
		run = static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - p);
		std::memcpy(line + n, p, run);
		n += run;
		s->begin += run;
		// A CR at the end of the block may be the first half of a CR LF.
		if (s->begin + 1 == s->end)
			Refill(s);
		if (s->begin + 1 < s->end && s->block[s->begin + 1] == '\n') {
			line[n++] = '\n';
			s->begin += 2;
			break;
		}
		line[n++] = '\r';
		s->begin += 1;
	}
	return n;
}

}  // namespace

ByteChannel FileChannelLeftOpen(FileHandle file)
{
	ByteChannel channel = FileChannel(file);
	channel.close = nullptr;
	return channel;
}

TextStream* OpenTextReader(ByteChannel channel)
{
	return NewStream(channel, false);
}

TextStream* OpenTextWriter(ByteChannel channel)
{
	return NewStream(channel, true);
}

TextStream* OpenTextFileReader(FileHandle file)
{
	return OpenTextReader(FileChannel(file));
}

TextStream* OpenTextFileWriter(FileHandle file)
{
	return OpenTextWriter(FileChannel(file));
}

std::size_t ReadTextLine(TextStream* s, char* line, std::size_t size)
{
	std::size_t n = 0;
	if (size > 1 && s->begin < s->end &&
	    TakeWholeLine(s, s->block + s->begin, s->end - s->begin, line, size - 1, &n))
		return n;
	return ReadTextLineInPieces(s, line, size);
}

void WriteText(TextStream* s, const char* bytes, std::size_t size)
{
	while (size > 0 && s->error == 0) {
		const void* lf = std::memchr(bytes, '\n', size);
		std::size_t run = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) : size;
		PutBytes(s, bytes, run);
		if (lf == nullptr)
			return;
		PutBytes(s, "\r\n", 2);
		bytes += run + 1;
		size -= run + 1;
	}
}

void WriteTextLine(TextStream* s, const char* line, std::size_t size)
{
	if (s->error != 0)
		return;
	bool endsLine = size > 0 && line[size - 1] == '\n';
	std::size_t run = endsLine ? size - 1 : size;
	if (run + 2 <= kBlockSize - s->end) {
		std::memcpy(s->block + s->end, line, run);
		s->end += run;
		if (endsLine) {
			s->block[s->end++] = '\r';
			s->block[s->end++] = '\n';
		}
		return;
	}
	PutBytes(s, line, run);
	if (endsLine)
		PutBytes(s, "\r\n", 2);
}

int TextStreamError(const TextStream* s)
{
	return s->error;
}

int CloseTextStream(TextStream* s)
{
	if (s->writing)
		FlushBlock(s);
	int error = s->channel.close ? s->channel.close(s->channel.context) : 0;
	int result = s->error != 0 ? s->error : error;
	std::free(s);
	return result;
}

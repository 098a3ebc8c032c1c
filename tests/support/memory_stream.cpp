/*
 * Runs the scans over strings instead of files: a MemorySource or MemorySink is the context of a
 * ByteChannel, and the callbacks here serve the reader or writer opened on it. The caller owns
 * both structs, which must outlive that reader and writer. The run functions that return output
 * close the writer before they copy it from the sink.
 */
#include "tests/support/memory_stream.h"

#include <cstring>

#include "strip/strip_spans.h"
#include "strip/strip_tags.h"

namespace {

long ReadMemory(void* context, unsigned char* buffer, std::size_t size, int* error)
{
	auto* source = static_cast<MemorySource*>(context);
	// Checked before the end of the bytes, so a failAt equal to their size gives an error where
	// the 0 for the end would come.
	if (source->at >= source->failAt) {
		*error = source->failError;
		return -1;
	}
	std::size_t n = source->bytes.size() - source->at;
	if (source->chunk != 0 && n > source->chunk)
		n = source->chunk;
	if (n > size)
		n = size;
	// A read that would cross failAt stops short at it, and the next one fails: with failAt 70003
	// and reads of 4096, 17 full reads reach 69632, one of 371 follows, then -1.
	if (source->failAt != std::string::npos && n > source->failAt - source->at)
		n = source->failAt - source->at;
	std::memcpy(buffer, source->bytes.data() + source->at, n);
	source->at += n;
	return static_cast<long>(n);
}

int WriteMemory(void* context, const unsigned char* bytes, std::size_t size)
{
	auto* sink = static_cast<MemorySink*>(context);
	std::size_t room = sink->room == std::string::npos ? size : sink->room;
	std::size_t n = size < room ? size : room;
	// With room for 1000, a write of 8192 bytes leaves 1000 in the sink and returns failError;
	// later writes add nothing.
	sink->bytes.append(reinterpret_cast<const char*>(bytes), n);
	if (sink->room != std::string::npos)
		sink->room -= n;
	return n < size ? sink->failError : 0;
}

int SeekMemory(void* context, std::int64_t offset)
{
	auto* source = static_cast<MemorySource*>(context);
	if (offset < 0 || static_cast<std::size_t>(offset) > source->bytes.size())
		return 22;
	source->at = static_cast<std::size_t>(offset);
	return 0;
}

int CloseSource(void*)
{
	return 0;
}

int CloseSink(void* context)
{
	return static_cast<MemorySink*>(context)->closeError;
}

}  // namespace

BlockReader* OpenMemoryBlockReader(MemorySource* source, std::size_t blockSize)
{
	return OpenBlockReader(ByteChannel{ReadMemory, nullptr, CloseSource, source,
	    source->seekable ? SeekMemory : nullptr}, blockSize);
}

BlockWriter* OpenMemoryBlockWriter(MemorySink* sink, std::size_t blockSize, bool overlapped)
{
	return OpenBlockWriter(ByteChannel{nullptr, WriteMemory, CloseSink, sink}, blockSize, overlapped);
}

StripRun RunStrip(std::string_view input, std::size_t blockSize, LineEnds lineEnds)
{
	MemorySource source;
	source.bytes = input;
	MemorySink sink;
	BlockReader* in = OpenMemoryBlockReader(&source, blockSize);
	BlockWriter* out = OpenMemoryBlockWriter(&sink);
	StripRun run{0, 0, {}, {}};
	run.result = StripSpans(in, out, lineEnds, &run.removed, &run.stop);
	CloseBlockReader(in);
	CloseBlockWriter(out);
	run.output = sink.bytes;
	return run;
}

StripFailureRun RunStripTagsBetween(MemorySource* source, MemorySink* sink)
{
	BlockReader* in = OpenMemoryBlockReader(source, source->chunk != 0 ? source->chunk : kDefaultBlockSize);
	BlockWriter* out = OpenMemoryBlockWriter(sink);
	std::int64_t removed = 0;
	// StripTags runs here, before either stream is closed; its result and that of closing the
	// writer are kept apart.
	StripFailureRun run{StripTags(in, out, kBareLfAsCrLf, &removed), 0};
	CloseBlockReader(in);
	run.closed = CloseBlockWriter(out);
	return run;
}

StripRun RunStripTags(std::string_view input, std::size_t chunk, LineEnds lineEnds)
{
	MemorySource source;
	source.bytes = input;
	source.chunk = chunk;
	MemorySink sink;
	BlockReader* in = OpenMemoryBlockReader(&source, chunk != 0 ? chunk : kDefaultBlockSize);
	BlockWriter* out = OpenMemoryBlockWriter(&sink);
	StripRun run{0, 0, {}, {}};
	run.result = StripTags(in, out, lineEnds, &run.removed);
	CloseBlockReader(in);
	CloseBlockWriter(out);
	run.output = sink.bytes;
	return run;
}

std::string WithCrLf(std::string_view text)
{
	std::string out;
	out.reserve(text.size() + text.size() / 16);
	for (char c : text) {
		// An LF that already follows a CR gets another one: "a\r\n" becomes "a\r\r\n".
		if (c == '\n')
			out += '\r';
		out += c;
	}
	return out;
}

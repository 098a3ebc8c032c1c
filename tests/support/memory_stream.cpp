#include "tests/support/memory_stream.h"

#include <cstring>

#include "strip/strip_spans.h"
#include "strip/strip_tags.h"

namespace {

long ReadMemory(void* context, unsigned char* buffer, std::size_t size, int* error)
{
	auto* source = static_cast<MemorySource*>(context);
	if (source->at >= source->failAt) {
		*error = source->failError;
		return -1;
	}
	std::size_t n = source->bytes.size() - source->at;
	if (source->chunk != 0 && n > source->chunk)
		n = source->chunk;
	if (n > size)
		n = size;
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

TextStream* OpenMemoryReader(MemorySource* source)
{
	return OpenTextReader(ByteChannel{ReadMemory, nullptr, CloseSource, source,
	    source->seekable ? SeekMemory : nullptr});
}

TextStream* OpenMemoryWriter(MemorySink* sink)
{
	return OpenTextWriter(ByteChannel{nullptr, WriteMemory, CloseSink, sink});
}

namespace {

template <typename Strip>
StripRun RunOverMemory(std::string_view input, std::size_t chunk, Strip strip)
{
	MemorySource source;
	source.bytes = input;
	source.chunk = chunk;
	MemorySink sink;
	TextStream* in = OpenMemoryReader(&source);
	TextStream* out = OpenMemoryWriter(&sink);
	StripRun run{0, 0, {}};
	run.result = strip(in, out, &run.removed);
	CloseTextStream(in);
	CloseTextStream(out);
	run.output = sink.bytes;
	return run;
}

}  // namespace

StripFailureRun RunStripTagsBetween(MemorySource* source, MemorySink* sink)
{
	TextStream* in = OpenMemoryReader(source);
	TextStream* out = OpenMemoryWriter(sink);
	std::int64_t removed = 0;
	StripFailureRun run{StripTags(in, out, &removed), 0};
	CloseTextStream(in);
	run.closed = CloseTextStream(out);
	return run;
}

StripRun RunStrip(std::string_view input)
{
	return RunOverMemory(input, 0, StripSpans);
}

StripRun RunStripTags(std::string_view input, std::size_t chunk, std::size_t holdLimit)
{
	return RunOverMemory(input, chunk, [holdLimit](TextStream* in, TextStream* out, std::int64_t* removed) {
		return StripTagsHolding(in, out, removed, holdLimit);
	});
}

std::string WithCrLf(std::string_view text)
{
	std::string out;
	out.reserve(text.size() + text.size() / 16);
	for (char c : text) {
		if (c == '\n')
			out += '\r';
		out += c;
	}
	return out;
}

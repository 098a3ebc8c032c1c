// The scans' readers and writers over memory, for tests, benchmarks and the
// fuzz target.
#ifndef QUELLMARK_TESTS_SUPPORT_MEMORY_STREAM_H
#define QUELLMARK_TESTS_SUPPORT_MEMORY_STREAM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "strip/byte_channel.h"
#include "strip/block_reader.h"
#include "strip/block_writer.h"
#include "strip/strip_spans.h"

struct MemorySource {
	std::string_view bytes;
	std::size_t at = 0;
	std::size_t chunk = 0;        // largest read handed out; 0 for no limit
	std::size_t failAt = std::string::npos;  // a read reaching here fails
	int failError = 5;
	bool seekable = true;
};

struct MemorySink {
	std::string bytes;
	std::size_t room = std::string::npos;  // bytes accepted before writes fail
	int failError = 28;
	int closeError = 0;
};

// The raw readers and writers the stripper works on, over memory.
BlockReader* OpenMemoryBlockReader(MemorySource* source, std::size_t blockSize = kDefaultBlockSize);
BlockWriter* OpenMemoryBlockWriter(MemorySink* sink, std::size_t blockSize = kDefaultBlockSize,
    bool overlapped = true);

struct StripRun {
	int result;
	std::int64_t removed;
	std::string output;  // exactly as written
	StripStop stop;
};

struct StripFailureRun {
	int result;
	int closed;  // what closing the writer gave
};

// One whole-tag run from source to sink, the reader (blocks of the
// source's chunk) and the writer opened and closed here, for runs whose
// source or sink is set up to fail.
StripFailureRun RunStripTagsBetween(MemorySource* source, MemorySink* sink);

// Runs the stripper from bytes (as a file would hold them) to memory.
StripRun RunStrip(std::string_view input, std::size_t blockSize = kDefaultBlockSize,
    LineEnds lineEnds = kBareLfAsCrLf);

// The same for the whole-tag scan, with reads and blocks of at most chunk
// bytes (0: no limit).
StripRun RunStripTags(std::string_view input, std::size_t chunk = 0, LineEnds lineEnds = kBareLfAsCrLf);

// Every LF as CR LF: what text mode writes for text read as LF lines.
std::string WithCrLf(std::string_view text);

#endif

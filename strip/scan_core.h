// What the two scans share: the reader and writer a run goes between, the
// marks over the reader's window, the rule for the line ends they keep
// (written by the writer's WriteOutputLines), the removed count, and the
// order in which a run's failures count. Each scan adds only its own
// stepping.
#ifndef QUELLMARK_STRIP_SCAN_CORE_H
#define QUELLMARK_STRIP_SCAN_CORE_H

#include <cstddef>
#include <cstdint>

#include "strip/line_ends.h"

struct BlockReader;
struct BlockWriter;

struct ScanCore {
	BlockReader* input;
	BlockWriter* output;
	LineEnds lineEnds;
	std::int64_t* removed;
	std::uint64_t* marks;    // rows of markWords words, one bit per window byte
	std::size_t markWords;
	std::size_t marksSize;   // bytes
};

// Sets the core up for a run with markRows rows of marks, each over the
// reader's whole window. False, with nothing to end, without memory.
bool StartScan(ScanCore* core, BlockReader* input, BlockWriter* output, LineEnds lineEnds,
    std::int64_t* removed, std::size_t markRows);

inline std::uint64_t* MarkRow(const ScanCore* core, std::size_t row)
{
	return core->marks + row * core->markWords;
}

// Gives the marks back for the next run.
void EndScan(ScanCore* core);

// What a run that stops gives: a write error first, as what went out
// before it is already short; else failure, what the scan met in the
// bytes it read (0 for none); else a read error; else 0.
int RunResult(const ScanCore* core, int failure);

// Whether the size bytes of a window whose LFs are marked hold an LF that
// goes out as CR LF (see WritesCrLf). before is the input byte before the
// window.
bool HoldsBareLineFeed(LineEnds lineEnds, const std::uint64_t* lineFeeds, const char* bytes,
    std::size_t size, char before);

#endif

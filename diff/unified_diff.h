// A unified diff of one file, as patch reads it: "--- NAME" and "+++ NAME"
// and hunks with three lines of context. Every line is written with its
// own bytes and line end; a last line without an LF is followed by
// "\ No newline at end of file".
#ifndef QUELLMARK_DIFF_UNIFIED_DIFF_H
#define QUELLMARK_DIFF_UNIFIED_DIFF_H

#include <cstddef>

// Lines of context around each change.
constexpr std::size_t kDiffContext = 3;

// Where the diff goes, in pieces of any size.
struct DiffSink {
	void (*write)(void* context, const char* bytes, std::size_t size);
	void* context;
};

// Writes the diff from old to new under name (both header lines). Writes
// nothing when the two are equal.
void WriteUnifiedDiff(const char* name, const char* oldText, std::size_t oldSize,
    const char* newText, std::size_t newSize, const DiffSink& sink);

#endif

// The open spans of a scan, innermost last, one byte each: a level is kept
// (its span stays) or dropped (a language span, whose closing tag goes
// too). They live on the heap rather than the call stack, so no page can
// nest deeply enough to crash; the outermost level is depth 0.
#ifndef QUELLMARK_STRIP_SPAN_LEVELS_H
#define QUELLMARK_STRIP_SPAN_LEVELS_H

#include <cstddef>

enum LevelMode : unsigned char { kKeepLevel, kDropLevel };

struct SpanLevels {
	unsigned char* modes;
	std::size_t depth;
	std::size_t capacity;
};

// Makes room for one more level; false when memory for it runs out.
bool GrowLevels(SpanLevels* levels);

// Opens a level; false when memory for it runs out.
inline bool PushLevel(SpanLevels* levels, LevelMode mode)
{
	if (levels->depth == levels->capacity && !GrowLevels(levels))
		return false;
	levels->modes[levels->depth++] = mode;
	return true;
}

inline bool InDropLevel(const SpanLevels* levels)
{
	return levels->depth > 0 && levels->modes[levels->depth - 1] == kDropLevel;
}

// Closes the innermost level, if one is open: true when it was dropped,
// so that its closing tag goes too.
inline bool CloseLevel(SpanLevels* levels)
{
	if (levels->depth == 0)
		return false;
	return levels->modes[--levels->depth] == kDropLevel;
}

// Gives the memory back; the levels may be used again.
void FreeLevels(SpanLevels* levels);

#endif

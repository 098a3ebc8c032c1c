/*
 * Doubles or frees the byte array behind PushLevel.
 */
#include "strip/span_levels.h"

#include <cstdlib>

bool GrowLevels(SpanLevels* levels)
{
	std::size_t grown = levels->capacity ? levels->capacity * 2 : 64;
	void* modes = std::realloc(levels->modes, grown);
	// The old block survives a failed realloc, so levels stays valid.
	if (modes == nullptr)
		return false;
	levels->modes = static_cast<unsigned char*>(modes);
	levels->capacity = grown;
	return true;
}

void FreeLevels(SpanLevels* levels)
{
	// Capacity 0 afterwards makes the next push allocate 64.
	std::free(levels->modes);
	*levels = SpanLevels{nullptr, 0, 0};
}

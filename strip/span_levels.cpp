/*
 * Grows the heap array by doubling, 64 then 128 levels, and empties it on release.
 */
#include "strip/span_levels.h"

#include <cstdlib>

bool PushLevel(SpanLevels* levels, LevelMode mode)
{
	if (levels->depth == levels->capacity) {
		std::size_t grown = levels->capacity ? levels->capacity * 2 : 64;
		void* modes = std::realloc(levels->modes, grown);
		// The old array is still in levels, for FreeLevels to release.
		if (modes == nullptr)
			return false;
		levels->modes = static_cast<unsigned char*>(modes);
		levels->capacity = grown;
	}
	levels->modes[levels->depth++] = mode;
	return true;
}

void FreeLevels(SpanLevels* levels)
{
	// Null if no push succeeded, which free ignores.
	std::free(levels->modes);
	*levels = SpanLevels{nullptr, 0, 0};
}

// The language tags a page still holds that the whole-tag scan removes.
#ifndef QUELLMARK_FILEJOB_TAGS_LEFT_H
#define QUELLMARK_FILEJOB_TAGS_LEFT_H

#include <cstdint>

// Runs the whole-tag scan over the file at path, writing nothing, and sets
// *count to the opening tags it would remove. Returns the scan's result
// (kStripTagUnended for a page it cannot clean), or an open error.
int CountTagsLeft(const char* path, std::int64_t* count);

#endif

// The two calls under the temporary file's policy (temporary_file.cpp),
// one pair per system: make a new file held for this run, and delete what
// stands at a name unless a live run holds it.
#ifndef QUELLMARK_PLATFORM_HELD_FILE_H
#define QUELLMARK_PLATFORM_HELD_FILE_H

#include "platform/files.h"

// CreateHeldFile's result when something stands at the name already.
constexpr int kNameTaken = -7;

// Creates a new file at path, never opening what stood there and following
// no link, writable by its owner only and held for as long as this run
// keeps it open. kNameTaken when the name is taken; kFileTakenOver when
// another run took the new file first.
int CreateHeldFile(const char* path, FileHandle* file);

// Deletes what stands at path (a link itself, never what it leads to)
// unless a live run holds it: 0, also when nothing stood there; kFileInUse
// when a run holds it; else the error code.
int DeleteUnlessHeld(const char* path);

#endif

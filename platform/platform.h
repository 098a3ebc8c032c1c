// The operating system as this program needs it: binary files, delete, a
// rename that never replaces, path separators, and the console. One
// implementation per platform lives in platform/posix/ and platform/win32/.
// Results are integers: 0 for success, a positive system error code otherwise.
#ifndef QUELLMARK_PLATFORM_PLATFORM_H
#define QUELLMARK_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>

// ---- Files -----------------------------------------------------------------

using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

// RemoveFile's result when there was no file of that name.
constexpr int kNoSuchFile = -1;

int OpenFileForReading(const char* path, FileHandle* file);

// Creates the file, or empties it if it exists. When model is an open file,
// the new file gets the model's permission bits (never wider ones), so that
// a cleaned copy is no more readable than the page it replaces.
int CreateFileForWriting(const char* path, FileHandle model, FileHandle* file);

// Fills buffer with up to size bytes. Returns the count, 0 at the end of the
// file, or -1 with *error set to the system's error code.
long ReadFileBytes(FileHandle file, void* buffer, std::size_t size, int* error);

// Writes all size bytes or returns the error code that stopped it.
int WriteFileBytes(FileHandle file, const void* bytes, std::size_t size);

int CloseFile(FileHandle file);

// 0 when removed, kNoSuchFile when nothing had that name, else an error code.
int RemoveFile(const char* path);

// Renames from to to, failing (never replacing) when to exists.
int RenameWithoutReplacing(const char* from, const char* to);

// The platform's message for an error code, for reports ("No space left...").
const char* DescribeError(int error);

// ---- Paths -----------------------------------------------------------------

bool IsPathSeparator(char c);
char PathSeparator();

#endif

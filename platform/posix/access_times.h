// Opening to read without setting the time of last access, for a run that
// promises to leave every file as it was.
#ifndef QUELLMARK_PLATFORM_POSIX_ACCESS_TIMES_H
#define QUELLMARK_PLATFORM_POSIX_ACCESS_TIMES_H

// openat(folder, name, flags), with O_NOATIME once KeepAccessTimes was
// called; without it where the system refuses that (only a file's owner
// may ask for it).
int OpenToRead(int folder, const char* name, int flags);

#endif

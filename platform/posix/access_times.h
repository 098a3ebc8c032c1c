// Opening to read without setting the time of last access, for a run that
// promises to leave every file as it was.
#ifndef QUELLMARK_PLATFORM_POSIX_ACCESS_TIMES_H
#define QUELLMARK_PLATFORM_POSIX_ACCESS_TIMES_H

struct stat;

// openat(folder, name, flags), with O_NOATIME once KeepAccessTimes was
// called; without it where the system refuses that (only a file's owner
// may ask for it).
int OpenToRead(int folder, const char* name, int flags);

// OpenToRead through a symbolic link at name. Following a link sets its
// own time of last access, which is put back once KeepAccessTimes was
// called (where the system lets this user set it: the link's owner).
int OpenThroughLink(int folder, const char* name, int flags);

// fstatat(folder, name, info, 0), the link at name kept as OpenThroughLink
// keeps it.
int StatThroughLink(int folder, const char* name, struct stat* info);

#endif

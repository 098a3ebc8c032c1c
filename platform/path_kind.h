// The kind of the paths in use: the one small type that the core's face of
// the system (platform/files.h) and the front end's (platform/console.h)
// both carry.
#ifndef QUELLMARK_PLATFORM_PATH_KIND_H
#define QUELLMARK_PLATFORM_PATH_KIND_H

// How the bytes of the paths (and of the texts that name them) are read:
// in the system's code page, as everywhere on POSIX and for every name the
// Windows code page holds exactly; or as UTF-8, for a Windows name that
// the code page cannot hold, so that no substitute ever names a file.
enum PathKind { kCodePagePath, kUtf8Path };

// The kind of the paths handed to the file calls, the error texts and the
// console writer until the next call. One job runs at a time, and its
// caller puts the kind of its path in use for the job's scope
// (PathKindScope), which gives the kind before it back at its end.
void UsePathKind(PathKind kind);
PathKind CurrentPathKind();

// A kind in use for one scope: the kind before it is given back at its end,
// on every way out.
class PathKindScope {
public:
	explicit PathKindScope(PathKind kind) : saved_(CurrentPathKind()) { UsePathKind(kind); }
	~PathKindScope() { UsePathKind(saved_); }
	PathKindScope(const PathKindScope&) = delete;
	PathKindScope& operator=(const PathKindScope&) = delete;

private:
	PathKind saved_;
};

#endif

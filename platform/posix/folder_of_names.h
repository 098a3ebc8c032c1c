// Where a path given to the file calls is looked up: in the folder a walk
// holds open when the path is a name in it, else as the path stands.
#ifndef QUELLMARK_PLATFORM_POSIX_FOLDER_OF_NAMES_H
#define QUELLMARK_PLATFORM_POSIX_FOLDER_OF_NAMES_H

struct NameInFolder {
	int folder;        // a descriptor for the *at calls, or AT_FDCWD
	const char* name;  // relative to folder
	bool inWalk;       // met in a walk: a link at the name is never followed
};

NameInFolder LocateName(const char* path);

#endif

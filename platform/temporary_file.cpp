// The temporary file's policy, the same on every system: a new file at the
// name; failing that, what stands there is deleted unless a live run holds
// it, and a new file is made once more. A name taken again in between was
// taken by another run, which is left to it.
#include "platform/held_file.h"

int CreateTemporaryFile(const char* path, FileHandle* file, TemporaryLeftover* leftover)
{
	*file = kNoFile;
	*leftover = kNoLeftover;
	int error = CreateHeldFile(path, file);
	if (error != kNameTaken)
		return error;
	error = DeleteUnlessHeld(path);
	if (error != 0) {
		if (error != kFileInUse)
			*leftover = kLeftoverStays;
		return error;
	}
	*leftover = kLeftoverDeleted;
	error = CreateHeldFile(path, file);
	return error == kNameTaken ? kFileInUse : error;
}

int CreateTemporaryFile(const char* path, FileHandle* file)
{
	TemporaryLeftover leftover;
	return CreateTemporaryFile(path, file, &leftover);
}

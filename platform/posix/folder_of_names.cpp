// The folder of the page under way in a walk. A page's temporary and
// backup names lie in the page's own folder, so every name the job uses
// is found in that folder's descriptor: a folder on the path swapped for
// a link meanwhile leads nowhere else.
#include "platform/posix/folder_of_names.h"

#include <cstring>
#include <string>

#include <fcntl.h>

#include "platform/files.h"

namespace {

int gFolder = -1;
std::string gPrefix;

}  // namespace

void UseFolderOfNames(FolderHandle folder, const char* folderWithSeparator)
{
	gFolder = static_cast<int>(folder);
	gPrefix = folder == kNoFolder ? std::string() : std::string(folderWithSeparator);
}

NameInFolder LocateName(const char* path)
{
	if (gFolder < 0 || std::strncmp(path, gPrefix.c_str(), gPrefix.size()) != 0)
		return NameInFolder{AT_FDCWD, path, false};
	const char* name = path + gPrefix.size();
	if (name[0] == '\0' || std::strchr(name, '/') != nullptr)
		return NameInFolder{AT_FDCWD, path, false};
	return NameInFolder{gFolder, name, true};
}

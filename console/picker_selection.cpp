// The dialog's answer in the selection buffer's two shapes.
#include <cstring>

#include "console/picker.h"

namespace {

// The length of the folder part that every path shares: up to (not
// including) a separator that each has at that place. -1 when they share
// none.
long CommonFolderLength(const char* paths, std::size_t count)
{
	const char* first = paths;
	const char* last = std::strrchr(first, '/');
	long folder = last == nullptr ? -1 : last - first;
	const char* path = first + std::strlen(first) + 1;
	for (std::size_t i = 1; i < count && folder >= 0; ++i) {
		while (folder >= 0 && (std::strncmp(path, first, folder) != 0 || path[folder] != '/')) {
			long shorter = folder - 1;
			while (shorter >= 0 && first[shorter] != '/')
				--shorter;
			folder = shorter;
		}
		path += std::strlen(path) + 1;
	}
	return folder;
}

bool Append(const char* text, std::size_t length, const FileDialogRequest& request, std::size_t* used)
{
	if (request.selectionSize - *used < length + 1)
		return false;
	std::memcpy(request.selection + *used, text, length);
	request.selection[*used + length] = '\0';
	*used += length + 1;
	return true;
}

}  // namespace

bool FillSelection(const char* paths, std::size_t count, const FileDialogRequest& request)
{
	std::size_t used = 0;
	if (count == 0)
		return false;
	if (count == 1)
		return Append(paths, std::strlen(paths), request, &used) && Append("", 0, request, &used);
	long folder = CommonFolderLength(paths, count);
	if (folder < 0)
		return false;
	// Files in the root folder: the folder is "/" itself.
	bool fits = folder == 0 ? Append("/", 1, request, &used) : Append(paths, folder, request, &used);
	const char* path = paths;
	for (std::size_t i = 0; i < count && fits; ++i) {
		const char* rest = path + folder + 1;
		// An empty name would end the list early.
		fits = rest[0] != '\0' && Append(rest, std::strlen(rest), request, &used);
		path += std::strlen(path) + 1;
	}
	return fits && Append("", 0, request, &used);
}

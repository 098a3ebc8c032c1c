// The open-file dialog as a form on the console, for a plain terminal:
// names on one line, relative to the dialog's folder, quoted where they
// hold spaces. An empty line (or the end of the input) cancels.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "platform/posix/dialog.h"
#include "platform/posix/terminal.h"

namespace {

void Show(const char* text)
{
	WriteConsoleBytes(text, std::strlen(text));
}

void ShowForm(const FileDialogRequest& request, const char* folder)
{
	std::printf("%s\n", request.title);
	for (const char* entry = request.filter; *entry != '\0';) {
		const char* patterns = entry + std::strlen(entry) + 1;
		std::printf("%s: %s\n", entry, patterns);
		entry = patterns + std::strlen(patterns) + 1;
	}
	std::printf("Folder: %s\n", folder);
	std::fflush(stdout);
	Show(request.allowMultiple
	         ? "File names (quote a name that holds spaces; an empty line cancels): "
	         : "File name (quote a name that holds spaces; an empty line cancels): ");
}

// One line of standard input without its line feed, read byte by byte so
// that nothing after it is taken from the keys. False at the end of the
// input before any byte, or when the line does not fit.
bool ReadLine(char* line, std::size_t size)
{
	std::size_t length = 0;
	bool fits = true;
	for (;;) {
		char byte;
		ssize_t got = read(STDIN_FILENO, &byte, 1);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0) {
			if (length == 0)
				return false;
			break;
		}
		if (byte == '\n')
			break;
		if (length + 1 < size)
			line[length++] = byte;
		else
			fits = false;
	}
	if (length > 0 && line[length - 1] == '\r')
		--length;
	line[length] = '\0';
	return fits;
}

// The next name of the line into name: words part at spaces and tabs;
// "..." and '...' keep spaces, and a backslash outside '...' takes the
// next byte as it is. False when no name is left.
bool TakeName(const char** line, char* name, std::size_t size, bool* fits)
{
	const char* at = *line;
	while (*at == ' ' || *at == '\t')
		++at;
	if (*at == '\0')
		return false;
	std::size_t length = 0;
	char quote = '\0';
	for (; *at != '\0' && (quote != '\0' || (*at != ' ' && *at != '\t')); ++at) {
		char byte = *at;
		if (quote == '\0' && (byte == '"' || byte == '\'')) {
			quote = byte;
			continue;
		}
		if (byte == quote) {
			quote = '\0';
			continue;
		}
		if (byte == '\\' && quote != '\'' && at[1] != '\0')
			byte = *++at;
		if (length + 1 < size)
			name[length++] = byte;
		else
			*fits = false;
	}
	name[length] = '\0';
	*line = at;
	return true;
}

// The name as a path from the folder, unless it is one already. Names go
// as typed: the file job says what it makes of each.
bool AppendPath(const char* folder, const char* name, char* list, std::size_t size,
    std::size_t* used)
{
	bool absolute = name[0] == '/';
	int length = std::snprintf(list + *used, size - *used, "%s%s%s", absolute ? "" : folder,
	    absolute ? "" : "/", name);
	if (length < 0 || static_cast<std::size_t>(length) + 1 >= size - *used)
		return false;
	*used += static_cast<std::size_t>(length) + 1;
	return true;
}

// Every name of the line, as paths one after another; their count.
std::size_t CollectPaths(const char* line, const char* folder, const FileDialogRequest& request,
    char* list, std::size_t size, bool* fits)
{
	std::size_t count = 0;
	std::size_t used = 0;
	char name[4096];
	while (*fits && TakeName(&line, name, sizeof name, fits)) {
		if (name[0] == '\0')
			continue;
		if (count == 1 && !request.allowMultiple)
			*fits = false;
		else if (!AppendPath(folder, name, list, size, &used))
			*fits = false;
		++count;
	}
	return count;
}

}  // namespace

bool ShowConsoleDialog(const FileDialogRequest& request)
{
	const char* folder = request.initialFolder != nullptr ? request.initialFolder : ".";
	// The names are typed with echo and line editing, as at a shell, from
	// the moment the form shows.
	LendTerminalForLine();
	ShowForm(request, folder);
	std::size_t size = request.selectionSize;
	char* line = static_cast<char*>(std::malloc(size));
	char* list = static_cast<char*>(std::malloc(size));
	bool chosen = false;
	bool read = line != nullptr && list != nullptr && ReadLine(line, size);
	TakeTerminalBack();
	if (read) {
		bool fits = true;
		std::size_t count = CollectPaths(line, folder, request, list, size, &fits);
		chosen = fits && FillSelection(list, count, request);
	}
	std::free(line);
	std::free(list);
	return chosen;
}

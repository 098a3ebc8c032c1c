// The open-file dialog as a form on the console, for a plain terminal:
// names on one line, relative to the dialog's folder, quoted where they
// hold spaces. An empty line (or the end of the input) cancels.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/picker.h"
#include "platform/console.h"
#include "platform/output.h"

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

constexpr std::size_t kNameSize = 4096;

// One name of the line: as typed, without its quotes; as a pattern, in
// which only the unquoted * and ? are wildcards; and whether it has any.
struct TypedName {
	char text[kNameSize];
	char pattern[2 * kNameSize];
	bool wild;
};

void AddByte(TypedName* name, std::size_t* length, std::size_t* patternLength, char byte,
    bool literal, bool* fits)
{
	if (*length + 1 >= sizeof name->text) {
		*fits = false;
		return;
	}
	name->text[(*length)++] = byte;
	if (!literal && (byte == '*' || byte == '?'))
		name->wild = true;
	else if (IsPatternByte(byte))
		name->pattern[(*patternLength)++] = '\\';
	name->pattern[(*patternLength)++] = byte;
}

// The next name of the line: words part at spaces and tabs; "..." and
// '...' keep spaces, and a backslash outside '...' takes the next byte as
// it is. False when no name is left.
bool TakeName(const char** line, TypedName* name, bool* fits)
{
	const char* at = *line;
	while (*at == ' ' || *at == '\t')
		++at;
	if (*at == '\0')
		return false;
	std::size_t length = 0;
	std::size_t patternLength = 0;
	name->wild = false;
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
		bool literal = quote != '\0';
		if (byte == '\\' && quote != '\'' && at[1] != '\0') {
			byte = *++at;
			literal = true;
		}
		AddByte(name, &length, &patternLength, byte, literal, fits);
	}
	name->text[length] = '\0';
	name->pattern[patternLength] = '\0';
	*line = at;
	return true;
}

// The paths of the line, one after another in list.
struct PathList {
	char* list;
	std::size_t size;
	std::size_t used;
	std::size_t count;
	bool allowMultiple;
	bool fits;
};

bool AddPath(void* context, const char* path)
{
	PathList* paths = static_cast<PathList*>(context);
	std::size_t length = std::strlen(path);
	if ((paths->count == 1 && !paths->allowMultiple) || length + 1 > paths->size - paths->used) {
		paths->fits = false;
		return false;
	}
	std::memcpy(paths->list + paths->used, path, length + 1);
	paths->used += length + 1;
	++paths->count;
	return true;
}

// The name as a path from the folder, unless it is one already. Names go
// as typed: the file job says what it makes of each.
void AddTypedPath(const char* folder, const char* name, PathList* paths)
{
	char path[2 * kNameSize];
	bool absolute = name[0] == '/';
	int length = std::snprintf(path, sizeof path, "%s%s%s", absolute ? "" : folder,
	    absolute ? "" : "/", name);
	if (length < 0 || static_cast<std::size_t>(length) >= sizeof path)
		paths->fits = false;
	else
		AddPath(paths, path);
}

// Every path the pattern matches, from the folder unless it is absolute;
// a pattern that matches nothing, or cannot be read, is said.
void AddMatches(const char* folder, const TypedName& name, PathList* paths)
{
	char pattern[4 * kNameSize];
	std::size_t length = 0;
	if (name.pattern[0] != '/') {
		length = EscapeForPattern(folder, pattern, sizeof pattern - 1);
		if (length == 0) {
			paths->fits = false;
			return;
		}
		pattern[length++] = '/';
	}
	if (length + std::strlen(name.pattern) >= sizeof pattern) {
		paths->fits = false;
		return;
	}
	std::strcpy(pattern + length, name.pattern);
	long found = ExpandPattern(pattern, AddPath, paths);
	char line[kNameSize + 64];
	if (found == 0 && paths->fits)
		std::snprintf(line, sizeof line, "Nothing matches %s.\n", name.text);
	else if (found < 0)
		std::snprintf(line, sizeof line, "The folders of %s could not be read.\n", name.text);
	else
		return;
	Show(line);
}

// Every name of the line, as paths one after another in paths.
void CollectPaths(const char* line, const char* folder, PathList* paths)
{
	TypedName* name = static_cast<TypedName*>(std::malloc(sizeof(TypedName)));
	if (name == nullptr) {
		paths->fits = false;
		return;
	}
	while (paths->fits && TakeName(&line, name, &paths->fits)) {
		if (name->text[0] == '\0' || !paths->fits)
			continue;
		if (name->wild)
			AddMatches(folder, *name, paths);
		else
			AddTypedPath(folder, name->text, paths);
	}
	std::free(name);
}

// The names were typed but cannot be handed on: never a silent cancel.
void SayNothingChosen(const FileDialogRequest& request)
{
	char line[160];
	std::snprintf(line, sizeof line, "No file was chosen: the names typed do not fit in one"
	    " selection of %zu bytes; the name of their folder cleans every page in it.\n",
	    request.selectionSize);
	Show(line);
	if (request.failed != nullptr)
		*request.failed = true;
}

}  // namespace

bool ShowConsoleForm(const FileDialogRequest& request)
{
	const char* folder = request.initialFolder != nullptr ? request.initialFolder : ".";
	// The names are typed with echo and line editing, as at a shell, from
	// the moment the form shows.
	LendTerminalForLine();
	ShowForm(request, folder);
	std::size_t size = request.selectionSize;
	char* line = static_cast<char*>(std::malloc(size));
	char* list = static_cast<char*>(std::malloc(size));
	LineRead got = line != nullptr && list != nullptr ? ReadInputLine(line, size) : kLineEnded;
	TakeTerminalBack();
	PathList paths = {list, size, 0, 0, request.allowMultiple, got == kLineRead};
	if (got == kLineRead)
		CollectPaths(line, folder, &paths);
	bool chosen = paths.fits && paths.count > 0 && FillSelection(list, paths.count, request);
	if (got == kLineTooLong || (got == kLineRead && !chosen && (paths.count > 0 || !paths.fits)))
		SayNothingChosen(request);
	std::free(line);
	std::free(list);
	return chosen;
}

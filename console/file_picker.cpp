// The open-file dialog, and a job for each file chosen in it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/picker.h"
#include "console/run_tally.h"
#include "filejob/clean_job.h"
#include "filejob/report.h"
#include "platform/console.h"
#include "platform/files.h"
#include "strip/byte_text.h"

namespace {

constexpr std::size_t kSelectionSize = 65536;

const char kTitle[] = "Quellmark: Select HTML Files";
// One filter entry: its description and its patterns, then an empty entry.
const char kFilter[] = "HTML (*.html, *.htm)\0*.html;*.htm\0";

// The separator between folder and name, or none where the folder ends in
// one already (a drive root such as "C:\\"). A 0x5C that is the second byte
// of a two-byte character is no separator; the lead-byte rule tells, and
// where it errs it errs towards a doubled separator, never a missing one.
const char* SeparatorAfter(const char* folder)
{
	static const char separator[] = {PathSeparator(), '\0'};
	bool endsInSeparator = false;
	for (std::size_t i = 0; folder[i] != '\0'; ++i) {
		endsInSeparator = IsPathSeparator(folder[i]);
		if (IsLeadByte(folder[i]) && folder[i + 1] != '\0')
			++i;
	}
	return endsInSeparator ? "" : separator;
}

// Cleans folder/name (every page below it when it is a folder), or says
// why not when the two do not fit a path buffer together.
void ProcessChosenName(const char* folder, const char* name, RunTally* tally)
{
	char composed[kPathBytesSize];
	const char* separator = SeparatorAfter(folder);
	int length = std::snprintf(composed, sizeof composed, "%s%s%s", folder, separator, name);
	if (length >= 0 && static_cast<std::size_t>(length) < sizeof composed &&
	    FitsPathLimit(composed)) {
		CleanPath(composed, tally);
		return;
	}
	std::string path = std::string(folder) + separator + name;
	char shown[kShownNameSize];
	Report("%s: the path is %d %s or longer. Skipping.\n", ShownName(path.c_str(), shown, sizeof shown),
	    static_cast<int>(kPathBufferSize), PathLengthUnit());
	Report("\n\n");
	tally->pages.push_back(PageRecord{path, kJobPathTooLong, CurrentPathKind(), "", ""});
}

// One file: its path, 0, 0. Several: the folder, 0, each name and 0, 0.
void ProcessSelection(const char* selection, RunTally* tally)
{
	char shown[kShownNameSize];
	Report("Path: %s\n", ShownName(selection, shown, sizeof shown));
	std::size_t length = std::strlen(selection);
	if (length >= kSelectionSize - 2)
		return;
	// A folder typed into the console form is walked, as one named on the
	// command line is.
	if (selection[length + 1] == '\0') {
		CleanPath(selection, tally);
		return;
	}
	std::size_t i = length + 1;
	while (i < kSelectionSize - 2 && selection[i] != '\0') {
		ProcessChosenName(selection, selection + i, tally);
		i += std::strlen(selection + i) + 1;
	}
}

// The dialog opens in the saved folder, which is made current again after
// it, whatever the dialog did; both are paths of the saved kind.
bool ShowDialogFrom(const FileDialogRequest& request, const char* saved, PathKind savedKind)
{
	PathKindScope pathKind(savedKind);
	bool chosen = ChooseFiles(request);
	if (saved != nullptr)
		SetCurrentFolder(saved);
	return chosen;
}

}  // namespace

void PickAndProcessFiles(RunTally* tally)
{
	char* selection = static_cast<char*>(std::malloc(kSelectionSize));
	if (selection == nullptr) {
		Report("Not enough memory for the file dialog.\n");
		return;
	}
	selection[0] = '\0';
	// As UTF-8 a folder's name can take three bytes a character.
	char saved[kPathBytesSize];
	PathKind savedKind = kCodePagePath;
	bool haveSaved = GetCurrentFolder(saved, sizeof saved, &savedKind);

	FileDialogRequest request = {};
	request.title = kTitle;
	request.filter = kFilter;
	request.initialFolder = haveSaved ? saved : nullptr;
	request.defaultExtension = "htm";
	request.allowMultiple = true;
	request.selection = selection;
	request.selectionSize = kSelectionSize;
	PathKind kind = kCodePagePath;
	request.kind = &kind;
	bool failed = false;
	request.failed = &failed;
	bool tooLarge = false;
	request.tooLarge = &tooLarge;
	bool chosen = ShowDialogFrom(request, haveSaved ? saved : nullptr, savedKind);
	tally->nothingChosen = failed;
	if (tooLarge) {
		Report("The files chosen do not fit in the dialog's list of 65,536 characters: no"
		    " page was cleaned. Choose fewer at a time, or name their folder.\n");
		Report("\n\n");
		tally->selectionTooLarge = true;
	}
	if (chosen) {
		// Names are read only up to the buffer's end, whatever the dialog left.
		selection[kSelectionSize - 1] = '\0';
		PathKindScope pathKind(kind);
		ProcessSelection(selection, tally);
	}
	std::free(selection);
}

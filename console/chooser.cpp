// The graphical choosers, each run as a program of its own: zenity, else
// kdialog, with the dialog's title, filter and folder as their arguments,
// and their answers parted into the selection.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/picker.h"
#include "platform/console.h"
#include "platform/files.h"
#include "strip/ascii.h"

namespace {

constexpr std::size_t kProgramPathSize = 4096;
constexpr std::size_t kArgumentSize = 4096;

// The first filter entry as the choosers write it: its description, and
// its patterns separated by spaces in place of ';'.
void DescribeFilter(const char* filter, const char** description, char* patterns, std::size_t size)
{
	*description = filter;
	const char* list = filter + std::strlen(filter) + 1;
	std::snprintf(patterns, size, "%s", list);
	for (char* at = patterns; *at != '\0'; ++at) {
		if (*at == ';')
			*at = ' ';
	}
}

// Splits the chooser's answer at each separator into zero-terminated
// paths, in place; the answer's final line feed is not part of a path.
std::size_t SplitAnswer(char* answer, const char* separator)
{
	std::size_t length = std::strlen(answer);
	if (length > 0 && answer[length - 1] == '\n')
		answer[--length] = '\0';
	if (length == 0)
		return 0;
	std::size_t count = 1;
	std::size_t width = std::strlen(separator);
	char* out = answer;
	for (const char* in = answer; *in != '\0';) {
		if (std::strncmp(in, separator, width) == 0) {
			*out++ = '\0';
			++count;
			in += width;
		} else {
			*out++ = *in++;
		}
	}
	*out = '\0';
	return count;
}

// Why a chooser that did not exit has no answer, for a line of the user's.
void SayWhyNoAnswer(const char* name, const ProgramEnding& ending, char* why)
{
	if (ending.kind == kProgramNotStarted)
		std::snprintf(why, kChooserReasonSize, "%s could not be started (%s)", name,
		    DescribeError(ending.code));
	else if (ending.kind == kProgramNotAwaited)
		std::snprintf(why, kChooserReasonSize, "%s could not be waited for (%s)", name,
		    DescribeError(ending.code));
	else
		std::snprintf(why, kChooserReasonSize, "%s ended by signal %d", name, ending.code);
}

// Both choosers end with 0 for a choice and 1 for a cancel; any other
// ending is a dialog that failed.
ChooserResult RunChooser(const char* program, const char* const argv[], const char* separator,
    const FileDialogRequest& request, char* why)
{
	char* answer = static_cast<char*>(std::malloc(request.selectionSize));
	if (answer == nullptr) {
		std::snprintf(why, kChooserReasonSize, "not enough memory for %s", argv[0]);
		return kChooserFailed;
	}
	// The vector is taken unchanged; its type only predates const.
	ProgramEnding ending = RunProgramForAnswer(program, const_cast<char* const*>(argv), answer,
	    request.selectionSize);
	ChooserResult result = kChooserCancelled;
	if (ending.kind != kProgramExited) {
		SayWhyNoAnswer(argv[0], ending, why);
		result = kChooserFailed;
	} else if (ending.answerTooLong) {
		// The answer's room, without its terminating zero.
		std::snprintf(why, kChooserReasonSize, "the names chosen do not fit in %zu bytes",
		    request.selectionSize - 1);
		result = kChooserOverflowed;
	} else if (ending.code == 0) {
		std::size_t count = SplitAnswer(answer, separator);
		if (count > 0 && !FillSelection(answer, count, request)) {
			std::snprintf(why, kChooserReasonSize, "the names chosen do not fit in %zu bytes",
			    request.selectionSize);
			result = kChooserOverflowed;
		} else if (count > 0) {
			result = kChooserChose;
		}
	} else if (ending.code != 1) {
		std::snprintf(why, kChooserReasonSize, "%s ended with status %d", argv[0], ending.code);
		result = kChooserFailed;
	}
	std::free(answer);
	return result;
}

// The toolkit behind zenity matches patterns case by case, where the
// dialog's filter is case-blind: "*.htm" becomes "*.[hH][tT][mM]".
void MakeCaseBlind(const char* patterns, char* out, std::size_t size)
{
	std::size_t length = 0;
	for (const char* at = patterns; *at != '\0' && length + 5 < size; ++at) {
		char c = *at;
		if (IsAsciiLetter(static_cast<unsigned char>(c))) {
			out[length++] = '[';
			out[length++] = LowerAscii(c);
			out[length++] = UpperAscii(c);
			out[length++] = ']';
		} else {
			out[length++] = c;
		}
	}
	out[length] = '\0';
}

// zenity gives absolute, normalised paths, which never hold "//": joined
// by it they part again without doubt, whatever bytes the names hold.
ChooserResult ShowZenityDialog(const char* program, const FileDialogRequest& request, char* why)
{
	const char* description;
	char patterns[kArgumentSize];
	DescribeFilter(request.filter, &description, patterns, sizeof patterns);
	char blind[kArgumentSize];
	MakeCaseBlind(patterns, blind, sizeof blind);
	char title[kArgumentSize], start[kArgumentSize];
	char filter[2 * kArgumentSize + 16];
	std::snprintf(title, sizeof title, "--title=%s", request.title);
	std::snprintf(filter, sizeof filter, "--file-filter=%s | %s", description, blind);
	// A trailing separator makes the name a folder to open, not a file to pick.
	std::snprintf(start, sizeof start, "--filename=%s/",
	    request.initialFolder != nullptr ? request.initialFolder : ".");
	const char* argv[8];
	int n = 0;
	argv[n++] = "zenity";
	argv[n++] = "--file-selection";
	argv[n++] = title;
	argv[n++] = filter;
	argv[n++] = start;
	if (request.allowMultiple)
		argv[n++] = "--multiple";
	argv[n++] = "--separator=//";
	argv[n] = nullptr;
	return RunChooser(program, argv, "//", request, why);
}

ChooserResult ShowKdialogDialog(const char* program, const FileDialogRequest& request, char* why)
{
	const char* description;
	char patterns[kArgumentSize];
	DescribeFilter(request.filter, &description, patterns, sizeof patterns);
	char filter[2 * kArgumentSize + 16];
	std::snprintf(filter, sizeof filter, "%s|%s", patterns, description);
	const char* start = request.initialFolder != nullptr ? request.initialFolder : ".";
	const char* argv[9];
	int n = 0;
	argv[n++] = "kdialog";
	argv[n++] = "--title";
	argv[n++] = request.title;
	argv[n++] = "--getopenfilename";
	argv[n++] = start;
	argv[n++] = filter;
	if (request.allowMultiple)
		argv[n++] = "--multiple";
	argv[n++] = "--separate-output";
	argv[n] = nullptr;
	return RunChooser(program, argv, "\n", request, why);
}

}  // namespace

ChooserResult ShowGraphicalChooser(const FileDialogRequest& request, char* why)
{
	if (!ReachGraphicalSession()) {
		bool wayland = false;
		const char* display = NamedDisplay(&wayland);
		std::snprintf(why, kChooserReasonSize, wayland ? "the Wayland display %s cannot be reached" :
		    "the display %s cannot be reached", display != nullptr ? display : "");
		return kChooserFailed;
	}
	char program[kProgramPathSize];
	if (FindProgram("zenity", program, sizeof program))
		return ShowZenityDialog(program, request, why);
	if (FindProgram("kdialog", program, sizeof program))
		return ShowKdialogDialog(program, request, why);
	std::snprintf(why, kChooserReasonSize, "%s", "neither zenity nor kdialog is installed");
	return kChooserFailed;
}

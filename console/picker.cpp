// Which dialog the file picker shows, decided once for every system: the
// system's own where it has one; elsewhere a graphical chooser where there
// is a graphical session and one is installed, otherwise a form on the
// console.
#include "console/picker.h"

#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/output.h"

#if !defined(_WIN32)

namespace {

void Say(const char* format, const char* why)
{
	char line[kChooserReasonSize + 128];
	int length = std::snprintf(line, sizeof line, format, why);
	if (length > 0)
		WriteConsoleBytes(line, std::strlen(line));
}

// Nothing could be chosen: the caller learns it, and the user why.
bool ChooseNothing(const FileDialogRequest& request, const char* format, const char* why)
{
	Say(format, why);
	if (request.failed != nullptr)
		*request.failed = true;
	return false;
}

// A chooser that cannot be shown never ends the choice silently: a person
// at the terminal types the names instead; a script is told that nothing
// was chosen.
bool ChooseWithoutSystemDialog(const FileDialogRequest& request)
{
	if (!HaveGraphicalSession())
		return ShowConsoleForm(request);
	char why[kChooserReasonSize];
	switch (ShowGraphicalChooser(request, why)) {
	case kChooserChose:
		return true;
	case kChooserCancelled:
		return false;
	case kChooserOverflowed:
		return ChooseNothing(request, "No file was chosen: %s.\n", why);
	case kChooserFailed:
		break;
	}
	if (!KeysComeFromConsole())
		return ChooseNothing(request, "No file was chosen: no file dialog could be opened (%s).\n", why);
	Say("No file dialog could be opened (%s); type the names instead.\n", why);
	return ShowConsoleForm(request);
}

}  // namespace

#endif

bool ChooseFiles(const FileDialogRequest& request)
{
	if (request.selectionSize < 2)
		return false;
	request.selection[0] = '\0';
#if defined(_WIN32)
	return ShowOpenFileDialog(request);
#else
	return ChooseWithoutSystemDialog(request);
#endif
}

// The open-file dialog as the file picker shows it: the system's own
// dialog where there is one (Windows); elsewhere a graphical chooser run
// as a program of its own, or a form on the console where there is none,
// and the selection buffer that both fill.
#ifndef QUELLMARK_CONSOLE_PICKER_H
#define QUELLMARK_CONSOLE_PICKER_H

#include <cstddef>

#include "platform/console.h"

// Shows the dialog: true when the user confirmed a choice. False for a
// cancel, and for a choice too large for the selection (*tooLarge set or
// a line said so then), which is no choice at all. A dialog that cannot be
// shown never ends the choice silently.
bool ChooseFiles(const FileDialogRequest& request);

#if !defined(_WIN32)

// The size of a reason a chooser gives for a line of the user's.
constexpr std::size_t kChooserReasonSize = 512;

// What became of a graphical chooser.
enum ChooserResult {
	kChooserChose,
	kChooserCancelled,
	kChooserFailed,     // no dialog could be shown: why says what happened
	kChooserOverflowed, // more names were chosen than the selection holds
};

// A chooser on the display the environment names, once it answers: zenity,
// else kdialog. why (kChooserReasonSize bytes) says what went wrong.
ChooserResult ShowGraphicalChooser(const FileDialogRequest& request, char* why);

// The dialog as a form on the console: shows the title and the filter,
// reads names from one line of standard input; a name with * or ? is
// expanded to the paths it matches, and one that matches nothing is said.
// Names that do not fit the selection are said too, and set
// request.failed.
bool ShowConsoleForm(const FileDialogRequest& request);

// count zero-terminated paths, one after another, into the selection in
// the dialog's two shapes: one path as it is, 0, 0; several as their
// common folder, 0, each path's rest below it and 0, and a final 0.
// False when they do not fit.
bool FillSelection(const char* paths, std::size_t count, const FileDialogRequest& request);

#endif

#endif

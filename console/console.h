// The console front end: the disclaimer and its Y/N gate, the language of
// the prompts, the keyboard waits and the file picker.
#ifndef QUELLMARK_CONSOLE_CONSOLE_H
#define QUELLMARK_CONSOLE_CONSOLE_H

// True when the system's default locale is Japanese (language "0411").
bool IsJapaneseSystem();

// Shows the disclaimer and waits for Y (true) or N (false). The end of a
// piped input counts as N.
bool AskAgreement();

// The closing prompt, in the system's language.
void PrintClosingPrompt();

// A key waiting on the keyboard (1 to 255), 0 when none waits, or
// kInputEnded once a piped input is over. Never waits.
int PollKey();

// Throws away the keys that wait, then waits for a new one and returns it
// (or kInputEnded).
int WaitForKey();

// Opens the open-file dialog and cleans each file chosen in it.
void PickAndProcessFiles();

#endif

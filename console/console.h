// The console front end: the disclaimer and its Y/N gate, the language of
// the prompts, the keyboard waits and the file picker.
#ifndef QUELLMARK_CONSOLE_CONSOLE_H
#define QUELLMARK_CONSOLE_CONSOLE_H

enum Answer { kAnsweredYes, kAnsweredNo, kNoAnswer };

// Shows the disclaimer and waits for Y or N; kNoAnswer when a piped input
// ends first. Answered already (--yes), it shows the disclaimer and the
// Y as if typed, so that a script's log reads as a person's run.
Answer AskAgreement(bool answeredYes);

// After a run in which a page ended in "Error -1" (unended) or kept
// language tags the line scan does not see (tagsLeft): explains which,
// offers the whole-tag scan for those pages and waits for Y or N. An input
// that ends first counts as N. pages is how many it would clean again.
// A run with --yes is never asked: it cleans with the whole-tag scan alone
// (see scan_plan.h).
bool AskWholeTagScan(bool unended, bool tagsLeft, long long pages);

// The closing prompt, in the system's language.
void PrintClosingPrompt();

// A key waiting on the keyboard (1 to 255), 0 when none waits, or
// kInputEnded once a piped input is over. Never waits.
int PollKey();

// On a console, throws away the keys that wait, typed before a prompt
// showed. kInputEnded once the input is over, else kNoKey.
int DiscardTypedAhead();

// On a console, throws away the keys that wait, then waits for a new one
// and returns it (or kInputEnded). A pipe's next byte is the key: bytes
// piped in were meant as answers, and a pipe that never ends (yes |)
// must not keep the program discarding.
int WaitForKey();

struct RunTally;

// Opens the open-file dialog and cleans each file chosen in it.
void PickAndProcessFiles(RunTally* tally);

#endif

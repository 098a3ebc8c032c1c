// The program's entry: the disclaimer, a job for each file named on the
// command line (or chosen in the dialog when none is), the closing prompt.
#include "console/console.h"
#include "filejob/html_file_job.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
	if (!AskAgreement())
		return 0;
	int count = CountProgramArguments(argc);
	if (count < 2) {
		PickAndProcessFiles();
	} else {
		for (int i = 1; i < count; ++i) {
			PathKind kind = kCodePagePath;
			const char* path = ProgramArgument(argv, i, &kind);
			UsePathKind(kind);
			ProcessHtmlFile(path);
			UsePathKind(kCodePagePath);
		}
	}
	PrintClosingPrompt();
	WaitForKey();
	return 0;
}

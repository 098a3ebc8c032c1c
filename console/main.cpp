// The program's entry: the disclaimer, a job for each file named on the
// command line (or chosen in the dialog when none is), the closing prompt.
#include "console/console.h"
#include "filejob/html_file_job.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
	InstallEndingHandlers();
	if (!AskAgreement())
		return 0;
	if (argc < 2) {
		PickAndProcessFiles();
	} else {
		for (int i = 1; i < argc; ++i)
			ProcessHtmlFile(argv[i]);
	}
	PrintClosingPrompt();
	WaitForKey();
	return 0;
}

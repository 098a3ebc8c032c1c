// The program's entry: the options, then the disclaimer, a job for each
// path named on the command line (or chosen in the dialog when none is),
// the summary and the closing prompt.
#include "console/console.h"
#include "console/options.h"
#include "console/run_tally.h"
#include "console/summary.h"
#include "platform/platform.h"

namespace {

int CleanPages(const RunOptions& options)
{
	Answer answer = AskAgreement(options.yes);
	if (answer != kAnsweredYes)
		return answer == kAnsweredNo ? kExitAllCleaned : kExitNotCleaned;
	RunTally tally;
	if (options.paths.empty())
		PickAndProcessFiles(&tally);
	for (const char* path : options.paths)
		CleanPath(path, &tally);
	PrintSummary(tally);
	if (!options.yes) {
		PrintClosingPrompt();
		WaitForKey();
	}
	return ExitStatusOf(tally);
}

}  // namespace

int main(int argc, char** argv)
{
	// Ctrl-C or a closed window mid-page leaves no partial copy behind.
	InstallEndingHandlers();
	RunOptions options;
	if (!ParseOptions(argc, argv, &options))
		return kExitWrongOption;
	if (options.help) {
		PrintHelp();
		return kExitAllCleaned;
	}
	if (options.version) {
		PrintVersion();
		return kExitAllCleaned;
	}
	// Held from the disclaimer to the closing key: a key typed while the
	// pages are cleaned shows nowhere in the report.
	BeginKeyWait();
	int status = CleanPages(options);
	EndKeyWait();
	// A report that could not be written is a run the user cannot check.
	if (status == kExitAllCleaned && ConsoleOutputFailed())
		status = kExitNotCleaned;
	return status;
}

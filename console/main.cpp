// The program's entry: the options, then the disclaimer, a job for each
// path named on the command line (or chosen in the dialog when none is),
// the summary and the closing prompt; or, for --check and --diff, what
// each job would do, and a total.
#include "console/console.h"
#include "console/options.h"
#include "console/preview.h"
#include "console/remove_backups.h"
#include "console/restore.h"
#include "console/run_tally.h"
#include "console/summary.h"
#include "filejob/clean_group.h"
#include "filejob/report.h"
#include "filejob/scan_plan.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/output.h"

#include <exception>
#include <new>
#include <string>
#include <vector>

namespace {

// The command line as the platform gives it, each argument with the kind
// of path it is written as (on Windows, from the wide command line).
struct ProgramArguments {
	std::vector<std::string> texts;
	std::vector<PathKind> kinds;
	std::vector<char*> pointers;
};

void GatherArguments(int argc, char** argv, ProgramArguments* arguments)
{
	int count = CountProgramArguments(argc);
	for (int i = 0; i < count; ++i) {
		PathKind kind = kCodePagePath;
		const char* text = i == 0 ? argv[0] : ProgramArgument(argv, i, &kind);
		arguments->texts.push_back(text);
		arguments->kinds.push_back(kind);
	}
	for (std::string& text : arguments->texts)
		arguments->pointers.push_back(text.data());
	arguments->pointers.push_back(nullptr);
}

PathKind KindOfArgument(const ProgramArguments& arguments, const char* path)
{
	for (std::size_t i = 0; i < arguments.kinds.size(); ++i) {
		if (arguments.pointers[i] == path)
			return arguments.kinds[i];
	}
	return kCodePagePath;
}

// A mistyped slash option (/crlff) would otherwise be a path that does
// not open, and the run would go on without the option asked for.
bool SlashPathsExist(const RunOptions& options, const ProgramArguments& arguments)
{
	for (const char* path : options.slashPaths) {
		PathKindScope pathKind(KindOfArgument(arguments, path));
		FileId name;
		FileId file;
		if (IdentifyName(path, &name, &file) == kNoSuchFile) {
			Report("quellmark: %s is no option, and nothing has that name: nothing was done (see"
			       " quellmark --help; after -- it is taken as a path)\n", path);
			return false;
		}
	}
	return true;
}

// A page the line scan stopped at, or left language tags in, is often one
// the whole-tag scan cleans: offered once, after the last report, in the
// words for each of the two that the run met.
void OfferWholeTagScan(RunTally* tally)
{
	long long pages = 0;
	for (const PageRecord& page : tally->pages)
		pages += NeedsWholeTagScan(page.outcome) ? 1 : 0;
	if (pages == 0)
		return;
	if (AskWholeTagScan(HasOutcome(*tally, kJobTagUnended), HasOutcome(*tally, kJobTagsLeft), pages))
		RetryWithWholeTags(tally);
}

void HandlePaths(const RunOptions& options, const ProgramArguments& arguments, RunTally* tally)
{
	if (options.paths.empty())
		PickAndProcessFiles(tally);
	for (const char* path : options.paths) {
		PathKindScope pathKind(KindOfArgument(arguments, path));
		CleanPath(path, tally);
	}
}

// Nothing is changed, so nothing is asked and no key is waited for.
int PreviewPages(const RunOptions& options, const ProgramArguments& arguments)
{
	PreviewRun preview;
	// Unlike a run with --yes, a check takes the line scan first: it says
	// which pages need the whole-tag scan.
	preview.wholeTags = ScansWholeTagsAlone(options.all, false);
	preview.diff = options.diff;
	preview.lineEnds = options.lineEnds;
	RunTally tally;
	tally.preview = &preview;
	HandlePaths(options, arguments, &tally);
	PrintPreviewTotal(tally);
	return PreviewExitStatus(tally);
}

// The disclaimer, or what stands for it: true to go on, else false with
// the exit status to end with in *status.
bool AgreeToChanges(const RunOptions& options, int* status)
{
	// No one may be there to answer a dialog: a script whose search found
	// nothing must end, not wait.
	if (options.yes && options.paths.empty()) {
		Report("No page was named, and --yes opens no file dialog: nothing was done.\n");
		*status = kExitAllCleaned;
		return false;
	}
	// A quiet script's run has nobody to show the disclaimer to.
	Answer answer = options.yes && options.quiet ? kAnsweredYes : AskAgreement(options.yes);
	*status = answer == kAnsweredNo ? kExitAllCleaned : kExitNotCleaned;
	return answer == kAnsweredYes;
}

// --restore asks and waits as a run does; with --check it asks nothing.
int RestorePages(const RunOptions& options, const ProgramArguments& arguments)
{
	int status = kExitAllCleaned;
	if (!options.check && !AgreeToChanges(options, &status))
		return status;
	RestoreRun restore;
	restore.checkOnly = options.check;
	RunTally tally;
	tally.restore = &restore;
	HandlePaths(options, arguments, &tally);
	PrintRestoreSummary(tally);
	if (!options.check && !options.yes) {
		PrintClosingPrompt();
		WaitForKey();
	}
	return RestoreExitStatus(tally);
}

// Asks and waits as --restore does; with --check it asks nothing.
int RemoveSiteBackups(const RunOptions& options)
{
	int status = kExitAllCleaned;
	if (!options.check && !AgreeToChanges(options, &status))
		return status;
	status = RemoveBackups(options.paths, options.check);
	if (!options.check)
		Report("\n\n");
	if (!options.check && !options.yes) {
		PrintClosingPrompt();
		WaitForKey();
	}
	return status;
}

int CleanPages(const RunOptions& options, const ProgramArguments& arguments)
{
	int status = kExitAllCleaned;
	if (!AgreeToChanges(options, &status))
		return status;
	RunTally tally;
	// A page the line scan would stop at or leave tags in is then read
	// and written once instead of twice.
	tally.options.wholeTags = ScansWholeTagsAlone(options.all, options.yes);
	tally.options.lineEnds = options.lineEnds;
	BeginGroupedCleaning(&tally);
	HandlePaths(options, arguments, &tally);
	EndGroupedCleaning();
	if (!tally.options.wholeTags)
		OfferWholeTagScan(&tally);
	PrintSummary(tally);
	if (!options.yes) {
		PrintClosingPrompt();
		WaitForKey();
	}
	return ExitStatusOf(tally);
}

int RunProgram(int argc, char** argv)
{
	ProgramArguments arguments;
	GatherArguments(argc, argv, &arguments);
	RunOptions options;
	if (!ParseOptions(static_cast<int>(arguments.texts.size()), arguments.pointers.data(), &options))
		return kExitWrongOption;
	if (options.help) {
		PrintHelp();
		return kExitAllCleaned;
	}
	if (options.version) {
		PrintVersion();
		return kExitAllCleaned;
	}
	if (options.restore && options.diff) {
		Report("quellmark: --diff cannot be used with --restore (see quellmark --help)\n");
		return kExitWrongOption;
	}
	if (!SlashPathsExist(options, arguments))
		return kExitWrongOption;
	if (options.removeBackups && (options.diff || options.restore || options.all)) {
		Report("quellmark: --remove-backups cannot be used with --diff, --restore or --all (see"
		       " quellmark --help)\n");
		return kExitWrongOption;
	}
	SetQuietReports(options.quiet);
	// A check or a diff, of a run or a restore, leaves every file as it was.
	if (options.check || options.diff)
		KeepAccessTimes();
	int status = kExitAllCleaned;
	if (options.removeBackups) {
		BeginKeyWait();
		status = RemoveSiteBackups(options);
		EndKeyWait();
	} else if (options.restore) {
		BeginKeyWait();
		status = RestorePages(options, arguments);
		EndKeyWait();
	} else if (options.check || options.diff) {
		status = PreviewPages(options, arguments);
	} else {
		// Held from the disclaimer to the closing key: a key typed while the
		// pages are cleaned shows nowhere in the report.
		BeginKeyWait();
		status = CleanPages(options, arguments);
		EndKeyWait();
	}
	// A report that could not be written is a run the user cannot check.
	if (status == kExitAllCleaned && ConsoleOutputFailed())
		status = kExitNotCleaned;
	return status;
}

}  // namespace

int main(int argc, char** argv)
{
	// Ctrl-C or a closed window mid-page leaves no partial copy behind.
	InstallEndingHandlers();
	// The jobs throw nothing; the lists of arguments and pages around them
	// can, when memory runs out. The run then ends with a line, never an
	// abort, and every page not reported as cleaned is as it was.
	try {
		return RunProgram(argc, argv);
	} catch (const std::bad_alloc&) {
		AbandonPageGroups();
		ReleaseReports();
		Report("\nThe run stopped: there is not enough memory to go on. Pages not reported as"
		       " cleaned are unchanged.\n");
	} catch (const std::exception& e) {
		AbandonPageGroups();
		ReleaseReports();
		Report("\nThe run stopped: %s. Pages not reported as cleaned are unchanged.\n", e.what());
	}
	EndKeyWait();
	return kExitNotCleaned;
}

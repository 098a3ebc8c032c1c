// The command line: options first-class wherever they stand before "--",
// every other argument a path, in order.
#ifndef QUELLMARK_CONSOLE_OPTIONS_H
#define QUELLMARK_CONSOLE_OPTIONS_H

#include <vector>

#include "filejob/system_line_ends.h"
#include "strip/line_ends.h"

struct RunOptions {
	bool help = false;     // -h, --help (and /? on Windows)
	bool version = false;  // -V, --version
	bool yes = false;      // -y, --yes: the disclaimer answered, no closing wait
	bool all = false;      // -a, --all: every page with the whole-tag scan
	LineEnds lineEnds = SystemLineEnds();  // --crlf, --keep-line-ends: the last one given
	bool check = false;    // -c, --check: say what a run would change, change nothing
	bool diff = false;     // --diff: --check with the diff of each page
	bool quiet = false;    // -q, --quiet: print only what went wrong and the summary
	bool restore = false;  // --restore: put back each page's original from its backup
	bool removeBackups = false;  // --remove-backups: delete backups that are originals
	std::vector<const char*> paths;
	// Windows: the paths before "--" that begin with '/', which may be an
	// option mistyped; each must name something for the run to start.
	std::vector<const char*> slashPaths;
};

// Fills options from argv. False, after one line that says why, for an
// option it does not know.
bool ParseOptions(int argc, char** argv, RunOptions* options);

void PrintHelp();
void PrintVersion();

#endif

// Runs the built program as a user would: arguments, keys on standard
// input, a working folder, and what it printed. Optionally as the
// unprivileged user nobody, or inside a checker such as valgrind.
#ifndef QUELLMARK_TESTS_SUPPORT_PROGRAM_RUN_H
#define QUELLMARK_TESTS_SUPPORT_PROGRAM_RUN_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct ProgramRun {
	int status;       // exit status, or 128 + the signal that ended it
	std::string out;  // standard output
	std::string err;  // standard error: sanitizer and valgrind reports
};

struct RunSetup {
	std::string folder;                // working folder
	std::string program;               // empty: the program this build made
	std::string keys = "yx";           // the disclaimer's Y, then the closing key
	bool unprivileged = false;         // as user and group nobody (65534)
	std::vector<std::string> wrapper;  // a command the program runs under
	std::vector<std::string> environment;  // NAME=value added
	long fileSizeLimit = -1;           // RLIMIT_FSIZE: writes past it fail (EFBIG)
};

constexpr unsigned kNobody = 65534;

ProgramRun RunProgram(const std::vector<std::string>& args, const RunSetup& setup);

// Status 0 and nothing on standard error: no sanitizer or valgrind report.
void ExpectCleanExit(const ProgramRun& run);

// True when each text occurs in out, in this order, none overlapping.
testing::AssertionResult ContainsInOrder(const std::string& out, const std::vector<std::string>& texts);

#endif

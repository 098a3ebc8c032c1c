// Runs the built program as a user meets it: with its input and output on
// pipes, or on a pseudo-terminal that a test types into and reads back.
// Every process started here is stopped by the time its owner goes.
#ifndef QUELLMARK_TESTS_SUPPORT_PROGRAM_RUN_H
#define QUELLMARK_TESTS_SUPPORT_PROGRAM_RUN_H

#include <gtest/gtest.h>

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

using Milliseconds = std::chrono::milliseconds;

// Generous bounds, so that a slow machine passes and a hang still fails.
constexpr Milliseconds kPatience{15000};

// A process's environment: PATH and HOME of the tests, and what is named
// here; a variable mapped to "" is left out. No locale or display variable
// of the tests' own reaches the program.
using Environment = std::map<std::string, std::string>;

struct Launch {
	std::vector<std::string> arguments;  // after the program's name
	Environment environment;
	std::string folder;                  // the current folder; "" for the tests' own
	std::string program = "";            // a tool looked up on PATH, a path with '/'; "" for ours
	std::vector<std::string> wrapper = {};  // a command the program runs under (valgrind ...)
	bool unprivileged = false;           // as user and group nobody, when the tests are root
	long fileSizeLimit = -1;             // RLIMIT_FSIZE: writes past it fail with EFBIG
	long addressSpaceLimit = -1;         // RLIMIT_AS: memory and thread stacks run out past it
	long openFileLimit = -1;             // RLIMIT_NOFILE: opens past it fail with EMFILE
};

constexpr unsigned kNobody = 65534;

struct Ending {
	bool exited = false;    // false: killed by a signal, or still running when given up
	int status = -1;        // exit status, or the signal that ended it
	bool signalled = false;
};

struct PipeRun {
	Ending ending;
	std::string output;
};

// The program with input as its whole standard input, closed after it.
PipeRun RunWithInput(const Launch& launch, const std::string& input);

// The program with its standard input closed altogether.
PipeRun RunWithoutInput(const Launch& launch);

class TerminalRun {
public:
	explicit TerminalRun(const Launch& launch);
	~TerminalRun();
	TerminalRun(const TerminalRun&) = delete;
	TerminalRun& operator=(const TerminalRun&) = delete;

	void Type(const std::string& keys);

	// Reads until text has appeared in the output (after from); false on
	// timeout or when the program ended first.
	bool WaitFor(const std::string& text, Milliseconds patience = kPatience);

	// Reads on for a while; true when the program is still running after it.
	bool StillRunningAfter(Milliseconds wait);

	// Waits for the end, reading the output meanwhile.
	Ending WaitForEnd(Milliseconds patience = kPatience);

	// The terminal's mode as the program left or set it.
	termios Mode() const;

	// Waits until the terminal's lflag, masked, is as wanted.
	bool WaitForMode(tcflag_t mask, tcflag_t wanted, Milliseconds patience = kPatience);

	// Whatever the program left unread on the terminal.
	std::string UnreadInput();

	void Signal(int signal);

	const std::string& Output() const { return output_; }

	// The program's current folder.
	std::string CurrentFolder() const;

private:
	bool ReadSome(Milliseconds wait);

	int master_ = -1;
	int slave_ = -1;
	pid_t child_ = -1;
	Ending ending_;
	std::string output_;
};

// Presses key once the closing wait is on (keys that come before it has
// thrown away the earlier ones go with them) and waits for the end. A
// program that ended without waiting gives an Ending that did not exit.
Ending PressKeyToClose(TerminalRun& run, const std::string& key);

// The built program.
std::string Program();

// True when each text occurs in output, in this order, none overlapping.
testing::AssertionResult ContainsInOrder(const std::string& output,
    const std::vector<std::string>& texts);

// Exited by the program's own hand, with 0 or 1 (a page not cleaned): no
// sanitizer or valgrind error ended it, which give statuses of their own.
void ExpectCleanExit(const PipeRun& run);

// The statuses a sanitizer's or valgrind's finding ends the program with,
// apart from every status of the program's own.
constexpr int kAddressSanitizerStatus = 86;
constexpr int kUndefinedSanitizerStatus = 87;

// The full path of a tool on the tests' PATH; "" when there is none.
std::string FindTool(const std::string& name);

// "" when strace can run a program here, else why a test that needs it skips.
std::string WhyNoStrace();

#endif

/*
 * Starts a program in a child process, on pipes or on a pseudo-terminal, and collects its output
 * and how it ended. Both ways build the argument and environment vectors with PrepareChild before
 * fork, and BecomeProgram applies the limits and calls execve in the child. A pipe run is one
 * call: write the input, read the output to its end, reap. A TerminalRun stays open between calls,
 * and its waiting methods go through ReadSome, which both gathers output and notices the program's
 * end. An Ending with neither flag set means the program had to be killed at the deadline.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <pty.h>

namespace {

using Clock = std::chrono::steady_clock;

// argv and envp point into the strings of the two text vectors. Once the pointers are taken no
// string may be added or changed, since a growing vector moves its strings, and the struct has to
// live until execve.
struct ChildVectors {
	std::vector<std::string> argumentTexts;
	std::vector<std::string> environmentTexts;
	std::vector<char*> argv;
	std::vector<char*> envp;
};

// Everything the child needs, made before fork: after it only calls that
// are safe there are made.
void PrepareChild(const Launch& launch, ChildVectors* vectors)
{
	// A wrapper's words come first, so its first word is what execve starts. execve does not
	// search PATH, so that word has to be a path.
	vectors->argumentTexts = launch.wrapper;
	bool path = launch.program.find('/') != std::string::npos;
	// FindTool gives "" for a tool it cannot find; execve then fails and the child ends with 127.
	vectors->argumentTexts.push_back(launch.program.empty() ? Program()
	        : path                                             ? launch.program
	                                                           : FindTool(launch.program));
	for (const std::string& argument : launch.arguments)
		vectors->argumentTexts.push_back(argument);
	Environment environment;
	for (const char* name : {"PATH", "HOME", "TMPDIR"}) {
		if (const char* value = std::getenv(name))
			environment[name] = value;
	}
	environment["ASAN_OPTIONS"] = "exitcode=" + std::to_string(kAddressSanitizerStatus);
	environment["UBSAN_OPTIONS"] = "exitcode=" + std::to_string(kUndefinedSanitizerStatus);
	for (const auto& [name, value] : launch.environment)
		environment[name] = value;
	// The launch's own values have replaced the inherited ones by now, and an empty value leaves
	// the name out: HOME set to "" starts the program without HOME.
	for (const auto& [name, value] : environment) {
		if (!value.empty())
			vectors->environmentTexts.push_back(name + "=" + value);
	}
	for (std::string& text : vectors->argumentTexts)
		vectors->argv.push_back(text.data());
	vectors->argv.push_back(nullptr);
	for (std::string& text : vectors->environmentTexts)
		vectors->envp.push_back(text.data());
	vectors->envp.push_back(nullptr);
}

// Runs in the child and ends it with _exit, so that the tests' exit handlers and buffered output
// are not run a second time. The status tells which step failed: 126 the folder, 125 a limit, 124
// giving up root, 127 execve.
[[noreturn]] void BecomeProgram(const Launch& launch, ChildVectors& vectors)
{
	if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0)
		_exit(126);
	// Only the standard streams, so that a descriptor the program leaves
	// open shows (valgrind --track-fds) and none of the tests' leaks in.
	close_range(3, ~0u, 0);
	if (launch.fileSizeLimit >= 0) {
		// At its default action, as a shell's ulimit -f leaves it: the
		// program itself must keep the signal from ending it.
		signal(SIGXFSZ, SIG_DFL);
		// Soft and hard limit are equal, so a program without privilege cannot raise its limit
		// again.
		rlimit limit{static_cast<rlim_t>(launch.fileSizeLimit),
		    static_cast<rlim_t>(launch.fileSizeLimit)};
		if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
			_exit(125);
	}
	if (launch.addressSpaceLimit >= 0) {
		rlimit limit{static_cast<rlim_t>(launch.addressSpaceLimit),
		    static_cast<rlim_t>(launch.addressSpaceLimit)};
		if (setrlimit(RLIMIT_AS, &limit) != 0)
			_exit(125);
	}
	if (launch.openFileLimit >= 0) {
		rlimit limit{static_cast<rlim_t>(launch.openFileLimit),
		    static_cast<rlim_t>(launch.openFileLimit)};
		if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
			_exit(125);
	}
	// The user id goes last: once it is given up, the process may no longer change its groups.
	// Tests not run as root skip this.
	if (launch.unprivileged && getuid() == 0 &&
	    (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
		_exit(124);
	execve(vectors.argv[0], vectors.argv.data(), vectors.envp.data());
	_exit(127);
}

// status holds the exit status or the signal's number, and the flags tell which: a program ended
// by SIGKILL gives signalled and 9.
Ending Decode(int status)
{
	Ending ending;
	if (WIFEXITED(status)) {
		ending.exited = true;
		ending.status = WEXITSTATUS(status);
	} else if (WIFSIGNALED(status)) {
		ending.signalled = true;
		ending.status = WTERMSIG(status);
	}
	return ending;
}

// Reaps the child; kills it first when it outlives the deadline.
Ending Reap(pid_t child, Clock::time_point deadline)
{
	int status = 0;
	for (;;) {
		pid_t done = waitpid(child, &status, WNOHANG);
		if (done == child)
			return Decode(status);
		if (Clock::now() >= deadline) {
			kill(child, SIGKILL);
			waitpid(child, &status, 0);
			// The kill is ours, so it is not reported as the program's own ending.
			return Ending{};
		}
		usleep(5000);
	}
}

// Reads fd to its end or the deadline.
void Drain(int fd, std::string* output, Clock::time_point deadline)
{
	for (;;) {
		auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
		if (left <= 0)
			return;
		pollfd ready = {fd, POLLIN, 0};
		// A timeout and an interrupted poll both go round again; the time left decides when to
		// stop.
		if (poll(&ready, 1, static_cast<int>(left)) <= 0)
			continue;
		char buffer[4096];
		ssize_t got = read(fd, buffer, sizeof buffer);
		if (got < 0 && errno == EINTR)
			continue;
		// The end comes once every copy of the pipe's write end is closed, so a process the
		// program left running can hold this up to the deadline.
		if (got <= 0)
			return;
		output->append(buffer, static_cast<std::size_t>(got));
	}
}

// Small inputs only: they fit the pipe before anything is read. The
// program may end before it reads them (--help does), and a write to a
// pipe without reader must then fail, not end the tests by SIGPIPE.
void WriteToClosablePipe(int fd, const std::string& bytes)
{
	sigset_t pipeSignal;
	sigset_t previous;
	sigemptyset(&pipeSignal);
	sigaddset(&pipeSignal, SIGPIPE);
	pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
	ssize_t put = write(fd, bytes.data(), bytes.size());
	if (put < 0 && errno == EPIPE) {
		// The blocked SIGPIPE is still pending for this thread. Taking it off here, without
		// waiting, keeps it from being delivered when the old mask returns.
		timespec none = {0, 0};
		sigtimedwait(&pipeSignal, nullptr, &none);
	}
	pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// A null input starts the program with standard input closed; an empty string gives it an open one
// that is at its end at once.
PipeRun RunOnPipes(const Launch& launch, const std::string* input)
{
	ChildVectors vectors;
	PrepareChild(launch, &vectors);
	int in[2], out[2];
	if (pipe(in) != 0 || pipe(out) != 0)
		throw std::runtime_error("pipe failed");
	pid_t child = fork();
	if (child < 0)
		throw std::runtime_error("fork failed");
	if (child == 0) {
		if (input != nullptr)
			dup2(in[0], STDIN_FILENO);
		else
			close(STDIN_FILENO);
		dup2(out[1], STDOUT_FILENO);
		dup2(out[1], STDERR_FILENO);
		for (int fd : {in[0], in[1], out[0], out[1]})
			close(fd);
		BecomeProgram(launch, vectors);
	}
	close(in[0]);
	// The parent's copy of the write end has to go, or Drain would not see the end of the output.
	close(out[1]);
	if (input != nullptr)
		WriteToClosablePipe(in[1], *input);
	close(in[1]);
	PipeRun run;
	auto deadline = Clock::now() + kPatience;
	// Read before reaping: a program that fills the pipe blocks until someone reads, and would not
	// end. One deadline covers both steps.
	Drain(out[0], &run.output, deadline);
	close(out[0]);
	run.ending = Reap(child, deadline);
	return run;
}

}  // namespace

std::string Program()
{
	return QUELLMARK_PROGRAM;
}

std::string FindTool(const std::string& name)
{
	const char* path = std::getenv("PATH");
	std::string list = path != nullptr ? path : "/usr/bin:/bin";
	for (std::size_t start = 0; start <= list.size();) {
		std::size_t end = list.find(':', start);
		if (end == std::string::npos)
			end = list.size();
		std::string candidate = list.substr(start, end - start) + "/" + name;
		// An empty PATH entry, as between the colons of "/usr/bin::/bin", is passed over.
		if (end > start && access(candidate.c_str(), X_OK) == 0)
			return candidate;
		start = end + 1;
	}
	return "";
}

PipeRun RunWithInput(const Launch& launch, const std::string& input)
{
	return RunOnPipes(launch, &input);
}

PipeRun RunWithoutInput(const Launch& launch)
{
	return RunOnPipes(launch, nullptr);
}

TerminalRun::TerminalRun(const Launch& launch)
{
	ChildVectors vectors;
	PrepareChild(launch, &vectors);
	winsize size = {};
	size.ws_row = 40;
	size.ws_col = 100;
	if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
		throw std::runtime_error("openpty failed");
	// Output exactly as the program writes it: no LF to CR LF on the way.
	termios mode;
	tcgetattr(slave_, &mode);
	mode.c_oflag &= ~OPOST;
	tcsetattr(slave_, TCSANOW, &mode);
	child_ = fork();
	if (child_ < 0)
		throw std::runtime_error("fork failed");
	if (child_ == 0) {
		// A new session is needed before the terminal can become the controlling one. It also
		// makes the child the leader of its own process group, which the kills of -child_ rely on.
		setsid();
		ioctl(slave_, TIOCSCTTY, 0);
		dup2(slave_, STDIN_FILENO);
		dup2(slave_, STDOUT_FILENO);
		dup2(slave_, STDERR_FILENO);
		close(slave_);
		close(master_);
		BecomeProgram(launch, vectors);
	}
	// The tests keep the slave open: its mode stays readable after the
	// program ends, and reads of the master never fail on a hang-up.
	fcntl(master_, F_SETFD, FD_CLOEXEC);
	fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

TerminalRun::~TerminalRun()
{
	// The program leads its own process group: a dialog it started goes too.
	if (child_ > 0)
		kill(-child_, SIGKILL);
	// Once an ending is recorded the child has been reaped and must not be waited for again.
	if (child_ > 0 && !ending_.exited && !ending_.signalled) {
		int status;
		waitpid(child_, &status, 0);
	}
	close(master_);
	close(slave_);
}

void TerminalRun::Type(const std::string& keys)
{
	ssize_t put = write(master_, keys.data(), keys.size());
	(void)put;
}

// Looks for the program's end first and then for output, so what it wrote before ending can still
// be read by later calls. False means nothing was read within the wait.
bool TerminalRun::ReadSome(Milliseconds wait)
{
	if (child_ > 0 && !ending_.exited && !ending_.signalled) {
		int status;
		if (waitpid(child_, &status, WNOHANG) == child_)
			ending_ = Decode(status);
	}
	pollfd ready = {master_, POLLIN, 0};
	if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0)
		return false;
	char buffer[4096];
	ssize_t got = read(master_, buffer, sizeof buffer);
	if (got <= 0)
		return false;
	output_.append(buffer, static_cast<std::size_t>(got));
	return true;
}

// Searches all output since the start, so a text that was printed earlier is found at once.
bool TerminalRun::WaitFor(const std::string& text, Milliseconds patience)
{
	auto deadline = Clock::now() + patience;
	while (output_.find(text) == std::string::npos) {
		// Taken before the read: after the end is known, it still takes a read that brings nothing
		// to give up, so the last output is searched too.
		bool over = ending_.exited || ending_.signalled;
		if (!ReadSome(Milliseconds(20)) && (over || Clock::now() >= deadline))
			return false;
	}
	return true;
}

bool TerminalRun::StillRunningAfter(Milliseconds wait)
{
	auto deadline = Clock::now() + wait;
	while (Clock::now() < deadline) {
		ReadSome(Milliseconds(20));
		if (ending_.exited || ending_.signalled)
			return false;
	}
	return true;
}

Ending TerminalRun::WaitForEnd(Milliseconds patience)
{
	auto deadline = Clock::now() + patience;
	while (!ending_.exited && !ending_.signalled) {
		if (Clock::now() >= deadline) {
			kill(-child_, SIGKILL);
			int status;
			waitpid(child_, &status, 0);
			// The real ending is kept so that the destructor does not wait again, while the caller
			// gets an empty one for the timeout.
			ending_ = Decode(status);
			return Ending{};
		}
		ReadSome(Milliseconds(20));
	}
	// The last output may still lie in the terminal after the end; reading goes on until 50 ms
	// bring nothing.
	while (ReadSome(Milliseconds(50))) {
	}
	return ending_;
}

termios TerminalRun::Mode() const
{
	termios mode = {};
	tcgetattr(slave_, &mode);
	return mode;
}

// Compares only the local mode bits in mask: ICANON | ECHO with wanted 0 waits until line editing
// and echo are both off. Reading meanwhile keeps the program from blocking on a full terminal.
bool TerminalRun::WaitForMode(tcflag_t mask, tcflag_t wanted, Milliseconds patience)
{
	auto deadline = Clock::now() + patience;
	while ((Mode().c_lflag & mask) != wanted) {
		if (Clock::now() >= deadline)
			return false;
		ReadSome(Milliseconds(10));
	}
	return true;
}

std::string TerminalRun::UnreadInput()
{
	termios mode = Mode();
	termios raw = mode;
	// Without ICANON, typed keys can be read though no line end follows them, and VMIN and VTIME
	// of 0 make read return at once when none are left. TCSANOW matters here, as TCSAFLUSH would
	// throw away the very input wanted.
	raw.c_lflag &= ~(ICANON | ECHO);
	raw.c_cc[VMIN] = 0;
	raw.c_cc[VTIME] = 0;
	tcsetattr(slave_, TCSANOW, &raw);
	std::string unread;
	char buffer[256];
	ssize_t got;
	while ((got = read(slave_, buffer, sizeof buffer)) > 0)
		unread.append(buffer, static_cast<std::size_t>(got));
	tcsetattr(slave_, TCSANOW, &mode);
	return unread;
}

std::string TerminalRun::CurrentFolder() const
{
	char link[64];
	std::snprintf(link, sizeof link, "/proc/%d/cwd", static_cast<int>(child_));
	char target[4096];
	ssize_t length = readlink(link, target, sizeof target - 1);
	// readlink adds no terminating null, so the length it returns bounds the text; a failed call
	// gives "".
	return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "";
}

Ending PressKeyToClose(TerminalRun& run, const std::string& key)
{
	// A program that did not wait for the key has not ended as it should.
	if (!run.WaitForMode(ICANON | ECHO, 0) || !run.StillRunningAfter(Milliseconds(100)))
		return Ending{};
	run.Type(key);
	return run.WaitForEnd();
}

// Goes to the program alone, not to its process group as the kills above do.
void TerminalRun::Signal(int signal)
{
	kill(child_, signal);
}

testing::AssertionResult ContainsInOrder(const std::string& output,
    const std::vector<std::string>& texts)
{
	std::size_t at = 0;
	for (const std::string& text : texts) {
		std::size_t found = output.find(text, at);
		if (found == std::string::npos)
			return testing::AssertionFailure() << "missing (in this order):\n[" << text
			                                   << "]\nin output:\n[" << output << "]";
		// The next search starts behind this match, so a text listed twice has to occur twice.
		at = found + text.size();
	}
	return testing::AssertionSuccess();
}

void ExpectCleanExit(const PipeRun& run)
{
	EXPECT_TRUE(run.ending.exited && (run.ending.status == 0 || run.ending.status == 1))
	    << "ended with " << (run.ending.signalled ? "signal " : "status ") << run.ending.status
	    << "; output:\n" << run.output;
}

std::string WhyNoStrace()
{
	std::string strace = FindTool("strace");
	if (strace.empty())
		return "skipped: strace is not installed";
	// An installed strace may still be forbidden to trace, so it is tried on a program that does
	// nothing.
	Launch probe{{"-qq", "-o", "/dev/null", "true"}, {}, "", strace};
	PipeRun run = RunWithoutInput(probe);
	if (!run.ending.exited || run.ending.status != 0)
		return "skipped: strace may not trace a program here";
	return "";
}

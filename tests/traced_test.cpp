// The program stopped by a tracer (ptrace) at every write to the temporary
// file and before and after every delete, rename and link. Killed there
// with SIGKILL, at each of the moments a dry run lists, it must leave the
// previous content intact under the page's name or the backup name, and
// the folder exactly as the operations done by then leave it. Stopped
// there while another program takes a name, it must lose nothing either.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/expected_texts.h"
#include "tests/support/pages.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

enum class Op {
	kReadPage, kWriteTemporary, kDelete, kRename, kLink, kChangeMode, kStartThread, kExchange,
	kSyncTemporary, kCloseTemporary, kLookUp
};

struct Moment {
	Op op;
	bool after;  // false: before the call runs; true: once it has returned
	std::string from, to;  // file names, without the folder
	long result;
	unsigned long flags = 0;  // a renameat2's: RENAME_NOREPLACE, RENAME_EXCHANGE
};

constexpr int kNoTracing = 124;

std::string ReadChildString(pid_t pid, unsigned long long address)
{
	std::string text;
	int mem = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
	char c = 0;
	while (mem >= 0 && text.size() < 4096 &&
	       pread(mem, &c, 1, static_cast<off_t>(address + text.size())) == 1 && c != '\0')
		text += c;
	if (mem >= 0)
		close(mem);
	return fs::path(text).filename().string();
}

std::string FdTarget(pid_t pid, unsigned long long fd)
{
	char target[4096];
	std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
	ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
	return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "";
}

// What the tracer does at a moment. kTerminate, kInterrupt, kHangUp and
// kQuit send SIGTERM, SIGINT, SIGHUP or SIGQUIT, which the program meets
// once it goes on. kFailUnsupported fails a call with EINVAL, as a file
// system without the step does; kFailNotPermitted with EPERM, as a link
// fails on a file system without hard links.
enum class Action {
	kGoOn, kKill, kFailWithIoError, kTerminate, kInterrupt, kHangUp, kQuit, kFailUnsupported,
	kFailNotPermitted
};

// The error a failing action makes its call return, or 0.
int ErrorOf(Action action)
{
	switch (action) {
	case Action::kFailWithIoError: return EIO;
	case Action::kFailUnsupported: return EINVAL;
	case Action::kFailNotPermitted: return EPERM;
	default: return 0;
	}
}

// The signal an action sends, or 0.
int SignalOf(Action action)
{
	switch (action) {
	case Action::kTerminate: return SIGTERM;
	case Action::kInterrupt: return SIGINT;
	case Action::kHangUp: return SIGHUP;
	case Action::kQuit: return SIGQUIT;
	default: return 0;
	}
}

// Look-ups of a name (stat calls) are moments only for a test that asks:
// they change nothing, and there are many.
bool gLookUpsAreMoments = false;

// The file operation a system call entry stands for; false for others.
bool Classify(pid_t pid, const __ptrace_syscall_info& info, const std::string& path,
    const std::string& temporary, Moment* m)
{
	const auto& a = info.entry.args;
	auto at = [&](int k) { return ReadChildString(pid, a[k]); };
	switch (info.entry.nr) {
	case SYS_read:
		*m = {Op::kReadPage, false, "", "", 0};
		return FdTarget(pid, a[0]) == path;
	case SYS_write:
		*m = {Op::kWriteTemporary, false, "", "", 0};
		return FdTarget(pid, a[0]) == temporary;
#ifdef SYS_unlink
	case SYS_unlink: *m = {Op::kDelete, false, at(0), "", 0}; return true;
#endif
	case SYS_unlinkat: *m = {Op::kDelete, false, at(1), "", 0}; return true;
#ifdef SYS_rename
	case SYS_rename: *m = {Op::kRename, false, at(0), at(1), 0}; return true;
#endif
	case SYS_renameat: *m = {Op::kRename, false, at(1), at(3), 0}; return true;
	case SYS_renameat2:
		*m = {(a[4] & RENAME_EXCHANGE) != 0 ? Op::kExchange : Op::kRename, false, at(1), at(3), 0};
		m->flags = a[4];
		return true;
#ifdef SYS_link
	case SYS_link: *m = {Op::kLink, false, at(0), at(1), 0}; return true;
#endif
	case SYS_linkat: *m = {Op::kLink, false, at(1), at(3), 0}; return true;
	case SYS_newfstatat:
		if (!gLookUpsAreMoments || (a[3] & AT_EMPTY_PATH) != 0)
			return false;
		*m = {Op::kLookUp, false, at(1), "", 0};
		return true;
	case SYS_fchmod:
		*m = {Op::kChangeMode, false, "", "", 0};
		return FdTarget(pid, a[0]) == temporary;
	case SYS_fdatasync:
	case SYS_fsync:
		*m = {Op::kSyncTemporary, false, "", "", 0};
		return FdTarget(pid, a[0]) == temporary;
	case SYS_close:
		*m = {Op::kCloseTemporary, false, "", "", 0};
		return FdTarget(pid, a[0]) == temporary;
	case SYS_clone:
#ifdef SYS_clone3
	case SYS_clone3:
#endif
		*m = {Op::kStartThread, false, "", "", 0};
		return true;
	default: return false;
	}
}

#if defined(__x86_64__)
constexpr bool kCanFailCalls = true;

// At a call's entry: the kernel skips it. At its exit: it returns value.
bool SetCallRegisters(pid_t pid, bool skip, long value)
{
	user_regs_struct regs;
	if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0)
		return false;
	if (skip)
		regs.orig_rax = static_cast<unsigned long long>(-1);
	else
		regs.rax = static_cast<unsigned long long>(value);
	return ptrace(PTRACE_SETREGS, pid, nullptr, &regs) == 0;
}
#else
constexpr bool kCanFailCalls = false;

bool SetCallRegisters(pid_t, bool, long)
{
	return false;
}
#endif

// Runs the program on path under the tracer, asking at each moment what
// to do: go on, kill the program there, or (at a call's entry) fail the
// call. Standard output goes to the file report; options come before the
// path. Returns the exit status (128 + signal), or kNoTracing when this
// system allows no tracing.
int RunTraced(const std::string& path, const std::string& temporary,
    const std::function<Action(const Moment&)>& decide, const std::string& report = "/dev/null",
    std::vector<std::string> options = {}, const std::string& typed = "yx")
{
	int keys[2];
	if (pipe2(keys, O_CLOEXEC) != 0 ||
	    write(keys[1], typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
		return -1;
	close(keys[1]);
	std::string program = Program();
	std::vector<char*> argv = {program.data()};
	for (std::string& option : options)
		argv.push_back(option.data());
	argv.push_back(const_cast<char*>(path.c_str()));
	argv.push_back(nullptr);
	// The leak checker traces the program itself at exit, which a traced
	// program cannot allow.
	// A finding ends it with a status apart from the program's own 0 and 1.
	std::vector<std::string> environment = {"ASAN_OPTIONS=detect_leaks=0:exitcode=" +
	    std::to_string(kAddressSanitizerStatus), "UBSAN_OPTIONS=exitcode=" +
	    std::to_string(kUndefinedSanitizerStatus)};
	for (char** e = environ; *e != nullptr; ++e) {
		if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0 && std::strncmp(*e, "UBSAN_OPTIONS=", 14) != 0)
			environment.emplace_back(*e);
	}
	std::vector<char*> envp;
	for (std::string& e : environment)
		envp.push_back(e.data());
	envp.push_back(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		// SIGQUIT leaves no core file among the files a test compares.
		struct rlimit noCore = {0, 0};
		setrlimit(RLIMIT_CORE, &noCore);
		int null = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		dup2(keys[0], 0);
		dup2(null, 1);
		if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
			_exit(kNoTracing);
		raise(SIGSTOP);
		execve(argv[0], argv.data(), envp.data());
		_exit(123);
	}
	close(keys[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	if (!WIFSTOPPED(status))
		return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	// Every thread is traced: the copy may be written by a thread of its own.
	ptrace(PTRACE_SETOPTIONS, pid, nullptr,
	    PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC | PTRACE_O_TRACECLONE);
	struct CallState {
		bool pending = false;
		long failing = 0;  // the error the call returns, when the tracer fails it
		Moment moment{};
	};
	std::map<pid_t, CallState> calls;
	pid_t stopped = pid;
	int deliver = 0;
	for (;;) {
		if (stopped > 0)
			ptrace(PTRACE_SYSCALL, stopped, nullptr, deliver);
		deliver = 0;
		stopped = waitpid(-1, &status, __WALL);
		if (stopped < 0 || (stopped == pid && (WIFEXITED(status) || WIFSIGNALED(status))))
			break;
		if (WIFEXITED(status) || WIFSIGNALED(status)) {
			calls.erase(stopped);
			stopped = -1;  // an ended thread is not restarted
			continue;
		}
		if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
			// A new thread's first stop and clone events carry no signal.
			bool quiet = status >> 16 != 0 || (WSTOPSIG(status) == SIGSTOP && !calls.count(stopped) && stopped != pid);
			if (!quiet)
				deliver = WSTOPSIG(status);
			calls[stopped];
			continue;
		}
		CallState& call = calls[stopped];
		__ptrace_syscall_info info{};
		ptrace(PTRACE_GET_SYSCALL_INFO, stopped, sizeof info, &info);
		Action action = Action::kGoOn;
		if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
			call.pending = Classify(stopped, info, path, temporary, &call.moment);
			if (call.pending)
				action = decide(call.moment);
		} else if (info.op == PTRACE_SYSCALL_INFO_EXIT && call.failing != 0) {
			SetCallRegisters(stopped, false, -call.failing);
			call.failing = 0;
			call.pending = false;
		} else if (info.op == PTRACE_SYSCALL_INFO_EXIT && call.pending) {
			call.pending = false;
			call.moment.after = true;
			call.moment.result = static_cast<long>(info.exit.rval);
			action = decide(call.moment);
		}
		if (ErrorOf(action) != 0)
			call.failing = SetCallRegisters(stopped, true, 0) ? ErrorOf(action) : 0;
		if (SignalOf(action) != 0)
			kill(pid, SignalOf(action));
		if (action == Action::kKill) {
			// The main thread's end is reported after every other thread's.
			kill(pid, SIGKILL);
			for (pid_t ended; (ended = waitpid(-1, &status, __WALL)) >= 0;) {
				if (ended == pid && (WIFEXITED(status) || WIFSIGNALED(status)))
					break;
			}
			break;
		}
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

enum class Holds { kPage, kOldBackup, kCleaned, kStartOfCleaned };

// The folder as the operations done by a moment leave it.
void Apply(const Moment& m, const std::string& temporary, std::map<std::string, Holds>* files)
{
	if (m.op == Op::kReadPage || m.op == Op::kStartThread)
		return;
	if (m.op == Op::kWriteTemporary) {
		(*files)[temporary] = Holds::kStartOfCleaned;
		return;
	}
	// The copy is closed, so complete, before any name changes.
	if (files->count(temporary) && (*files)[temporary] == Holds::kStartOfCleaned)
		(*files)[temporary] = Holds::kCleaned;
	if (!m.after || m.result != 0 || m.op == Op::kChangeMode || m.op == Op::kSyncTemporary ||
	    m.op == Op::kCloseTemporary)
		return;
	if (m.op == Op::kDelete) {
		files->erase(m.from);
	} else if (m.op == Op::kExchange) {
		std::swap((*files)[m.to], (*files)[m.from]);
	} else {
		(*files)[m.to] = (*files)[m.from];
		if (m.op == Op::kRename)
			files->erase(m.from);
	}
}

std::string Listed(const std::map<std::string, std::string>& files)
{
	std::string list;
	for (const auto& [name, bytes] : files)
		list += " " + name + " (" + std::to_string(bytes.size()) + " bytes)";
	return list;
}

class Traced : public testing::Test {
protected:
	TempFolder folder;
	// Many output blocks, so that there are moments within the copy.
	const std::string page = LargePage(12 * 1024 * 1024);
	const std::string cleaned = CleanedBytes(page);
	const std::string oldBackup = "an older backup, deleted once the copy is complete";

	std::string Path() { return folder / "page.htm"; }
	int CountOpenings() const
	{
		int n = 0;
		for (std::size_t at = page.find("<span lang="); at != std::string::npos;
		     at = page.find("<span lang=", at + 1))
			++n;
		return n;
	}
	std::string Temporary() { return folder / "page.tmp"; }
	// report with {htm}, {tmp} and {bak} put as the names in the folder.
	std::string WithNames(std::string report)
	{
		for (const auto& [key, name] : {std::pair{"{bak}", "page.bak"}, {"{tmp}", "page.tmp"},
		         {"{htm}", "page.htm"}}) {
			for (std::size_t at; (at = report.find(key)) != std::string::npos;)
				report.replace(at, std::strlen(key), folder / name);
		}
		return report;
	}

	void Prepare()
	{
		fs::remove_all(folder.Path() / "page.htm");
		fs::remove_all(folder.Path() / "page.bak");
		fs::remove_all(folder.Path() / "page.tmp");
		folder.Write("page.htm", page);
		folder.Write("page.bak", oldBackup);
	}

	void ExpectFolder(const std::map<std::string, Holds>& expected, const std::string& when)
	{
		const std::map<std::string, std::string> files = folder.Contents();
		auto holds = [&](const char* name, const std::string& bytes) {
			return files.count(name) && files.at(name) == bytes;
		};
		// Between the two steps the previous content is at the temporary
		// name, and the cleaned copy stands at the page's.
		EXPECT_TRUE(holds("page.htm", page) || holds("page.bak", page) ||
		    (holds("page.tmp", page) && holds("page.htm", cleaned))) << when << ": the previous content is lost";
		std::map<std::string, std::string> wanted;
		for (const auto& [name, holds] : expected) {
			const std::string has = files.count(name) ? files.at(name) : "";
			switch (holds) {
			case Holds::kPage: wanted[name] = page; break;
			case Holds::kOldBackup: wanted[name] = oldBackup; break;
			case Holds::kCleaned: wanted[name] = cleaned; break;
			case Holds::kStartOfCleaned:
				wanted[name] = cleaned.compare(0, has.size(), has) == 0 ? has : "(the start of the copy)";
				break;
			}
		}
		for (const auto& [name, bytes] : files)
			if (!wanted.count(name))
				wanted[name] = "(no such file)";
		EXPECT_TRUE(files == wanted) << when << ": the folder is not as the finished operations leave it:"
		                             << Listed(files) << " where it should be" << Listed(wanted);
	}
};

std::string Describe(const Moment& m, int n)
{
	static const char* const kNames[] = {"read of the page", "write to the temporary file",
	    "delete", "rename", "link", "change of the copy's mode", "start of a thread", "exchange",
	    "sync of the temporary file", "close of the temporary file", "look-up"};
	std::string what = kNames[static_cast<int>(m.op)];
	if (!m.from.empty())
		what += " " + m.from + (m.to.empty() ? "" : " to " + m.to);
	return std::string(m.after ? "after " : "before ") + what + " (moment " + std::to_string(n) + ")";
}

// Where the names cannot be swapped (Windows, and file systems without
// the swap), the page's file takes the backup name as a second name first:
// killed at any moment, the page's name then holds a whole page too.
TEST_F(Traced, KilledAtEveryStepThePreviousContentSurvives)
{
	const struct {
		const char* what;
		bool swaps;
	} cases[] = {{"names swapped", true}, {"no swap on this file system", false}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		if (!c.swaps && !kCanFailCalls)
			continue;
		// The call that swaps is failed as a file system without it fails it.
		auto swapAsTheFileSystemDoes = [&](const Moment& m) {
			return !c.swaps && m.op == Op::kExchange && !m.after ? Action::kFailUnsupported : Action::kGoOn;
		};
		Prepare();
		std::vector<Moment> moments;
		int status = RunTraced(Path(), Temporary(), [&](const Moment& m) {
			if (m.op != Op::kReadPage && m.op != Op::kStartThread)
				moments.push_back(m);
			return swapAsTheFileSystemDoes(m);
		});
		if (status == kNoTracing)
			GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
		ASSERT_EQ(status, 0);
		ASSERT_EQ(folder.Read("page.htm"), cleaned);
		ASSERT_EQ(folder.Read("page.bak"), page);

		// Every delete, rename and link, before and after; writes at the
		// start, the middle and the end of the copy.
		std::vector<int> chosen;
		std::vector<int> writes;
		for (int n = 0; n < static_cast<int>(moments.size()); ++n) {
			if (moments[n].op == Op::kWriteTemporary)
				writes.push_back(n);
			else
				chosen.push_back(n);
		}
		ASSERT_GE(writes.size(), 10u) << "the page is written in one go: no moment within the copy";
		ASSERT_GE(chosen.size(), 4u);
		for (int n : {writes.front(), writes[writes.size() / 2], writes.back()})
			chosen.push_back(n);

		for (int k : chosen) {
			Prepare();
			std::map<std::string, Holds> files = {{"page.htm", Holds::kPage}, {"page.bak", Holds::kOldBackup}};
			int n = 0;
			status = RunTraced(Path(), Temporary(), [&](const Moment& m) {
				if (m.op == Op::kReadPage || m.op == Op::kStartThread)
					return Action::kGoOn;
				Action action = swapAsTheFileSystemDoes(m);
				if (action == Action::kGoOn)
					Apply(m, "page.tmp", &files);
				return n++ == k ? Action::kKill : action;
			});
			EXPECT_EQ(status, 128 + SIGKILL) << Describe(moments[k], k);
			ExpectFolder(files, Describe(moments[k], k));
			if (!c.swaps) {
				const std::string now = folder.Contents()["page.htm"];
				EXPECT_TRUE(now == page || now == cleaned) << Describe(moments[k], k)
				    << ": no whole page stands at the page's name";
			}
		}
	}
}

// Killed between the swap and the step onto the backup name, the job
// leaves the page's original at the temporary name, the cleaned page at
// the page's. What comes next keeps that original: a run makes it the
// backup and says so, and a restore made first puts it back.
TEST_F(Traced, KilledBetweenTheTwoStepsTheOriginalIsKept)
{
	const std::string moved = "{tmp} held this page as it was before a cleaning that was cut off"
	    " between its two renames; it is now the backup {bak}\n";
	const struct {
		const char* what;
		std::vector<std::string> arguments;
		std::string report;
		std::map<std::string, std::string> after;
	} cases[] = {
		{"a second run", {"--yes", Path()}, Job(Path(), moved + "No tag has been removed."),
		    {{"page.htm", cleaned}, {"page.bak", page}}},
		{"a restore", {"--yes", "--restore", Path()}, moved + Path() + ": restored from {bak}\n",
		    {{"page.htm", page}}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		Prepare();
		bool killed = false;
		int status = RunTraced(Path(), Temporary(), [&](const Moment& m) {
			killed = killed || (m.op == Op::kExchange && m.after && m.result == 0);
			return killed ? Action::kKill : Action::kGoOn;
		});
		if (status == kNoTracing)
			GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
		ASSERT_TRUE(killed) << "the names were never swapped";
		ASSERT_TRUE(folder.Contents() == (std::map<std::string, std::string>{{"page.htm", cleaned},
		    {"page.tmp", page}, {"page.bak", oldBackup}})) << Listed(folder.Contents());
		PipeRun next = RunWithInput(Launch{c.arguments, {}, ""}, "");
		EXPECT_EQ(next.ending.status, 0) << next.output;
		EXPECT_NE(next.output.find(WithNames(c.report)), std::string::npos) << next.output;
		EXPECT_TRUE(folder.Contents() == c.after) << Listed(folder.Contents());
	}
}

// Another program writes to a name the job is about to rename, just
// before the step. The page's name is never replaced by the copy of an
// older content, so that program's file survives; a file at the backup
// name goes as an old backup does.
TEST_F(Traced, NameTakenJustBeforeARename)
{
	const std::string other = "written by another program";
	const struct {
		const char* what;
		Op op;
		const char* from;
		const char* taken;
		std::string report;
		int status;
		std::map<std::string, std::string> after;
	} cases[] = {
		// The backup's name is replaced in one step, whatever took it.
		{"the backup's name", Op::kRename, "page.tmp", "page.bak", "\n" + OldBackupReplaced("{bak}"), 0,
		    {{"page.bak", page}, {"page.htm", cleaned}}},
		// An edit saved just before the copy takes the page's name: the page
		// is found changed where it then stands, and gets its name back.
		{"the page saved anew", Op::kExchange, "page.tmp", "page.htm", "\n{htm} was changed while it"
		    " was cleaned. It is left as it is now; the cleaned copy of what it held before is dropped.",
		    1, {{"page.bak", oldBackup}, {"page.htm", other}}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		Prepare();
		TempFolder reportFolder;
		bool taken = false;
		int status = RunTraced(Path(), Temporary(), [&](const Moment& m) {
			if (m.op == c.op && !m.after && m.from == c.from && !taken) {
				taken = true;
				folder.Write(c.taken, other);
			}
			return Action::kGoOn;
		}, reportFolder / "out");
		if (status == kNoTracing)
			GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
		ASSERT_TRUE(taken) << "the job never made that step";
		EXPECT_EQ(status, c.status) << "a page whose copy could not take its place is a failure";
		const std::string report = WithNames(c.report);
		EXPECT_TRUE(ContainsInOrder(reportFolder.Read("out"), {Job(Path(),
		    std::to_string(CountOpenings()) + " tags have been removed." + report)}));
		EXPECT_TRUE(folder.Contents() == c.after) << Listed(folder.Contents());
	}
}

// Each step of putting the copy in place fails in turn (with an I/O
// error; the swap of names also as a file system without it refuses it,
// and then each step of the two renames made in its place). Whatever
// fails, either the page and the old backup are as they were, or the
// cleaned page stands and the report says where the previous content is.
TEST_F(Traced, EveryStepOfThePairCanFail)
{
	if (!kCanFailCalls)
		GTEST_SKIP() << "skipped: failing a call is built for x86-64 only";
	const std::string kept = " The file is unchanged; the cleaned copy is {tmp}";
	const struct {
		const char* what;
		std::vector<std::tuple<Op, int, Action>> fail;  // the nth call of a kind (from 1), as it says
		std::string report;
		int status;
		std::map<std::string, Holds> after;
	} cases[] = {
		{"the swap", {{Op::kExchange, 1, Action::kFailWithIoError}},
		    "\nCould not rename the cleaned copy to {htm} (Input/output error)." + kept, 1,
		    {{"page.htm", Holds::kPage}, {"page.bak", Holds::kOldBackup}, {"page.tmp", Holds::kCleaned}}},
		{"the move onto the backup name", {{Op::kRename, 1, Action::kFailWithIoError}},
		    "\nCould not rename the file to {bak} (Input/output error)." + kept, 1,
		    {{"page.htm", Holds::kPage}, {"page.bak", Holds::kOldBackup}, {"page.tmp", Holds::kCleaned}}},
		{"no swap on this file system", {{Op::kExchange, 1, Action::kFailUnsupported}}, "\n" + OldBackupReplaced("{bak}"), 0,
		    {{"page.htm", Holds::kCleaned}, {"page.bak", Holds::kPage}}},
		// Without the swap the page's file first takes the backup name as a
		// second name: the old backup makes room for it, and a copy that
		// cannot take the page's name then leaves the page as it was.
		{"no swap, and the copy cannot move", {{Op::kExchange, 1, Action::kFailUnsupported},
		    {Op::kRename, 1, Action::kFailWithIoError}},
		    "\nCould not rename the cleaned copy to {htm} (Input/output error)." + kept +
		    "\nThe old backup {bak} is gone: it was deleted to make room for this file's backup.", 1,
		    {{"page.htm", Holds::kPage}, {"page.tmp", Holds::kCleaned}}},
		// Where the old backup or the second name cannot be had, the page
		// moves onto the backup name instead, and the copy follows.
		{"no swap, and the old backup stays where it is", {{Op::kExchange, 1, Action::kFailUnsupported},
		    {Op::kDelete, 1, Action::kFailWithIoError}}, "\n" + OldBackupReplaced("{bak}"), 0,
		    {{"page.htm", Holds::kCleaned}, {"page.bak", Holds::kPage}}},
		{"no swap, and no second name once the old backup is gone",
		    {{Op::kExchange, 1, Action::kFailUnsupported}, {Op::kLink, 2, Action::kFailWithIoError}},
		    "\n" + OldBackupReplaced("{bak}"), 0,
		    {{"page.htm", Holds::kCleaned}, {"page.bak", Holds::kPage}}},
		{"no swap nor links, and the page cannot move", {{Op::kExchange, 1, Action::kFailUnsupported},
		    {Op::kLink, 1, Action::kFailNotPermitted}, {Op::kRename, 1, Action::kFailWithIoError}},
		    "\nCould not rename the file to {bak} (Input/output error)." + kept, 1,
		    {{"page.htm", Holds::kPage}, {"page.bak", Holds::kOldBackup}, {"page.tmp", Holds::kCleaned}}},
		// The page has moved onto the backup name, so the old backup is
		// gone when the copy cannot follow; the report says so.
		{"no swap nor links, and the copy cannot move", {{Op::kExchange, 1, Action::kFailUnsupported},
		    {Op::kLink, 1, Action::kFailNotPermitted}, {Op::kRename, 2, Action::kFailWithIoError}},
		    "\nCould not rename the cleaned copy to {htm} (Input/output error)." + kept +
		    "\nThe old backup {bak} is gone: the file replaced it and was then moved back.", 1,
		    {{"page.htm", Holds::kPage}, {"page.tmp", Holds::kCleaned}}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		Prepare();
		TempFolder reportFolder;
		std::map<Op, int> seen;
		int status = RunTraced(Path(), Temporary(), [&](const Moment& m) {
			if (m.after)
				return Action::kGoOn;
			int nth = ++seen[m.op];
			for (const auto& [op, which, action] : c.fail) {
				if (op == m.op && which == nth)
					return action;
			}
			return Action::kGoOn;
		}, reportFolder / "out");
		if (status == kNoTracing)
			GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
		EXPECT_EQ(status, c.status);
		const std::string report = WithNames(c.report);
		EXPECT_TRUE(ContainsInOrder(reportFolder.Read("out"), {Job(Path(),
		    std::to_string(CountOpenings()) + " tags have been removed." + report)}))
		    << reportFolder.Read("out");
		ExpectFolder(c.after, c.what);
	}
}

// On a file system with neither a swap of names, a rename that refuses
// an existing name, nor hard links (FAT, many FUSE systems), the page
// moves onto the backup name and the copy onto the page's name, which the
// page has just left, by plain renames; so does a page moved back.
TEST_F(Traced, NoRenameWithoutReplacingOnTheFileSystem)
{
	if (!kCanFailCalls)
		GTEST_SKIP() << "skipped: failing a call is built for x86-64 only";
	const struct {
		const char* what;
		bool copyCannotMove;  // the plain rename of the copy fails with an I/O error
		std::string report;
		int status;
		std::map<std::string, Holds> after;
	} cases[] = {
		{"plain renames", false, "\n" + OldBackupReplaced("{bak}"), 0, {{"page.htm", Holds::kCleaned}, {"page.bak", Holds::kPage}}},
		{"the copy cannot move, the page moves back", true,
		    "\nCould not rename the cleaned copy to {htm} (Input/output error). The file is unchanged;"
		    " the cleaned copy is {tmp}\nThe old backup {bak} is gone: the file replaced it and was then"
		    " moved back.", 1, {{"page.htm", Holds::kPage}, {"page.tmp", Holds::kCleaned}}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		Prepare();
		TempFolder reportFolder;
		int status = RunTraced(Path(), Temporary(), [&](const Moment& m) {
			if (m.after)
				return Action::kGoOn;
			if (m.op == Op::kExchange || (m.op == Op::kRename && (m.flags & RENAME_NOREPLACE) != 0))
				return Action::kFailUnsupported;
			if (m.op == Op::kLink)
				return Action::kFailNotPermitted;
			bool copyMoves = m.op == Op::kRename && m.from == "page.tmp" && m.to == "page.htm";
			return copyMoves && c.copyCannotMove ? Action::kFailWithIoError : Action::kGoOn;
		}, reportFolder / "out");
		if (status == kNoTracing)
			GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
		EXPECT_EQ(status, c.status);
		EXPECT_TRUE(ContainsInOrder(reportFolder.Read("out"), {Job(Path(),
		    std::to_string(CountOpenings()) + " tags have been removed." + WithNames(c.report))}))
		    << reportFolder.Read("out");
		ExpectFolder(c.after, c.what);
	}
}

// Without a swap or links, a copy that can take neither its page's name
// nor give the page its name back leaves the page's only original at the
// backup name. The next page of the run that shares both names (x.htm and
// x.html share x.tmp and x.bak) deletes neither and replaces neither.
TEST_F(Traced, AStrandedCopyIsNotTakenByTheNextPage)
{
	if (!kCanFailCalls)
		GTEST_SKIP() << "skipped: failing a call is built for x86-64 only";
	fs::remove_all(folder.Path() / "page.htm");
	fs::remove_all(folder.Path() / "page.bak");
	const std::string first = "<span lang=x>first</span>\r\n";
	const std::string second = "<span lang=x>second</span>\r\n";
	folder.Write("index.htm", first);
	folder.Write("index.html", second);
	TempFolder reportFolder;
	int status = RunTraced(folder / "index.html", folder / "index.tmp", [&](const Moment& m) {
		if (m.after)
			return Action::kGoOn;
		if (m.op == Op::kExchange || (m.op == Op::kRename && (m.flags & RENAME_NOREPLACE) != 0 &&
		        m.to != "index.htm"))
			return Action::kFailUnsupported;
		if (m.op == Op::kLink)
			return Action::kFailNotPermitted;
		return m.op == Op::kRename && m.to == "index.htm" ? Action::kFailWithIoError : Action::kGoOn;
	}, reportFolder / "out", {"--yes", folder / "index.htm"});
	if (status == kNoTracing)
		GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
	EXPECT_EQ(status, 1);
	const std::string out = reportFolder.Read("out");
	EXPECT_TRUE(ContainsInOrder(out, {Job(folder / "index.htm", "1 tags have been removed.\nCould not"
	    " rename the cleaned copy to " + folder / "index.htm" + " (Input/output error). The previous"
	    " content is " + folder / "index.bak" + "; the cleaned copy is " + folder / "index.tmp"),
	    Job(folder / "index.html", folder / "index.tmp" + " is the cleaned copy of a page of this run"
	    " whose previous content stands at its backup name; it stays. The file is unchanged.")})) << out;
	EXPECT_TRUE(folder.Contents() == (std::map<std::string, std::string>{{"index.bak", first},
	    {"index.tmp", CleanedBytes(first)}, {"index.html", second}})) << Listed(folder.Contents());
}

// A request to end met once the copy is whole, before the renames, waits
// for them: the run never ends with the whole cleaned copy left at the
// temporary name, which the next run would only delete.
TEST_F(Traced, EndingSignalOnceTheCopyIsWholeWaitsForTheRenames)
{
	gLookUpsAreMoments = true;
	Prepare();
	TempFolder reportFolder;
	bool closed = false;
	bool sent = false;
	int status = RunTraced(Path(), Temporary(), [&](const Moment& m) {
		closed = closed || m.op == Op::kCloseTemporary;
		bool lookUpAfterClose = closed && !sent && m.op == Op::kLookUp && !m.after && m.from == "page.htm";
		sent = sent || lookUpAfterClose;
		return lookUpAfterClose ? Action::kTerminate : Action::kGoOn;
	}, reportFolder / "out");
	gLookUpsAreMoments = false;
	if (status == kNoTracing)
		GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
	ASSERT_TRUE(sent) << "the page's name was never looked up after the copy was closed";
	EXPECT_EQ(status, 128 + SIGTERM);
	EXPECT_TRUE(folder.Contents() == (std::map<std::string, std::string>{{"page.htm", cleaned},
	    {"page.bak", page}})) << Listed(folder.Contents());
	EXPECT_TRUE(ContainsInOrder(reportFolder.Read("out"), {Job(Path(),
	    std::to_string(CountOpenings()) + " tags have been removed." + WithNames("\n" + OldBackupReplaced("{bak}")))}))
	    << reportFolder.Read("out");
}

// A request to end met between the two steps waits until both are done
// and the page's report is out: the page is never left without its name,
// and the run says what became of it.
TEST_F(Traced, EndingSignalBetweenTheStepsWaitsForTheSecond)
{
	for (Action signal : {Action::kTerminate, Action::kInterrupt, Action::kHangUp, Action::kQuit}) {
		const int number = SignalOf(signal);
		SCOPED_TRACE(strsignal(number));
		Prepare();
		TempFolder reportFolder;
		bool sent = false;
		int status = RunTraced(Path(), Temporary(), [&](const Moment& m) {
			bool firstStepDone = !sent && m.after && (m.op == Op::kExchange || m.op == Op::kRename);
			sent = sent || firstStepDone;
			return firstStepDone ? signal : Action::kGoOn;
		}, reportFolder / "out");
		if (status == kNoTracing)
			GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
		ASSERT_TRUE(sent);
		EXPECT_EQ(status, 128 + number);
		EXPECT_TRUE(folder.Contents() == (std::map<std::string, std::string>{{"page.htm", cleaned},
		    {"page.bak", page}})) << Listed(folder.Contents());
		EXPECT_TRUE(ContainsInOrder(reportFolder.Read("out"), {Job(Path(),
		    std::to_string(CountOpenings()) + " tags have been removed." + WithNames("\n" + OldBackupReplaced("{bak}")))}))
		    << reportFolder.Read("out");
	}
}

// The same for the one rename of a page cleaned again from its original
// (the line scan left language tags, and Y takes the whole-tag scan).
TEST_F(Traced, EndingSignalAfterTheRetrysRenameWaitsForItsReport)
{
	fs::remove_all(folder.Path() / "page.htm");
	folder.Write("page.htm", "<span lang=x>a</span><span\r\nlang=y>b</span>\r\n");
	TempFolder reportFolder;
	bool sent = false;
	int status = RunTraced(Path(), Temporary(), [&](const Moment& m) {
		bool replaced = !sent && m.op == Op::kRename && m.after && m.to == "page.htm";
		sent = sent || replaced;
		return replaced ? Action::kTerminate : Action::kGoOn;
	}, reportFolder / "out", {}, "yyx");
	if (status == kNoTracing)
		GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
	ASSERT_TRUE(sent) << "the page was never replaced by one rename";
	EXPECT_EQ(status, 128 + SIGTERM);
	EXPECT_EQ(folder.Read("page.htm"), "ab\r\n");
	EXPECT_TRUE(ContainsInOrder(reportFolder.Read("out"), {"1 more language tag remains",
	    Job(Path(), "2 tags have been removed.")})) << reportFolder.Read("out");
}

// The run takes up a page whose language tags the line scan left, with the
// whole-tag scan from the backup it made; the user saves the page just
// after the run found that backup to be its original, before the retry
// opens the page. The saved page stays, and a line says so.
TEST_F(Traced, PageSavedAsTheRetryStartsIsKept)
{
	const std::string left = "<span lang=x>a</span><span\r\nlang=y>b</span>\r\n";
	const std::string saved = "<p>saved as the run took the page up again</p>\r\n";
	auto lastReadOfThePage = [](const Moment& m) { return m.op == Op::kReadPage && m.after && m.result == 0; };
	fs::remove_all(folder.Path() / "page.htm");
	folder.Write("page.htm", left);
	int reads = 0;
	int status = RunTraced(Path(), Temporary(), [&](const Moment& m) {
		reads += lastReadOfThePage(m) ? 1 : 0;
		return Action::kGoOn;
	}, "/dev/null", {}, "yyx");
	if (status == kNoTracing)
		GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
	ASSERT_EQ(status, 0);
	ASSERT_EQ(folder.Read("page.htm"), "ab\r\n") << "the page was not taken up again";
	ASSERT_GE(reads, 1) << "the page was never read to its end";

	fs::remove_all(folder.Path() / "page.bak");
	folder.Write("page.htm", left);
	TempFolder reportFolder;
	int seen = 0;
	status = RunTraced(Path(), Temporary(), [&](const Moment& m) {
		// The last read of the page to its end is the check of its backup.
		if (lastReadOfThePage(m) && ++seen == reads) {
			struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
			folder.Write("page.htm", saved);
			utimensat(AT_FDCWD, Path().c_str(), times, 0);
		}
		return Action::kGoOn;
	}, reportFolder / "out", {}, "yyx");
	ASSERT_EQ(seen, reads);
	EXPECT_EQ(status, 1) << reportFolder.Read("out");
	EXPECT_TRUE(ContainsInOrder(reportFolder.Read("out"), {Job(Path(), WithNames("{htm} was changed"
	    " while it was cleaned. It is left as it is now; the cleaned copy of what it held before is"
	    " dropped."))})) << reportFolder.Read("out");
	EXPECT_TRUE(folder.Contents() == (std::map<std::string, std::string>{{"page.htm", saved},
	    {"page.bak", left}})) << Listed(folder.Contents());
}

// The copy's permissions cannot be set (here fchmod fails with an I/O
// error): the report says so, and the copy is left with the narrower bits
// it was created with, never wider ones than the page's.
TEST_F(Traced, PermissionsThatCannotBeKeptAreReported)
{
	if (!kCanFailCalls)
		GTEST_SKIP() << "skipped: failing a call is built for x86-64 only";
	Prepare();
	ASSERT_EQ(chmod(Path().c_str(), 0644), 0);
	TempFolder reportFolder;
	bool failed = false;
	int status = RunTraced(Path(), Temporary(), [&](const Moment& m) {
		if (m.op != Op::kChangeMode || m.after)
			return Action::kGoOn;
		failed = true;
		return Action::kFailWithIoError;
	}, reportFolder / "out");
	if (status == kNoTracing)
		GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
	ASSERT_TRUE(failed) << "the copy's bits were never set";
	EXPECT_EQ(status, 0);
	EXPECT_TRUE(ContainsInOrder(reportFolder.Read("out"), {Job(Path(), std::to_string(CountOpenings()) +
	    " tags have been removed.\nThe cleaned copy could not keep the file's permissions"
	    " (Input/output error).\n" + OldBackupReplaced(folder / "page.bak"))})) << reportFolder.Read("out");
	EXPECT_TRUE(folder.Contents() == (std::map<std::string, std::string>{{"page.htm", cleaned},
	    {"page.bak", page}})) << Listed(folder.Contents());
	struct stat copy;
	ASSERT_EQ(stat(Path().c_str(), &copy), 0);
	EXPECT_EQ(copy.st_mode & 0777, 0600u);
}

// The user saves the page while it is cleaned (here at the fifth write of
// the copy): larger, or of the same size (only the time of the write
// differs). The page stays as the user saved it, the copy goes, the old
// backup stays, and a line says so.
TEST_F(Traced, PageChangedDuringItsCleaningIsNotReplaced)
{
	const struct {
		const char* what;
		std::string saved;
	} edits[] = {
		{"a longer page", page + "<p>added while the page was cleaned</p>\n"},
		{"a page of the same size", std::string(page.size(), 'x')},
	};
	for (const auto& edit : edits) {
		SCOPED_TRACE(edit.what);
		Prepare();
		TempFolder reportFolder;
		int writes = 0;
		int status = RunTraced(Path(), Temporary(), [&](const Moment& m) {
			if (m.op == Op::kWriteTemporary && !m.after && ++writes == 5) {
				// A saved file's time must differ from the one opened.
				struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
				std::fstream out(Path(), std::ios::in | std::ios::out | std::ios::binary);
				out.write(edit.saved.data(), static_cast<std::streamsize>(edit.saved.size()));
				out.close();
				utimensat(AT_FDCWD, Path().c_str(), times, 0);
			}
			return Action::kGoOn;
		}, reportFolder / "out");
		if (status == kNoTracing)
			GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
		ASSERT_GE(writes, 5) << "the page is written in too few pieces to be changed meanwhile";
		EXPECT_EQ(status, 1) << "a page left as the user saved it was not cleaned";
		// The count is of what was read, the edit's later bytes included.
		EXPECT_TRUE(ContainsInOrder(reportFolder.Read("out"), {"FILE : " + Path() + "\n", " tags have"
		    " been removed.\n" + Path() + " was changed while it was cleaned. It is left as it is now; the"
		    " cleaned copy of what it held before is dropped.\n\n\n"})) << reportFolder.Read("out");
		EXPECT_TRUE(folder.Contents() == (std::map<std::string, std::string>{{"page.htm", edit.saved},
		    {"page.bak", oldBackup}})) << Listed(folder.Contents());
	}
}

// The copy is on the disk before it takes the page's place: synced after
// its last write and closed, with both results checked, before the first
// step of the pair. Either failing leaves the page and the old backup as
// they were, and says so.
TEST_F(Traced, CopyIsDurableBeforeItTakesThePagesPlace)
{
	Prepare();
	std::vector<Op> order;
	int status = RunTraced(Path(), Temporary(), [&](const Moment& m) {
		if (!m.after && m.op != Op::kReadPage && m.op != Op::kStartThread)
			order.push_back(m.op);
		return Action::kGoOn;
	});
	if (status == kNoTracing)
		GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
	ASSERT_EQ(status, 0);
	auto first = [&](Op op) { return std::find(order.begin(), order.end(), op) - order.begin(); };
	auto last = [&](Op op) { return order.rend() - std::find(order.rbegin(), order.rend(), op) - 1; };
	const auto firstStep = std::min(first(Op::kExchange), first(Op::kRename));
	ASSERT_LT(first(Op::kSyncTemporary), static_cast<long>(order.size())) << "the copy is never synced";
	EXPECT_GT(first(Op::kSyncTemporary), last(Op::kWriteTemporary)) << "synced before its last write";
	EXPECT_LT(first(Op::kSyncTemporary), firstStep) << "synced after it took the page's place";
	EXPECT_LT(first(Op::kCloseTemporary), firstStep) << "closed after it took the page's place";

	if (!kCanFailCalls)
		GTEST_SKIP() << "skipped: failing a call is built for x86-64 only";
	for (Op failing : {Op::kSyncTemporary, Op::kCloseTemporary}) {
		SCOPED_TRACE(failing == Op::kSyncTemporary ? "the sync fails" : "the close fails");
		Prepare();
		TempFolder reportFolder;
		bool failed = false;
		status = RunTraced(Path(), Temporary(), [&](const Moment& m) {
			if (m.op != failing || m.after || failed)
				return Action::kGoOn;
			failed = true;
			return Action::kFailWithIoError;
		}, reportFolder / "out");
		ASSERT_TRUE(failed);
		EXPECT_EQ(status, 1) << "a page whose copy could not be written is a failure";
		EXPECT_TRUE(ContainsInOrder(reportFolder.Read("out"), {Job(Path(), std::to_string(CountOpenings()) +
		    " tags have been removed.\nCould not write the cleaned copy to the disk (Input/output error)."
		    " The file is unchanged.")})) << reportFolder.Read("out");
		EXPECT_TRUE(folder.Contents() == (std::map<std::string, std::string>{{"page.htm", page},
		    {"page.bak", oldBackup}})) << Listed(folder.Contents());
	}
}

// The copies of a group wait until its first sync: a sync that fails
// there, or a page of the group saved meanwhile, leaves that page as it
// is and says so, and the other pages of the group are cleaned.
TEST_F(Traced, CopiesWaitingInAGroupAreCheckedEachInTurn)
{
	const std::string edited = "<p>saved while the copies waited</p>\n";
	const struct {
		const char* what;
		const char* page;  // the page the fault is about
		std::string line;  // its report's last line, {site} its folder
		Action action;
	} cases[] = {
		{"the first copy's sync fails", "a.htm",
		    "Could not write the cleaned copy to the disk (Input/output error). The file is unchanged.\n",
		    Action::kFailWithIoError},
		{"a page of the group saved anew", "b.htm",
		    "{site}/b.htm was changed while it was cleaned. It is left as it is now; the cleaned copy"
		    " of what it held before is dropped.\n", Action::kGoOn},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		if (c.action == Action::kFailWithIoError && !kCanFailCalls)
			continue;
		fs::remove_all(folder.Path() / "site");
		for (const char* name : {"a.htm", "b.htm", "c.htm"})
			folder.Write(std::string("site/") + name, kPage);
		const std::string site = folder / "site";
		TempFolder reportFolder;
		bool met = false;
		int status = RunTraced(site, folder / "site/a.tmp", [&](const Moment& m) {
			if (m.op != Op::kSyncTemporary || m.after || met)
				return Action::kGoOn;
			met = true;
			if (c.action == Action::kGoOn) {
				struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
				folder.Write("site/b.htm", edited);
				utimensat(AT_FDCWD, (folder / "site/b.htm").c_str(), times, 0);
			}
			return c.action;
		}, reportFolder / "out");
		if (status == kNoTracing)
			GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
		ASSERT_TRUE(met) << "a.tmp was never synced";
		EXPECT_EQ(status, 1);
		std::string line = c.line;
		for (std::size_t at; (at = line.find("{site}")) != std::string::npos;)
			line.replace(at, 6, site);
		EXPECT_TRUE(ContainsInOrder(reportFolder.Read("out"), {Job(site + "/a.htm", std::string(
		    "1 tags have been removed.") + (c.page == std::string("a.htm") ? "\n" + line.substr(0,
		    line.size() - 1) : "")), "FILE : " + site + "/b.htm\n1 tags have been removed.\n" +
		    (c.page == std::string("b.htm") ? line : "") + "\n\n", Job(site + "/c.htm",
		    "1 tags have been removed.")})) << reportFolder.Read("out");
		std::map<std::string, std::string> files;
		for (const char* name : {"a", "b", "c"}) {
			std::string page = std::string(name) + ".htm";
			if (page == c.page) {
				files["site/" + page] = c.action == Action::kGoOn ? edited : kPage;
			} else {
				files["site/" + page] = kCleaned;
				files["site/" + std::string(name) + ".bak"] = kPage;
			}
		}
		std::map<std::string, std::string> now = folder.Contents();
		now.erase("site/");
		EXPECT_TRUE(now == files) << Listed(now);
	}
}

// While the copies of a group wait (stopped at the first one's sync), the
// user changes b.htm's mode and gives c.htm a second name: b.htm's copy
// takes the mode it has now, and c.htm's report names its other name.
TEST_F(Traced, TraitsChangedWhileTheCopiesWaitAreThePagesNow)
{
	fs::remove_all(folder.Path() / "site");
	for (const char* name : {"a.htm", "b.htm", "c.htm"}) {
		folder.Write(std::string("site/") + name, kPage);
		ASSERT_EQ(chmod((folder / "site/" + name).c_str(), 0644), 0);
	}
	const std::string site = folder / "site";
	TempFolder reportFolder;
	bool met = false;
	int status = RunTraced(site, folder / "site/a.tmp", [&](const Moment& m) {
		if (m.op != Op::kSyncTemporary || m.after || met)
			return Action::kGoOn;
		met = true;
		EXPECT_EQ(chmod((folder / "site/b.htm").c_str(), 0600), 0);
		EXPECT_EQ(link((folder / "site/c.htm").c_str(), (folder / "site/c.saved").c_str()), 0);
		return Action::kGoOn;
	}, reportFolder / "out");
	if (status == kNoTracing)
		GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
	ASSERT_TRUE(met) << "a.tmp was never synced";
	EXPECT_EQ(status, 0);
	EXPECT_TRUE(ContainsInOrder(reportFolder.Read("out"), {Job(site + "/b.htm", "1 tags have been removed."),
	    Job(site + "/c.htm", "1 tags have been removed.\nThe file has other names (hard links); they still"
	    " show its previous content.")})) << reportFolder.Read("out");
	struct stat info;
	ASSERT_EQ(stat((folder / "site/b.htm").c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 07777, 0600u) << "the mode set while the copy waited is undone";
	EXPECT_EQ(folder.Read("site/b.htm"), kCleaned);
	EXPECT_EQ(folder.Read("site/c.saved"), kPage);
}

// The system gives no thread (a process limit, no memory for its stack):
// the page is cleaned on one thread, as a small page always is.
TEST_F(Traced, PageIsCleanedWhenNoThreadCanStart)
{
	if (!kCanFailCalls)
		GTEST_SKIP() << "skipped: failing a call is built for x86-64 only";
	Prepare();
	TempFolder reportFolder;
	int refused = 0;
	int status = RunTraced(Path(), Temporary(), [&](const Moment& m) {
		if (m.op != Op::kStartThread || m.after)
			return Action::kGoOn;
		++refused;
		return Action::kFailWithIoError;
	}, reportFolder / "out");
	if (status == kNoTracing)
		GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
	ASSERT_GT(refused, 0) << "the page was written without asking for a thread";
	EXPECT_EQ(status, 0);
	EXPECT_TRUE(ContainsInOrder(reportFolder.Read("out"), {Job(Path(),
	    std::to_string(CountOpenings()) + " tags have been removed.\n" +
	    OldBackupReplaced(folder / "page.bak"))}));
	EXPECT_TRUE(folder.Contents() == (std::map<std::string, std::string>{{"page.htm", cleaned},
	    {"page.bak", page}})) << Listed(folder.Contents());
}

// Ctrl-C or a request to end in the middle of a large page: the partial
// copy goes with the program, which ends as the signal says.
TEST_F(Traced, InterruptedJobLeavesNoPartialCopy)
{
	for (Action signal : {Action::kTerminate, Action::kInterrupt}) {
		const int number = SignalOf(signal);
		SCOPED_TRACE(strsignal(number));
		Prepare();
		int writes = 0;
		int status = RunTraced(Path(), Temporary(), [&](const Moment& m) {
			bool middle = m.op == Op::kWriteTemporary && !m.after && ++writes == 5;
			return middle ? signal : Action::kGoOn;
		});
		if (status == kNoTracing)
			GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
		EXPECT_EQ(writes, 5) << "the page is written in too few pieces to be interrupted";
		EXPECT_EQ(status, 128 + number);
		EXPECT_TRUE(folder.Contents() == (std::map<std::string, std::string>{{"page.htm", page},
		    {"page.bak", oldBackup}})) << Listed(folder.Contents());
	}
}

// Two runs at once: the first is held at a moment of its job while the
// second runs whole, on the same page or on the page that shares its
// temporary and backup names. The second must touch nothing and say so;
// the first finishes as if alone.
TEST_F(Traced, SecondRunLeavesTheFirstRunsPageAlone)
{
	const struct {
		const char* first;
		const char* second;
	} pairs[] = {{"index.htm", "index.html"}, {"index.html", "index.htm"}, {"index.htm", "index.htm"}};
	const struct {
		const char* name;
		std::function<bool(const Moment&)> at;
	} moments[] = {
		{"the first write of the copy", [](const Moment& m) { return m.op == Op::kWriteTemporary; }},
		{"the first rename", [](const Moment& m) { return m.op == Op::kRename && !m.after; }},
	};
	const std::string second = "<p><span lang=en>the second page</span></p>";
	for (const auto& pair : pairs) {
		for (const auto& moment : moments) {
			SCOPED_TRACE(std::string(pair.first) + " then " + pair.second + ", held at " + moment.name);
			for (const char* name : {"index.htm", "index.html", "index.bak", "index.tmp"})
				fs::remove(folder.Path() / name);
			folder.Write(pair.first, page);
			if (std::string(pair.second) != pair.first)
				folder.Write(pair.second, second);
			std::string secondReport;
			bool held = false;
			int status = RunTraced(folder / pair.first, folder / "index.tmp", [&](const Moment& m) {
				if (held || !moment.at(m))
					return Action::kGoOn;
				held = true;
				Launch launch;
				launch.arguments = {pair.second};
				launch.folder = folder.Path().string();
				secondReport = RunWithInput(launch, "yx").output;
				return Action::kGoOn;
			});
			if (status == kNoTracing)
				GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
			EXPECT_EQ(status, 0);
			ASSERT_TRUE(held);
			EXPECT_TRUE(ContainsInOrder(secondReport, {Job(pair.second, std::string(pair.second) +
			    " is unchanged: a page of this name is being cleaned by another run (it holds index.tmp).")}));
			std::map<std::string, std::string> expected = {{pair.first, cleaned}, {"index.bak", page}};
			if (std::string(pair.second) != pair.first)
				expected[pair.second] = second;
			EXPECT_TRUE(folder.Contents() == expected) << Listed(folder.Contents());
		}
	}
}

// A read that fails partway through the page, as on a disk with a bad
// sector: the copy so far must not pass for the whole page.
TEST_F(Traced, ReadFailingPartwayThroughThePage)
{
	if (!kCanFailCalls)
		GTEST_SKIP() << "skipped: failing a call is built for x86-64 only";
	Prepare();
	TempFolder reportFolder;
	int reads = 0;
	std::size_t readBytes = 0;
	int status = RunTraced(Path(), Temporary(), [&](const Moment& m) {
		if (m.op == Op::kReadPage && m.after && m.result > 0)
			readBytes += static_cast<std::size_t>(m.result);
		bool third = m.op == Op::kReadPage && !m.after && ++reads == 3;
		return third ? Action::kFailWithIoError : Action::kGoOn;
	}, reportFolder / "out");
	if (status == kNoTracing)
		GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
	EXPECT_EQ(status, 1) << "a page that ended in an error is a failure";
	EXPECT_TRUE(ContainsInOrder(reportFolder.Read("out"), {Job(Path(), "Error 5")}));
	// The copy of what was read before the failure goes with it, and
	// nothing else changed.
	ASSERT_GT(readBytes, 0u);
	ASSERT_LT(readBytes, page.size());
	EXPECT_TRUE(folder.Contents() == (std::map<std::string, std::string>{{"page.htm", page},
	    {"page.bak", oldBackup}})) << Listed(folder.Contents());
}

// A read failing where a block ends inside a language tag: the tag is cut
// by the failure, not by the page, so the report is the read's error, with
// no reason line and no offer of the other scan.
TEST_F(Traced, ReadFailingInsideATagIsTheReadsError)
{
	if (!kCanFailCalls)
		GTEST_SKIP() << "skipped: failing a call is built for x86-64 only";
	constexpr std::size_t kFirstRead = 1 << 20;  // the reader's block
	std::string lines;
	while (lines.size() + 200 < kFirstRead)
		lines += std::string(98, 'x') + "\r\n";
	lines += std::string(kFirstRead - 6 - lines.size(), 'y');
	lines += "<span lang=en>a</span>\r\n" + std::string(5000, 'z') + "\r\n";
	folder.Write("page.htm", lines);
	TempFolder reportFolder;
	int reads = 0;
	std::size_t firstRead = 0;
	int status = RunTraced(Path(), Temporary(), [&](const Moment& m) {
		if (m.op == Op::kReadPage && m.after && reads == 1)
			firstRead = static_cast<std::size_t>(m.result);
		bool second = m.op == Op::kReadPage && !m.after && ++reads == 2;
		return second ? Action::kFailWithIoError : Action::kGoOn;
	}, reportFolder / "out");
	if (status == kNoTracing)
		GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
	ASSERT_EQ(firstRead, kFirstRead) << "the first read no longer ends inside the tag";
	EXPECT_EQ(status, 1);
	std::string out = reportFolder.Read("out");
	EXPECT_TRUE(ContainsInOrder(out, {Job(Path(), "Error 5")})) << out;
	EXPECT_EQ(out.find("Error -1"), std::string::npos) << out;
	EXPECT_TRUE(folder.Contents() == (std::map<std::string, std::string>{{"page.htm", lines}}))
	    << Listed(folder.Contents());
}

// Another user swaps a name of the tree for a link while root walks it:
// a subfolder before the walk enters it, a page before the walk opens
// it, the page's own folder between the job's checks and its renames.
// Nothing outside the tree is read or changed; what the walk was in the
// middle of is finished in the folder it had opened.
TEST_F(Traced, NameSwappedForALinkDuringAWalkLeadsNowhereElse)
{
	const std::string theirs = "<p><span lang=en>their page</span></p>\r\n";
	const std::string theirBackup = "their only backup";
	const struct {
		const char* name;
		const char* renamedFrom;  // the page whose first rename or swap makes the swap
		const char* swapped;      // in site/, moved to site/moved, a link put in its place
		const char* target;
		const char* report;       // after the walk's start, {site} its folder
		int status;
		std::map<std::string, std::string> site;
		std::map<std::string, std::string> more = {};  // written in site/ besides the pages
	} cases[] = {
		{"a subfolder before it is entered", "a.htm", "sub", "../victim",
		    "{site}/sub is a link to a folder. Not followed.\n", 0,
		    {{"a.htm", kCleaned}, {"a.bak", kPage}, {"b.htm", kCleaned}, {"b.bak", kPage},
		        {"moved/index.html", kPage}, {"moved/index.bak", "our old backup"}}},
		// A page larger than a block takes its place before the next page of
		// its folder is opened, and after the folder was listed.
		{"a page before it is opened", "first.htm", "sub/index.html", "../../victim/index.html",
		    "FILE : {site}/sub/index.html\nCould not open file.\n", 1,
		    {{"a.htm", kCleaned}, {"a.bak", kPage}, {"b.htm", kCleaned}, {"b.bak", kPage},
		        {"sub/first.htm", cleaned}, {"sub/first.bak", page}, {"moved", kPage},
		        {"sub/index.bak", "our old backup"}},
		    {{"sub/first.htm", page}}},
		{"a page after it is opened, its copy waiting", "a.htm", "b.htm", "../victim/index.html",
		    "FILE : {site}/b.htm\n1 tags have been removed.\n{site}/b.htm was changed by another"
		    " program while it was cleaned. It is left as it is now; the cleaned copy of what it"
		    " held before is {site}/b.tmp\n", 1,
		    {{"a.htm", kCleaned}, {"a.bak", kPage}, {"moved", kPage}, {"b.tmp", kCleaned},
		        {"sub/index.html", kCleaned}, {"sub/index.bak", kPage}}},
		{"the page's folder before its renames", "index.html", "sub", "../victim",
		    "FILE : {site}/sub/index.html\n1 tags have been removed.\n{site}/sub/index.bak was replaced"
		    " with the previous content of this page; what it held before is gone.\n\n\n", 0,
		    {{"a.htm", kCleaned}, {"a.bak", kPage}, {"b.htm", kCleaned}, {"b.bak", kPage},
		        {"moved/index.html", kCleaned}, {"moved/index.bak", kPage}}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		fs::remove_all(folder.Path() / "site");
		fs::remove_all(folder.Path() / "victim");
		folder.Write("site/a.htm", kPage);
		folder.Write("site/b.htm", kPage);
		folder.Write("site/sub/index.html", kPage);
		folder.Write("site/sub/index.bak", "our old backup");
		folder.Write("victim/index.html", theirs);
		folder.Write("victim/index.bak", theirBackup);
		for (const auto& [name, bytes] : c.more)
			folder.Write("site/" + name, bytes);
		const std::string site = folder / "site";
		bool swapped = false;
		TempFolder reportFolder;
		int status = RunTraced(site, folder / "site/sub/index.tmp", [&](const Moment& m) {
			bool step = m.op == Op::kRename || m.op == Op::kExchange;
			if (swapped || !step || m.after || (m.from != c.renamedFrom && m.to != c.renamedFrom))
				return Action::kGoOn;
			swapped = true;
			fs::rename(folder.Path() / "site" / c.swapped, folder.Path() / "site/moved");
			fs::create_symlink(c.target, folder.Path() / "site" / c.swapped);
			return Action::kGoOn;
		}, reportFolder / "out");
		if (status == kNoTracing)
			GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
		ASSERT_TRUE(swapped);
		EXPECT_EQ(status, c.status);
		std::string report = c.report;
		for (std::size_t at; (at = report.find("{site}")) != std::string::npos;)
			report.replace(at, 6, site);
		std::string out = reportFolder.Read("out");
		EXPECT_NE(out.find(report), std::string::npos) << out;
		EXPECT_EQ(folder.Read("victim/index.html"), theirs);
		EXPECT_EQ(folder.Read("victim/index.bak"), theirBackup);
		std::map<std::string, std::string> files;
		for (const auto& entry : fs::recursive_directory_iterator(folder.Path() / "site")) {
			if (entry.is_regular_file() && !entry.is_symlink())
				files[entry.path().lexically_relative(folder.Path() / "site").generic_string()] =
				    ReadWholeFile(entry.path());
		}
		EXPECT_TRUE(files == c.site) << Listed(files);
	}
}

// Ended by a signal after the page's folder was swapped for a link to
// another user's folder: the partial copy the run made goes, and the
// other user's file of the same name stays.
TEST_F(Traced, SignalAfterAFolderSwapDeletesOnlyTheRunsOwnCopy)
{
	folder.Write("site/sub/index.html", page);
	folder.Write("victim/index.tmp", "their own file");
	bool swapped = false;
	int status = RunTraced(folder / "site", folder / "site/sub/index.tmp", [&](const Moment& m) {
		if (swapped || m.op != Op::kWriteTemporary || m.after)
			return Action::kGoOn;
		swapped = true;
		fs::rename(folder.Path() / "site/sub", folder.Path() / "site/moved");
		fs::create_directory_symlink("../victim", folder.Path() / "site/sub");
		return Action::kTerminate;
	});
	if (status == kNoTracing)
		GTEST_SKIP() << "skipped: this system lets no test trace a program (ptrace)";
	ASSERT_TRUE(swapped);
	EXPECT_EQ(status, 128 + SIGTERM);
	EXPECT_EQ(folder.Read("victim/index.tmp"), "their own file");
	EXPECT_FALSE(folder.Has("site/moved/index.tmp"));
	EXPECT_EQ(folder.Read("site/moved/index.html"), page);
}

}  // namespace

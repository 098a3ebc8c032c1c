#include "tests/support/program_run.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
	std::vector<char*> pointers;
	for (std::string& text : texts)
		pointers.push_back(text.data());
	pointers.push_back(nullptr);
	return pointers;
}

// In the child, between fork and exec: only calls safe there.
[[noreturn]] void StartChild(const RunSetup& setup, int in, int out, int err,
    char** argv, char** envp)
{
	if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
		_exit(120);
	// Only the three standard streams, so that a descriptor the program
	// leaves open shows (valgrind --track-fds) and none of ours is reused.
	close_range(3, ~0u, 0);
	if (!setup.folder.empty() && chdir(setup.folder.c_str()) != 0)
		_exit(121);
	if (setup.fileSizeLimit >= 0) {
		// Ignored, the signal would kill the program; so writes just fail.
		signal(SIGXFSZ, SIG_IGN);
		rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit), static_cast<rlim_t>(setup.fileSizeLimit)};
		if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
			_exit(124);
	}
	if (setup.unprivileged && getuid() == 0 &&
	    (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
		_exit(122);
	execve(argv[0], argv, envp);
	_exit(123);
}

// Feeds the keys and collects both outputs without either pipe filling.
void Exchange(int in, int out, int err, const std::string& keys, ProgramRun* run)
{
	std::size_t fed = 0;
	if (keys.empty())
		close(in), in = -1;
	while (out >= 0 || err >= 0) {
		pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {in, POLLOUT, 0}};
		if (poll(fds, 3, -1) < 0) {
			if (errno == EINTR)
				continue;
			break;
		}
		for (int k = 0; k < 2; ++k) {
			if (fds[k].revents == 0)
				continue;
			char buffer[65536];
			ssize_t got = read(fds[k].fd, buffer, sizeof buffer);
			if (got > 0) {
				(k == 0 ? run->out : run->err).append(buffer, static_cast<std::size_t>(got));
			} else {
				close(fds[k].fd);
				(k == 0 ? out : err) = -1;
			}
		}
		if (in >= 0 && fds[2].revents != 0) {
			ssize_t put = write(in, keys.data() + fed, keys.size() - fed);
			fed += put > 0 ? static_cast<std::size_t>(put) : keys.size();
			if (fed >= keys.size())
				close(in), in = -1;
		}
	}
	if (in >= 0)
		close(in);
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& args, const RunSetup& setup)
{
	std::vector<std::string> command = setup.wrapper;
	command.push_back(setup.program.empty() ? QUELLMARK_PROGRAM : setup.program);
	command.insert(command.end(), args.begin(), args.end());
	std::vector<std::string> environment;
	for (char** e = environ; *e != nullptr; ++e)
		environment.emplace_back(*e);
	environment.insert(environment.end(), setup.environment.begin(), setup.environment.end());
	std::vector<char*> argv = Pointers(command);
	std::vector<char*> envp = Pointers(environment);

	ProgramRun run{-1, {}, {}};
	int in[2], out[2], err[2];
	if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
		run.err = std::strerror(errno);
		return run;
	}
	// A program that quits before reading every key must not kill the test.
	signal(SIGPIPE, SIG_IGN);
	pid_t pid = fork();
	if (pid == 0)
		StartChild(setup, in[0], out[1], err[1], argv.data(), envp.data());
	close(in[0]);
	close(out[1]);
	close(err[1]);
	if (pid < 0) {
		close(in[1]), close(out[0]), close(err[0]);
		run.err = std::strerror(errno);
		return run;
	}
	Exchange(in[1], out[0], err[0], setup.keys, &run);
	int status = 0;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	return run;
}

void ExpectCleanExit(const ProgramRun& run)
{
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(run.err, "");
}

testing::AssertionResult ContainsInOrder(const std::string& out, const std::vector<std::string>& texts)
{
	std::size_t at = 0;
	for (const std::string& text : texts) {
		std::size_t found = out.find(text, at);
		if (found == std::string::npos)
			return testing::AssertionFailure() << "missing (in this order):\n[" << text
			                                   << "]\nin output:\n[" << out << "]";
		at = found + text.size();
	}
	return testing::AssertionSuccess();
}

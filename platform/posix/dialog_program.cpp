// Runs a dialog program without a shell and collects its answer.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console.h"

extern char** environ;

bool FindProgram(const char* name, char* buffer, std::size_t size)
{
	const char* path = std::getenv("PATH");
	if (path == nullptr)
		return false;
	while (*path != '\0') {
		std::size_t length = std::strcspn(path, ":");
		// An empty entry is the current folder; a dialog is never taken from there.
		if (length > 0 && path[0] == '/') {
			int written = std::snprintf(buffer, size, "%.*s/%s", static_cast<int>(length), path, name);
			if (written > 0 && static_cast<std::size_t>(written) < size && access(buffer, X_OK) == 0)
				return true;
		}
		path += length;
		if (*path == ':')
			++path;
	}
	return false;
}

namespace {

// Reads the program's output to its end; false when it does not fit.
bool CollectOutput(int fd, char* answer, std::size_t size)
{
	std::size_t length = 0;
	bool fits = true;
	for (;;) {
		char discard[4096];
		bool room = length < size - 1;
		ssize_t got = room ? read(fd, answer + length, size - 1 - length)
		                   : read(fd, discard, sizeof discard);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			break;
		if (room)
			length += static_cast<std::size_t>(got);
		else
			fits = false;
	}
	answer[length] = '\0';
	return fits;
}

// How the program ended, once it has.
ProgramEnding AwaitExit(pid_t child)
{
	int status = 0;
	while (waitpid(child, &status, 0) < 0) {
		if (errno != EINTR)
			return ProgramEnding{kProgramNotAwaited, errno, false};
	}
	if (WIFEXITED(status))
		return ProgramEnding{kProgramExited, WEXITSTATUS(status), false};
	return ProgramEnding{kProgramSignalled, WTERMSIG(status), false};
}

}  // namespace

ProgramEnding RunProgramForAnswer(const char* program, char* const argv[], char* answer,
    std::size_t size)
{
	int output[2];
	if (size == 0 || pipe(output) != 0)
		return ProgramEnding{kProgramNotStarted, errno, false};
	// Only the dialog's own output (the copy on its descriptor 1) may hold
	// the pipe open: a helper it leaves running must not delay the end.
	fcntl(output[0], F_SETFD, FD_CLOEXEC);
	fcntl(output[1], F_SETFD, FD_CLOEXEC);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
	// Toolkit warnings are no business of the user's console.
	posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
	pid_t child;
	int error = posix_spawn(&child, program, &actions, nullptr, argv, environ);
	posix_spawn_file_actions_destroy(&actions);
	close(output[1]);
	if (error != 0) {
		close(output[0]);
		return ProgramEnding{kProgramNotStarted, error, false};
	}
	bool fits = CollectOutput(output[0], answer, size);
	close(output[0]);
	ProgramEnding ending = AwaitExit(child);
	ending.answerTooLong = !fits;
	return ending;
}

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

// The exit status, or -1 with why said.
int AwaitExit(pid_t child, const char* name, char* why, std::size_t whySize)
{
	int status = 0;
	while (waitpid(child, &status, 0) < 0) {
		if (errno != EINTR) {
			std::snprintf(why, whySize, "%s could not be waited for (%s)", name, std::strerror(errno));
			return -1;
		}
	}
	if (WIFEXITED(status))
		return WEXITSTATUS(status);
	std::snprintf(why, whySize, "%s ended by signal %d", name, WTERMSIG(status));
	return -1;
}

}  // namespace

int RunDialogProgram(const char* program, char* const argv[], char* answer, std::size_t size,
    char* why, std::size_t whySize)
{
	int output[2];
	if (size == 0 || pipe(output) != 0) {
		std::snprintf(why, whySize, "%s could not be started (%s)", argv[0], std::strerror(errno));
		return -1;
	}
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
		std::snprintf(why, whySize, "%s could not be started (%s)", argv[0], std::strerror(error));
		return -1;
	}
	bool fits = CollectOutput(output[0], answer, size);
	close(output[0]);
	int status = AwaitExit(child, argv[0], why, whySize);
	if (status >= 0 && !fits) {
		std::snprintf(why, whySize, "the names chosen do not fit in %zu bytes", size - 1);
		return kAnswerTooLong;
	}
	return status;
}

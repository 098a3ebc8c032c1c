// Whether the graphical session that the environment names is there: a
// chooser started on a display that is gone ends as if cancelled, so the
// display is reached first.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/console.h"

namespace {

constexpr int kConnectMilliseconds = 2000;
constexpr int kFirstX11Port = 6000;

bool IsSet(const char* value)
{
	return value != nullptr && value[0] != '\0';
}

// A socket at path; abstract (Linux's own namespace) when the first byte
// of name is a zero.
bool ConnectLocal(const char* name, std::size_t length)
{
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	if (length == 0 || length >= sizeof address.sun_path)
		return false;
	std::memcpy(address.sun_path, name, length);
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return false;
	socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length +
	    (name[0] == '\0' ? 0 : 1));
	bool reached = connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0;
	close(fd);
	return reached;
}

bool ConnectPath(const char* path)
{
	return ConnectLocal(path, std::strlen(path));
}

// A connection to host:port that is made within the time allowed.
bool ConnectNetwork(const char* host, int port)
{
	char service[16];
	std::snprintf(service, sizeof service, "%d", port);
	addrinfo hints = {};
	hints.ai_socktype = SOCK_STREAM;
	addrinfo* found = nullptr;
	if (getaddrinfo(host, service, &hints, &found) != 0)
		return false;
	bool reached = false;
	for (addrinfo* at = found; at != nullptr && !reached; at = at->ai_next) {
		int fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
		if (fd < 0)
			continue;
		if (connect(fd, at->ai_addr, at->ai_addrlen) == 0) {
			reached = true;
		} else if (errno == EINPROGRESS) {
			pollfd ready = {fd, POLLOUT, 0};
			int error = 0;
			socklen_t size = sizeof error;
			reached = poll(&ready, 1, kConnectMilliseconds) == 1 &&
			    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
		}
		close(fd);
	}
	freeaddrinfo(found);
	return reached;
}

// "host:number.screen", ":number" or "unix:number": the server's socket
// in /tmp/.X11-unix (or the same name in the abstract namespace), or its
// port on the host.
bool ReachX11(const char* display)
{
	// A launchd socket (macOS) is named by its path.
	if (display[0] == '/')
		return ConnectPath(display);
	const char* colon = std::strrchr(display, ':');
	if (colon == nullptr)
		return false;
	char* end = nullptr;
	long number = std::strtol(colon + 1, &end, 10);
	if (end == colon + 1 || number < 0 || number > 60000)
		return false;
	std::size_t hostLength = static_cast<std::size_t>(colon - display);
	if (hostLength == 0 || (hostLength == 4 && std::strncmp(display, "unix", 4) == 0)) {
		char socketPath[64];
		int length = std::snprintf(socketPath + 1, sizeof socketPath - 1, "/tmp/.X11-unix/X%ld", number);
		socketPath[0] = '\0';
		return ConnectLocal(socketPath, static_cast<std::size_t>(length) + 1) ||
		    ConnectPath(socketPath + 1);
	}
	char host[256];
	if (hostLength >= sizeof host)
		return false;
	std::memcpy(host, display, hostLength);
	host[hostLength] = '\0';
	return ConnectNetwork(host, kFirstX11Port + static_cast<int>(number));
}

// A name of the compositor's socket, below XDG_RUNTIME_DIR unless a path.
bool ReachWayland(const char* display)
{
	if (display[0] == '/')
		return ConnectPath(display);
	const char* folder = std::getenv("XDG_RUNTIME_DIR");
	if (!IsSet(folder))
		return false;
	char path[sizeof(sockaddr_un::sun_path)];
	int length = std::snprintf(path, sizeof path, "%s/%s", folder, display);
	return length > 0 && static_cast<std::size_t>(length) < sizeof path && ConnectPath(path);
}

}  // namespace

const char* NamedDisplay(bool* wayland)
{
	const char* x11 = std::getenv("DISPLAY");
	const char* compositor = std::getenv("WAYLAND_DISPLAY");
	*wayland = !IsSet(x11) && IsSet(compositor);
	if (IsSet(x11))
		return x11;
	return *wayland ? compositor : nullptr;
}

bool HaveGraphicalSession()
{
	bool wayland = false;
	return NamedDisplay(&wayland) != nullptr;
}

bool ReachGraphicalSession()
{
	const char* x11 = std::getenv("DISPLAY");
	const char* wayland = std::getenv("WAYLAND_DISPLAY");
	return (IsSet(x11) && ReachX11(x11)) || (IsSet(wayland) && ReachWayland(wayland));
}

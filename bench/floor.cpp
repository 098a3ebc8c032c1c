// The least a cleaning program must do per page, as a yardstick: open the
// page, read it, create the temporary file, write the bytes unchanged,
// close both, rename the page to the backup and the copy to the page:
// eight system calls, no scan. Pages up to the buffer's size only.
//   floor PAGE...
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

char gBuffer[1 << 20];

std::string Sibling(const char* path, const char* extension)
{
	std::string name = path;
	std::size_t dot = name.rfind('.');
	if (dot != std::string::npos)
		name.resize(dot);
	return name + extension;
}

bool CopyAside(const char* path)
{
	std::string temporary = Sibling(path, ".tmp");
	std::string backup = Sibling(path, ".bak");
	int in = open(path, O_RDONLY);
	if (in < 0)
		return false;
	ssize_t got = read(in, gBuffer, sizeof gBuffer);
	int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
	bool ok = got >= 0 && static_cast<std::size_t>(got) < sizeof gBuffer && out >= 0 &&
	    write(out, gBuffer, static_cast<std::size_t>(got)) == got;
	ok = close(out) == 0 && ok;
	ok = close(in) == 0 && ok;
	return ok && rename(path, backup.c_str()) == 0 && rename(temporary.c_str(), path) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
	for (int i = 1; i < argc; ++i) {
		if (!CopyAside(argv[i])) {
			perror(argv[i]);
			return 1;
		}
	}
	return 0;
}

// Loaded into the program under test (LD_PRELOAD): from the first sync of
// a file on, the allocations that FAIL_ALLOCATION names fail as memory
// running out makes them fail: "N" the N-th one only, "N+" the N-th and
// every one after it. The copies of a group are synced before they take
// their pages' places, so this fails an allocation while a group is
// settled. glibc's own allocator does the rest.
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include <sys/syscall.h>
#include <unistd.h>

extern "C" void* __libc_malloc(std::size_t size);

namespace {

long gCounted = -1;  // allocations since the first sync; -1 before it
long gFailing = 0;
bool gOnward = false;

void StartCounting()
{
	const char* text = std::getenv("FAIL_ALLOCATION");
	if (text == nullptr)
		return;
	char* end = nullptr;
	gFailing = std::strtol(text, &end, 10);
	gOnward = *end == '+';
	gCounted = 0;
}

}  // namespace

extern "C" int fdatasync(int fd)
{
	if (gCounted < 0)
		StartCounting();
	return static_cast<int>(syscall(SYS_fdatasync, fd));
}

extern "C" void* malloc(std::size_t size)
{
	if (gCounted >= 0) {
		++gCounted;
		if (gCounted == gFailing || (gOnward && gCounted > gFailing)) {
			errno = ENOMEM;
			return nullptr;
		}
	}
	return __libc_malloc(size);
}

// A name's link, kind, owner, bits and access list, for judging whether a
// backup may stand for a page's original. The access list is the
// system's own attribute, read as bytes: no library beyond the C library.
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include "platform/files.h"
#include "platform/posix/folder_of_names.h"

namespace {

// The list of the file at at, a link at the name followed or not. On
// systems whose attribute calls differ, no list is seen.
int ReadAccessList(const NameInFolder& at, bool followLink, FileStanding* standing)
{
	standing->accessListSize = 0;
#if defined(__linux__)
	if (at.folder != AT_FDCWD) {
		// Only a file opened in its folder keeps to the folder a walk holds.
		int fd = openat(at.folder, at.name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
		if (fd < 0)
			return errno == ELOOP ? 0 : errno;
		ssize_t size = fgetxattr(fd, "system.posix_acl_access", standing->accessList, kAccessListBytes);
		int error = errno;
		close(fd);
		errno = error;
		if (size >= 0) {
			standing->accessListSize = static_cast<int>(size);
			return 0;
		}
	} else {
		ssize_t size = followLink
		    ? getxattr(at.name, "system.posix_acl_access", standing->accessList, kAccessListBytes)
		    : lgetxattr(at.name, "system.posix_acl_access", standing->accessList, kAccessListBytes);
		if (size >= 0) {
			standing->accessListSize = static_cast<int>(size);
			return 0;
		}
	}
	if (errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP)
		standing->accessListSize = kAccessListUnknown;
#else
	(void)at;
	(void)followLink;
#endif
	return 0;
}

}  // namespace

int InspectStanding(const char* path, bool followLink, FileStanding* standing)
{
	NameInFolder at = LocateName(path);
	struct stat info;
	if (fstatat(at.folder, at.name, &info, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
		return errno == ENOENT ? kNoSuchFile : errno;
	standing->link = S_ISLNK(info.st_mode);
	standing->regular = S_ISREG(info.st_mode);
	standing->owner = static_cast<std::uint32_t>(info.st_uid);
	standing->mode = static_cast<std::uint32_t>(info.st_mode & 07777);
	standing->accessListSize = 0;
	if (!standing->regular)
		return 0;
	return ReadAccessList(at, followLink, standing);
}

std::uint32_t RunningUser()
{
	return static_cast<std::uint32_t>(geteuid());
}

// What a page carries besides its bytes, given to its cleaned copy: the
// permission bits, the owner and group where the system allows, the access
// list and the extended attributes. The system keeps an access list as an
// attribute of its own, so the attribute calls carry both and no library
// beyond the C library is needed.
#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include "platform/files.h"

namespace {

// The bits CreateTemporaryFile gives a new file, before the umask.
constexpr mode_t kCreationMode = 0600;

mode_t ProcessUmask()
{
	static const mode_t mask = [] {
		mode_t m = umask(0);
		umask(m);
		return m;
	}();
	return mask;
}

int ToFd(FileHandle file)
{
	return static_cast<int>(file);
}

// current: the copy's bits as they are, which a copy made anew has from
// its creation, and one given traits before has from them.
int SetMode(int fd, mode_t mode, mode_t current, int* error)
{
	if (mode == current)
		return 0;
	if (fchmod(fd, mode) == 0)
		return 0;
	*error = errno;
	return kTraitPermissions;
}

// Only root may give a file away; a member of the page's group may still
// give it that group. Owner and group are set one at a time, so that each
// one lost is named as it is. Where the group cannot be kept the copy is
// in another group, which must not get the page's group's rights: its
// bits go.
int KeepOwner(const OpenedPage& page, int fd, mode_t* mode, mode_t* current, int* error)
{
	struct stat copy;
	*current = kCreationMode & ~ProcessUmask();
	if (fstat(fd, &copy) != 0) {
		*error = errno;
		*mode &= ~static_cast<mode_t>(070);
		return kTraitOwner | kTraitGroup;
	}
	*current = copy.st_mode & 07777;
	int lost = 0;
	if (copy.st_uid != page.owner && fchown(fd, page.owner, static_cast<gid_t>(-1)) != 0) {
		*error = errno;
		lost = kTraitOwner;
	}
	if (copy.st_gid != page.group && fchown(fd, static_cast<uid_t>(-1), page.group) != 0) {
		if (lost == 0)
			*error = errno;
		*mode &= ~static_cast<mode_t>(070);
		lost |= kTraitGroup;
	}
	return lost;
}

#if defined(__linux__)

// The attribute in which the system keeps a file's access list.
constexpr char kAccessList[] = "system.posix_acl_access";

// True when an attribute call's failure says only that the file system
// keeps no attributes, so the file has none.
bool KeepsNoAttributes(int error)
{
	return error == ENOTSUP || error == EOPNOTSUPP;
}

// A folder's default access list is given to every file made in it, the
// copy included, and the page's bits would then open it to the users the
// list names: the copy keeps no list but the page's. Once a list is gone
// the bits are set whatever they are, as the list chose them, not the
// umask. Where it cannot go, the group bits (the list's mask) go instead.
int SetModeWithoutList(int fd, mode_t mode, mode_t current, int* error)
{
	if (fgetxattr(fd, kAccessList, nullptr, 0) < 0 && (errno == ENODATA || KeepsNoAttributes(errno)))
		return SetMode(fd, mode, current, error);
	if (fremovexattr(fd, kAccessList) == 0) {
		if (fchmod(fd, mode) == 0)
			return 0;
		*error = errno;
		return kTraitPermissions;
	}
	if (*error == 0)
		*error = errno;
	return kTraitAccessList | SetMode(fd, mode & ~static_cast<mode_t>(070), current, error);
}

// Copies one attribute as it stands; false, with errno set, when it cannot.
bool CopyAttribute(int from, int to, const char* name, std::vector<char>* value)
{
	ssize_t size = fgetxattr(from, name, nullptr, 0);
	if (size < 0)
		return false;
	value->resize(static_cast<std::size_t>(size) + 1);
	size = fgetxattr(from, name, value->data(), value->size());
	if (size < 0)
		return false;
	return fsetxattr(to, name, value->data(), static_cast<std::size_t>(size), 0) == 0;
}

// The names of the page's attributes, each ending in a zero byte. False,
// with errno set, when they cannot be listed.
bool ListAttributes(int fd, std::vector<char>* names)
{
	for (int attempt = 0; attempt < 3; ++attempt) {
		ssize_t size = flistxattr(fd, nullptr, 0);
		if (size < 0)
			return false;
		names->resize(static_cast<std::size_t>(size));
		size = flistxattr(fd, names->data(), names->size());
		if (size >= 0) {
			names->resize(static_cast<std::size_t>(size));
			return true;
		}
		// ERANGE: the list grew in between, so ask again.
		if (errno != ERANGE)
			return false;
	}
	return false;
}

// The user's own attributes go with the page. Those of other namespaces
// belong to the system (a security label, a trusted mark) and are given to
// a new file by the system itself.
int KeepAttributes(int from, int to, const std::vector<char>& names, bool* hasAccessList,
    bool* hasCapabilities, int* error)
{
	std::vector<char> value;
	int lost = 0;
	for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
		const char* name = names.data() + at;
		if (std::strcmp(name, kAccessList) == 0) {
			*hasAccessList = true;
			continue;
		}
		if (std::strcmp(name, "security.capability") == 0) {
			*hasCapabilities = true;
			continue;
		}
		if (std::strncmp(name, "user.", 5) != 0 || CopyAttribute(from, to, name, &value))
			continue;
		if ((lost & kTraitAttributes) == 0)
			*error = errno;
		lost |= kTraitAttributes;
	}
	return lost;
}

// With an access list the group bits are the list's mask, which may give
// the owning group more than its own entry: the list is copied whole (the
// system sets the bits from it), and where it cannot be, the group bits go
// rather than widen.
int KeepAccessList(int from, int to, bool groupKept, mode_t mode, mode_t current, int* error)
{
	std::vector<char> value;
	if (groupKept && CopyAttribute(from, to, kAccessList, &value))
		return 0;
	if (groupKept)
		*error = errno;
	return kTraitAccessList | SetModeWithoutList(to, mode & ~static_cast<mode_t>(070), current, error);
}

#endif

}  // namespace

namespace {

int KeepTraits(const OpenedPage& page, int from, int to, bool* hasCapabilities, int* error)
{
	mode_t mode = page.mode & 0777;
	mode_t current = 0;
	int lost = KeepOwner(page, to, &mode, &current, error);
#if !defined(__linux__)
	// Elsewhere the attribute calls differ; the bits and owner go along.
	(void)from;
	(void)hasCapabilities;
	return lost | SetMode(to, mode, current, error);
#else
	// Most pages carry neither a list nor attributes: one call tells.
	ssize_t listed = flistxattr(from, nullptr, 0);
	if (listed == 0 || (listed < 0 && KeepsNoAttributes(errno)))
		return lost | SetModeWithoutList(to, mode, current, error);
	std::vector<char> names;
	if (listed < 0 || !ListAttributes(from, &names)) {
		if (lost == 0)
			*error = errno;
		// What the page's list gave the group and the others is not known:
		// the copy is the owner's alone.
		return lost | kTraitAttributes | kTraitAccessList |
		    SetModeWithoutList(to, mode & ~static_cast<mode_t>(077), current, error);
	}
	bool hasAccessList = false;
	int attributeError = 0;
	int attributesLost = KeepAttributes(from, to, names, &hasAccessList, hasCapabilities, &attributeError);
	if (attributesLost != 0 && lost == 0)
		*error = attributeError;
	lost |= attributesLost;
	if (!hasAccessList)
		return lost | SetModeWithoutList(to, mode, current, error);
	return lost | KeepAccessList(from, to, (lost & kTraitGroup) == 0, mode, current, error);
#endif
}

}  // namespace

// The set-ID bits and file capabilities are never given (see PageTrait):
// each is named as a trait not kept.
int CopyPageTraits(const OpenedPage& page, FileHandle copy, int* error)
{
	bool hasCapabilities = false;
	int lost = KeepTraits(page, ToFd(page.file), ToFd(copy), &hasCapabilities, error);
	if ((page.mode & 06000) != 0)
		lost |= kTraitSetIdBits;
	if (hasCapabilities)
		lost |= kTraitCapabilities;
	return lost;
}

// What a page carries besides its bytes, given to its cleaned copy: the
// permission bits, the owner and group where the system allows, the access
// list and the extended attributes.
#include <cerrno>

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/platform.h"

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

int SetMode(int fd, mode_t mode, int* error)
{
	if (mode == (kCreationMode & ~ProcessUmask()))
		return 0;
	if (fchmod(fd, mode) == 0)
		return 0;
	*error = errno;
	return kTraitPermissions;
}

// Only root may give a file away; a member of the page's group may still
// give it that group. Where neither can be done the copy is in another
// group, which must not get the page's group's rights: its bits go.
int KeepOwner(const OpenedPage& page, int fd, mode_t* mode, int* error)
{
	static const uid_t user = geteuid();
	static const gid_t group = getegid();
	if (page.owner == user && page.group == group)
		return 0;
	if (fchown(fd, page.owner, page.group) == 0)
		return 0;
	*error = errno;
	if (fchown(fd, static_cast<uid_t>(-1), page.group) == 0)
		return kTraitOwner;
	*mode &= ~static_cast<mode_t>(070);
	return kTraitOwner | kTraitGroup;
}

// With an access list the group bits are the list's mask, which may give
// the owning group more than its own entry: the list is copied whole, and
// where it cannot be, the group bits go rather than widen.
int KeepAccessList(int from, int to, bool groupKept, mode_t mode, int* error)
{
	acl_t acl = acl_get_fd(from);
	if (acl == nullptr || acl_equiv_mode(acl, nullptr) == 0) {
		if (acl != nullptr)
			acl_free(acl);
		return SetMode(to, mode, error);
	}
	int lost = 0;
	if (!groupKept || acl_set_fd(to, acl) != 0) {
		if (groupKept)
			*error = errno;
		lost = kTraitAccessList | SetMode(to, mode & ~static_cast<mode_t>(070), error);
	}
	acl_free(acl);
	return lost;
}

}  // namespace

int CopyPageTraits(const OpenedPage& page, FileHandle copy, int* error)
{
	int to = ToFd(copy);
	int from = ToFd(page.file);
	mode_t mode = page.mode & 0777;
	int lost = KeepOwner(page, to, &mode, error);
	// Most pages carry neither a list nor attributes: one call tells.
	if (flistxattr(from, nullptr, 0) <= 0)
		return lost | SetMode(to, mode, error);
	if (attr_copy_fd("", from, "", to, nullptr, nullptr) != 0) {
		if (lost == 0)
			*error = errno;
		lost |= kTraitAttributes;
	}
	return lost | KeepAccessList(from, to, (lost & kTraitGroup) == 0, mode, error);
}

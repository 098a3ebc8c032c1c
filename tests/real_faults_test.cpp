// Faults that only a real file system shows: a disk that fills up, a file
// system out of inodes or mounted read-only (small tmpfs mounts, as root),
// and permissions that refuse a read or a write (run as user nobody when
// the tests run as root, whom permissions do not stop).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#if defined(QUELLMARK_HAVE_LIBACL)
#include <acl/libacl.h>
#include <sys/acl.h>
#endif
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/program_run.h"
#include "tests/support/expected_texts.h"
#include "tests/support/pages.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// A tmpfs of its own, mounted for one test and unmounted after it.
class SmallFileSystem : public testing::Test {
protected:
	TempFolder folder;
	std::string skipped;

	void Mount(const std::string& options)
	{
		if (geteuid() != 0) {
			skipped = "skipped: mounting a small file system needs root";
			return;
		}
		if (mount("quellmark-test", folder.Path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
			int error = errno;
			if (error == EPERM)
				skipped = "skipped: no right to mount here (" + std::string(std::strerror(error)) + ")";
			else
				ADD_FAILURE() << "mount tmpfs " << options << ": " << std::strerror(error);
			return;
		}
		mounted_ = true;
	}

	void MakeReadOnly()
	{
		ASSERT_EQ(mount("quellmark-test", folder.Path().c_str(), "tmpfs",
		    MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
	}

	PipeRun Run(const std::vector<std::string>& args)
	{
		Launch launch;
		launch.arguments = args;
		launch.folder = folder.Path().string();
		PipeRun run = RunWithInput(launch, "yx");
		ExpectCleanExit(run);
		return run;
	}

	~SmallFileSystem() override
	{
		if (mounted_ && umount2(folder.Path().c_str(), MNT_DETACH) != 0)
			ADD_FAILURE() << "umount: " << std::strerror(errno);
	}

private:
	bool mounted_ = false;
};

TEST_F(SmallFileSystem, DiskFullDuringTheCopy)
{
	Mount("size=256k,mode=0755");
	if (!skipped.empty())
		GTEST_SKIP() << skipped;
	const std::string page = LargePage(150 * 1024);
	const std::string cleaned = CleanedBytes(page);
	ASSERT_GT(cleaned.size(), 256u * 1024 - page.size());
	folder.Write("page.htm", page);
	folder.Write("page.bak", "an older backup");
	PipeRun run = Run({"page.htm"});
	EXPECT_TRUE(ContainsInOrder(run.output, {Job("page.htm", "Error 28")}));
	// The partial copy would keep the disk full: it goes, the rest stays.
	EXPECT_EQ(folder.Contents(), (Files{{"page.htm", page}, {"page.bak", "an older backup"}}));
}

TEST_F(SmallFileSystem, NoInodeLeftForTheTemporaryFile)
{
	Mount("size=1m,nr_inodes=16,mode=0755");
	if (!skipped.empty())
		GTEST_SKIP() << skipped;
	const std::string page = "<span lang=x>a</span>\r\n";
	folder.Write("page.htm", page);
	Files before;
	for (int n = 0;; ++n) {
		std::string name = "fill" + std::to_string(n);
		int fd = open((folder / name).c_str(), O_CREAT | O_WRONLY, 0644);
		if (fd < 0) {
			ASSERT_EQ(errno, ENOSPC);
			break;
		}
		close(fd);
		before[name] = "";
	}
	before["page.htm"] = page;
	PipeRun run = Run({"page.htm"});
	EXPECT_TRUE(ContainsInOrder(run.output,
	    {Job("page.htm", "Could not open file.\nNo space left on device.")}));
	EXPECT_EQ(folder.Contents(), before);
}

TEST_F(SmallFileSystem, ReadOnlyFileSystem)
{
	Mount("size=1m,mode=0755");
	if (!skipped.empty())
		GTEST_SKIP() << skipped;
	const std::string page = "<span lang=x>a</span>\r\n";
	folder.Write("page.htm", page);
	folder.Write("page.bak", "an older backup");
	MakeReadOnly();
	PipeRun run = Run({"page.htm"});
	EXPECT_TRUE(ContainsInOrder(run.output,
	    {Job("page.htm", "Could not open file.\nRead-only file system.")}));
	EXPECT_EQ(folder.Contents(), (Files{{"page.htm", page}, {"page.bak", "an older backup"}}));
}

#if defined(QUELLMARK_HAVE_LIBACL)

// The access list as text, "" when the file has none beyond its bits.
std::string AccessList(const std::string& path)
{
	acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
	if (acl == nullptr)
		return "";
	char* text = acl_to_any_text(acl, nullptr, ',', 0);
	std::string listed = text != nullptr ? text : "";
	acl_free(text);
	acl_free(acl);
	return listed;
}

std::string Attribute(const std::string& path, const char* name)
{
	char value[256];
	ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
	return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

// A page of another user and group, with an access list that gives a
// second user write access (so the list's mask, which stands in the group
// bits, is rw- while the group itself may only read) and an extended
// attribute. Cleaned by root, the copy must carry all of it: the owner and
// group, the list (and so the group's own r--) and the attribute.
TEST_F(SmallFileSystem, OwnerGroupAccessListAndAttributesAreKept)
{
	Mount("size=1m,mode=0755");
	if (!skipped.empty())
		GTEST_SKIP() << skipped;
	const std::string page = "<span lang=x>a</span>\r\n";
	folder.Write("page.htm", page);
	const std::string path = folder / "page.htm";
	ASSERT_EQ(chown(path.c_str(), kNobody, 4321), 0) << std::strerror(errno);
	const std::string list = "user::rw-,user:1234:rw-,group::r--,mask::rw-,other::---";
	acl_t acl = acl_from_text(list.c_str());
	ASSERT_NE(acl, nullptr);
	int set = acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl);
	int error = errno;
	acl_free(acl);
	if (set != 0 && (error == ENOTSUP || error == EOPNOTSUPP))
		GTEST_SKIP() << "skipped: this kernel's tmpfs keeps no access lists";
	ASSERT_EQ(set, 0) << std::strerror(error);
	bool attributes = setxattr(path.c_str(), "user.origin", "editor", 6, 0) == 0;
	if (!attributes) {
		ASSERT_TRUE(errno == ENOTSUP || errno == EOPNOTSUPP) << std::strerror(errno);
	}
	struct stat before;
	ASSERT_EQ(stat(path.c_str(), &before), 0);
	const std::string listBefore = AccessList(path);
	ASSERT_NE(listBefore.find("user:1234:rw-"), std::string::npos) << listBefore;

	PipeRun run = Run({"page.htm"});
	EXPECT_TRUE(ContainsInOrder(run.output, {Job("page.htm", "1 tags have been removed.")}));
	EXPECT_EQ(folder.Contents(), (Files{{"page.htm", "a\r\n"}, {"page.bak", page}}));
	for (const char* name : {"page.htm", "page.bak"}) {
		SCOPED_TRACE(name);
		struct stat after;
		ASSERT_EQ(stat((folder / name).c_str(), &after), 0);
		EXPECT_EQ(after.st_uid, kNobody);
		EXPECT_EQ(after.st_gid, 4321u);
		EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
		EXPECT_EQ(AccessList(folder / name), listBefore);
		if (attributes) {
			EXPECT_EQ(Attribute(folder / name, "user.origin"), "editor");
		}
	}
	if (!attributes)
		std::cout << "note: this kernel's tmpfs keeps no user attributes; only the list was checked\n";
}

// A folder whose default access list names another user: every new file
// in it, the copy included, is given that list. A page without a list of
// its own must come out without one, or its bits would open it to that
// user; a page with a list keeps exactly its own.
TEST(AccessLists, TheFoldersDefaultListIsNotGivenToTheCopy)
{
	TempFolder folder;
	acl_t defaults = acl_from_text("user::rwx,user:65534:rwx,group::r-x,mask::rwx,other::---");
	ASSERT_NE(defaults, nullptr);
	int set = acl_set_file(folder.Path().c_str(), ACL_TYPE_DEFAULT, defaults);
	int error = errno;
	acl_free(defaults);
	if (set != 0 && (error == ENOTSUP || error == EOPNOTSUPP))
		GTEST_SKIP() << "skipped: the tests' file system keeps no access lists";
	ASSERT_EQ(set, 0) << std::strerror(error);
	const std::string page = "<span lang=x>a</span>\r\n";
	const struct {
		const char* name;
		mode_t mode;
		const char* list;  // the page's own, "" for none
	} cases[] = {
		{"plain.htm", 0640, ""},
		{"listed.htm", 0660, "user::rw-,user:1234:r--,group::rw-,mask::rw-,other::---"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string path = folder / c.name;
		folder.Write(c.name, page);
		ASSERT_EQ(removexattr(path.c_str(), "system.posix_acl_access") == 0 || errno == ENODATA, true);
		ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
		if (*c.list != '\0') {
			acl_t acl = acl_from_text(c.list);
			ASSERT_EQ(acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl), 0);
			acl_free(acl);
		}
		const std::string before = Attribute(path, "system.posix_acl_access");
		Launch launch{{"--yes", c.name}, {{"LANG", "C"}}, folder.Path().string()};
		PipeRun run = RunWithoutInput(launch);
		ExpectCleanExit(run);
		EXPECT_EQ(run.output.find("could not keep"), std::string::npos) << run.output;
		EXPECT_EQ(folder.Read(c.name), "a\r\n");
		EXPECT_EQ(Attribute(path, "system.posix_acl_access"), before);
		struct stat after;
		ASSERT_EQ(stat(path.c_str(), &after), 0);
		EXPECT_EQ(after.st_mode & 0777, c.mode);
	}
}

#else

TEST(AccessLists, TheFoldersDefaultListIsNotGivenToTheCopy)
{
	GTEST_SKIP() << "skipped: built without libacl's headers (libacl1-dev) to set a list";
}

TEST_F(SmallFileSystem, OwnerGroupAccessListAndAttributesAreKept)
{
	GTEST_SKIP() << "skipped: built without libacl's headers (libacl1-dev) to set a list";
}

#endif

// ---- Permissions --------------------------------------------------------

// As root the program runs as nobody, from a copy that nobody may run (the
// build folder may be closed to other users), on a folder that nobody owns.
class Permissions : public testing::Test {
protected:
	TempFolder folder;
	TempFolder programFolder;
	Launch launch;

	void SetUp() override
	{
		launch.folder = folder.Path().string();
		if (geteuid() != 0)
			return;
		launch.unprivileged = true;
		launch.program = programFolder / "quellmark";
		fs::copy_file(Program(), launch.program);
		chmod(programFolder.Path().c_str(), 0755);
		chmod(launch.program.c_str(), 0755);
		ASSERT_EQ(chown(folder.Path().c_str(), kNobody, kNobody), 0) << std::strerror(errno);
	}

	PipeRun Run(const std::vector<std::string>& args)
	{
		launch.arguments = args;
		PipeRun run = RunWithInput(launch, "yx");
		ExpectCleanExit(run);
		return run;
	}
};

TEST_F(Permissions, UnreadableFile)
{
	const std::string page = "<span lang=x>a</span>\r\n";
	folder.Write("secret.htm", page);
	// The page stays the test's own: mode 0 keeps out its owner unless
	// root, 0600 keeps out nobody.
	chmod((folder / "secret.htm").c_str(), geteuid() == 0 ? 0600 : 0);
	PipeRun run = Run({"secret.htm"});
	chmod((folder / "secret.htm").c_str(), 0600);
	EXPECT_TRUE(ContainsInOrder(run.output,
	    {Job("secret.htm", "Could not open file.\nPermission denied.")}));
	EXPECT_EQ(folder.Contents(), (Files{{"secret.htm", page}})) << "no temporary file is made";
}

TEST_F(Permissions, ReadOnlyFolder)
{
	const std::string page = "<span lang=x>a</span>\r\n";
	folder.Write("page.htm", page);
	chmod(folder.Path().c_str(), 0555);
	PipeRun run = Run({"page.htm"});
	chmod(folder.Path().c_str(), 0755);
	EXPECT_TRUE(ContainsInOrder(run.output,
	    {Job("page.htm", "Could not open file.\nPermission denied.")}));
	EXPECT_EQ(folder.Contents(), (Files{{"page.htm", page}}));
}

// A page of another owner and group, in a folder the user may write: the
// copy is the user's, and as the user is no member of the page's group,
// it cannot have that group either. Its group bits must go, or another
// group would get what only the page's group had. The report says so.
TEST_F(Permissions, GroupThatCannotBeKeptGetsNoRights)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "skipped: needs a page of another user, which only root can make";
	const std::string page = "<span lang=x>a</span>\r\n";
	folder.Write("page.htm", page);
	ASSERT_EQ(chown((folder / "page.htm").c_str(), 0, 4321), 0) << std::strerror(errno);
	chmod((folder / "page.htm").c_str(), 0664);
	PipeRun run = Run({"page.htm"});
	EXPECT_TRUE(ContainsInOrder(run.output, {Job("page.htm", "1 tags have been removed.\n"
	    "The cleaned copy could not keep the file's owner (Operation not permitted).\n"
	    "The cleaned copy could not keep the file's group (Operation not permitted).")}));
	EXPECT_EQ(folder.Contents(), (Files{{"page.htm", "a\r\n"}, {"page.bak", page}}));
	struct stat info;
	ASSERT_EQ(stat((folder / "page.htm").c_str(), &info), 0);
	EXPECT_EQ(info.st_uid, kNobody);
	EXPECT_EQ(info.st_mode & 0777, 0604u);
}

// Owner and group are kept one at a time: a page of the user's own whose
// group the user is no member of loses only its group, and says so; a
// folder that hands its group to new files (set-group-ID) does not change
// the group of a page whose group the user may give.
TEST_F(Permissions, OwnerAndGroupAreKeptAndNamedEachOnItsOwn)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "skipped: needs a group the user is no member of, which only root can give";
	const std::string page = "<span lang=x>a</span>\r\n";
	const struct {
		const char* name;
		gid_t pageGroup;
		bool groupingFolder;  // the folder set-group-ID, of group 4321
		const char* lines;
		gid_t copyGroup;
		mode_t copyMode;
	} cases[] = {
		{"only the group lost", 4321, false,
		    "\nThe cleaned copy could not keep the file's group (Operation not permitted).",
		    kNobody, 0604},
		{"the folder's group not taken", kNobody, true, "", kNobody, 0664},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		fs::remove(folder.Path() / "page.htm");
		fs::remove(folder.Path() / "page.bak");
		folder.Write("page.htm", page);
		ASSERT_EQ(chown((folder / "page.htm").c_str(), kNobody, c.pageGroup), 0) << std::strerror(errno);
		chmod((folder / "page.htm").c_str(), 0664);
		ASSERT_EQ(chown(folder.Path().c_str(), kNobody, c.groupingFolder ? 4321 : kNobody), 0);
		chmod(folder.Path().c_str(), c.groupingFolder ? 02775 : 0755);
		PipeRun run = Run({"page.htm"});
		EXPECT_TRUE(ContainsInOrder(run.output, {Job("page.htm",
		    std::string("1 tags have been removed.") + c.lines)})) << run.output;
		EXPECT_EQ(folder.Read("page.htm"), "a\r\n");
		struct stat info;
		ASSERT_EQ(stat((folder / "page.htm").c_str(), &info), 0);
		EXPECT_EQ(info.st_uid, kNobody);
		EXPECT_EQ(info.st_gid, c.copyGroup);
		EXPECT_EQ(info.st_mode & 0777, c.copyMode);
	}
	chmod(folder.Path().c_str(), 0755);
}

TEST_F(Permissions, BackupInAFolderClosedToTheUser)
{
	// The temporary file can be made in the folder, but the old backup,
	// in a sticky folder and owned by someone else, cannot be deleted.
	if (geteuid() != 0)
		GTEST_SKIP() << "skipped: needs a second user, which only root can act as";
	const std::string page = "<span lang=x>a</span>\r\n";
	folder.Write("page.htm", page);
	folder.Write("page.bak", "root's backup");
	ASSERT_EQ(chown((folder / "page.htm").c_str(), kNobody, kNobody), 0) << std::strerror(errno);
	ASSERT_EQ(chown(folder.Path().c_str(), 0, 0), 0) << std::strerror(errno);
	chmod(folder.Path().c_str(), 01777);
	PipeRun run = Run({"page.htm"});
	chmod(folder.Path().c_str(), 0755);
	EXPECT_TRUE(ContainsInOrder(run.output, {Job("page.htm", "1 tags have been removed.\n"
	    "Could not rename the file to page.bak (Operation not permitted). The file is"
	    " unchanged; the cleaned copy is page.tmp")}));
	EXPECT_EQ(folder.Contents(), (Files{{"page.htm", page}, {"page.bak", "root's backup"},
	    {"page.tmp", "a\r\n"}}));
}

}  // namespace

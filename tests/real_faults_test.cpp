// Faults that only a real file system shows: a disk that fills up, a file
// system out of inodes or mounted read-only (small tmpfs mounts, as root),
// and permissions that refuse a read or a write (run as user nobody when
// the tests run as root, whom permissions do not stop).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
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
	EXPECT_TRUE(ContainsInOrder(run.output, {Job("page.htm", "Could not open file.")}));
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
	EXPECT_TRUE(ContainsInOrder(run.output, {Job("page.htm", "Could not open file.")}));
	EXPECT_EQ(folder.Contents(), (Files{{"page.htm", page}, {"page.bak", "an older backup"}}));
}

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
	EXPECT_TRUE(ContainsInOrder(run.output, {Job("secret.htm", "Could not open file.")}));
	EXPECT_EQ(folder.Contents(), (Files{{"secret.htm", page}})) << "no temporary file is made";
}

TEST_F(Permissions, ReadOnlyFolder)
{
	const std::string page = "<span lang=x>a</span>\r\n";
	folder.Write("page.htm", page);
	chmod(folder.Path().c_str(), 0555);
	PipeRun run = Run({"page.htm"});
	chmod(folder.Path().c_str(), 0755);
	EXPECT_TRUE(ContainsInOrder(run.output, {Job("page.htm", "Could not open file.")}));
	EXPECT_EQ(folder.Contents(), (Files{{"page.htm", page}}));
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

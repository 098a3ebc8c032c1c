// A file at a page's backup name that someone else put there is no
// original: in a shared sticky folder another user may plant page.bak, or
// a link there, whose cleaning gives root's page. --restore must not put
// it in the page's place, and a run must not keep it as the original.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#if defined(QUELLMARK_HAVE_LIBACL)
#include <sys/acl.h>
#endif

#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr char kPlanter[] = "qmplanter";

// A second user, made here when there is none of that name: -1 when it
// cannot be made.
long SecondUser()
{
	if (passwd* user = getpwnam(kPlanter))
		return static_cast<long>(user->pw_uid);
	std::string command = std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") +
	    kPlanter + " >/dev/null 2>&1";
	if (std::system(command.c_str()) != 0)
		return -1;
	passwd* user = getpwnam(kPlanter);
	return user != nullptr ? static_cast<long>(user->pw_uid) : -1;
}

void WriteAt(const fs::path& path, const std::string& bytes)
{
	fs::create_directories(path.parent_path());
	std::ofstream(path, std::ios::binary) << bytes;
}

struct stat StatOf(const fs::path& path)
{
	struct stat info{};
	EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
	return info;
}

// root's clean page; what it held before carried a script in a language
// span, so the planted file, cleaned, gives the page exactly.
const std::string kRootsPage = "<p>root's own page</p>\r\n";
const std::string kPlanted = "<span lang=en onclick=\"steal()\"></span>" + kRootsPage;
// A page whose tags only the whole-tag scan removes, and a file the line
// scan makes it from.
const std::string kLeftTags = "<p><span class=x\r\nlang=ja>b</span></p>\r\n";
const std::string kPlantedForLeft = "<span lang=en onclick=\"steal()\"></span>" + kLeftTags;
const std::string kLeftTagsCleaned = "<p>b</p>\r\n";

struct PlantCase {
	const char* name;
	std::string page;
	// Puts the planted backup at folder/page.bak; uid is the second user's.
	std::function<void(const fs::path& folder, uid_t uid)> plant;
	std::vector<std::string> arguments;
	std::string said;
	std::string pageAfter;
	std::string backupAfter;  // page.bak, left as it is (read through a link)
	std::string ownBackup = "";  // page.htm.bak afterwards; "" for none
};

void PlantFile(const fs::path& folder, uid_t owner, mode_t mode, const std::string& bytes)
{
	WriteAt(folder / "page.bak", bytes);
	ASSERT_EQ(chown((folder / "page.bak").c_str(), owner, owner), 0);
	ASSERT_EQ(chmod((folder / "page.bak").c_str(), mode), 0);
}

TEST(PlantedBackups, AreNeverTakenForThePagesOriginal)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to make a second user and files of theirs";
	long second = SecondUser();
	if (second < 0)
		GTEST_SKIP() << "no second user could be made (useradd " << kPlanter << ")";
	const std::vector<std::string> kRestore = {"--yes", "--restore", "page.htm"};
	const PlantCase cases[] = {
		{"another user's file, restored", kRootsPage,
		    [](const fs::path& folder, uid_t uid) { PlantFile(folder, uid, 0666, kPlanted); }, kRestore,
		    "page.htm: is left as it is: its backup page.bak is not taken for its original: it belongs to"
		    " another user.\n",
		    kRootsPage, kPlanted},
		{"a link to a file of root's, restored", kRootsPage,
		    [](const fs::path& folder, uid_t) {
			    WriteAt(folder / "elsewhere/original.htm", kPlanted);
			    fs::create_symlink("elsewhere/original.htm", folder / "page.bak");
		    },
		    kRestore,
		    "page.htm: is left as it is: its backup page.bak is not taken for its original: it is a"
		    " symbolic link.\n",
		    kRootsPage, kPlanted},
		{"root's own file open to everyone, restored", kRootsPage,
		    [](const fs::path& folder, uid_t) { PlantFile(folder, 0, 0666, kPlanted); }, kRestore,
		    "page.htm: is left as it is: its backup page.bak is not taken for its original: it gives"
		    " rights the page does not give.\n",
		    kRootsPage, kPlanted},
#if defined(QUELLMARK_HAVE_LIBACL)
		// Its bits the page's, its list giving the second user more.
		{"root's own file with an access list the page has not, restored", kRootsPage,
		    [](const fs::path& folder, uid_t uid) {
			    PlantFile(folder, 0, 0644, kPlanted);
			    std::string text = "user::rw-,user:" + std::to_string(uid) + ":r--,group::r--,mask::r--,other::r--";
			    acl_t acl = acl_from_text(text.c_str());
			    ASSERT_NE(acl, nullptr);
			    ASSERT_EQ(acl_set_file((folder / "page.bak").c_str(), ACL_TYPE_ACCESS, acl), 0);
			    acl_free(acl);
		    },
		    kRestore,
		    "page.htm: is left as it is: its backup page.bak is not taken for its original: its access"
		    " list is not the page's.\n",
		    kRootsPage, kPlanted},
#endif
		{"another user's file, in a run that cleans the page", kLeftTags,
		    [](const fs::path& folder, uid_t uid) { PlantFile(folder, uid, 0644, kPlantedForLeft); },
		    {"--yes", "--all", "page.htm"},
		    "FILE : page.htm\n1 tags have been removed.\npage.bak is not taken for the page's original:"
		    " it belongs to another user. It is left as it is; the previous content of this page is"
		    " page.htm.bak\n\n\n",
		    kLeftTagsCleaned, kPlantedForLeft, kLeftTags},
	};
	for (const PlantCase& c : cases) {
		SCOPED_TRACE(c.name);
		TempFolder folder;
		ASSERT_EQ(chmod(folder.Path().c_str(), 01777), 0);
		folder.Write("page.htm", c.page);
		ASSERT_EQ(chmod((folder.Path() / "page.htm").c_str(), 0644), 0);
		c.plant(folder.Path(), static_cast<uid_t>(second));
		PipeRun run = RunWithoutInput(Launch{c.arguments, {{"LANG", "C"}}, folder.Path().string()});
		ExpectCleanExit(run);
		EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
		EXPECT_EQ(folder.Read("page.htm"), c.pageAfter);
		struct stat page = StatOf(folder.Path() / "page.htm");
		EXPECT_TRUE(S_ISREG(page.st_mode));
		EXPECT_EQ(page.st_uid, 0u);
		EXPECT_EQ(page.st_mode & 07777, 0644u);
		EXPECT_EQ(folder.Read("page.bak"), c.backupAfter);
		if (c.ownBackup.empty()) {
			EXPECT_FALSE(fs::exists(folder.Path() / "page.htm.bak"));
		} else {
			EXPECT_EQ(folder.Read("page.htm.bak"), c.ownBackup);
			struct stat own = StatOf(folder.Path() / "page.htm.bak");
			EXPECT_EQ(own.st_uid, 0u);
		}
	}
}

}  // namespace

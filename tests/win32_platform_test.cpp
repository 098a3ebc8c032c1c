// The Windows file calls where Windows differs from POSIX: read-only files,
// the rename that must not replace, the system's error texts.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/temp_folder.h"

namespace {

using Files = std::map<std::string, std::string>;

void MakeReadOnly(const std::string& path)
{
	ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
}

void MakeWritable(const std::string& path)
{
	SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Win32Files, RenameNeverReplacesAnExistingFile)
{
	TempFolder folder;
	folder.Write("from.htm", "new");
	folder.Write("to.htm", "old");
	EXPECT_EQ(RenameWithoutReplacing((folder / "from.htm").c_str(), (folder / "to.htm").c_str()),
	    ERROR_ALREADY_EXISTS);
	EXPECT_EQ(folder.Contents(), (Files{{"from.htm", "new"}, {"to.htm", "old"}}));
	EXPECT_EQ(RenameWithoutReplacing((folder / "from.htm").c_str(), (folder / "n.htm").c_str()), 0);
	EXPECT_EQ(folder.Contents(), (Files{{"n.htm", "new"}, {"to.htm", "old"}}));
}

TEST(Win32Files, RemoveTellsAMissingFileFromAFailure)
{
	TempFolder folder;
	EXPECT_EQ(RemoveFile((folder / "gone.bak").c_str()), kNoSuchFile);
	EXPECT_EQ(RemoveFile((folder / "no-folder\\gone.bak").c_str()), kNoSuchFile);
	folder.Write("locked.bak", "kept");
	MakeReadOnly(folder / "locked.bak");
	int error = RemoveFile((folder / "locked.bak").c_str());
	MakeWritable(folder / "locked.bak");
	EXPECT_EQ(error, ERROR_ACCESS_DENIED);
	EXPECT_TRUE(folder.Has("locked.bak"));
}

// A read-only old backup is what cleaning a read-only page leaves: the
// next cleaning replaces it like any other.
TEST(Win32Files, ReadOnlyOldBackupIsReplaced)
{
	TempFolder folder;
	folder.Write("p.htm", "<span lang=x>a</span>");
	folder.Write("p.bak", "older");
	MakeReadOnly(folder / "p.bak");
	std::string report = CaptureJob(folder / "p.htm");
	MakeWritable(folder / "p.bak");
	EXPECT_EQ(report, "FILE : " + folder / "p.htm" + "\n1 tags have been removed.\n\n\n");
	EXPECT_EQ(folder.Contents(), (Files{{"p.htm", "a"}, {"p.bak", "<span lang=x>a</span>"}}));
}

TEST(Win32Files, ReadOnlyPageIsCleanedAndStaysReadOnly)
{
	TempFolder folder;
	folder.Write("r.htm", "<span lang=x>a</span>");
	MakeReadOnly(folder / "r.htm");
	CaptureJob(folder / "r.htm");
	DWORD attributes = GetFileAttributesA((folder / "r.htm").c_str());
	MakeWritable(folder / "r.bak");
	MakeWritable(folder / "r.htm");
	EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
	EXPECT_EQ(folder.Contents(), (Files{{"r.htm", "a"}, {"r.bak", "<span lang=x>a</span>"}}));
}

TEST(Win32Files, ErrorTextsAreTheSystemsWithoutLineEnd)
{
	std::string text = DescribeError(ERROR_ACCESS_DENIED);
	ASSERT_FALSE(text.empty());
	EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
	EXPECT_NE(text.back(), '.') << text;
	EXPECT_EQ(std::string(DescribeError(0x3FFFFFF)), "system error 67108863");
}

TEST(Win32Files, TemporaryFileIsNewNotWrittenThroughAHardLink)
{
	// A hard link at the temporary name shares its content with another
	// file: opened as it stands, the copy would overwrite that file.
	TempFolder folder;
	folder.Write("other.txt", "another file");
	ASSERT_TRUE(CreateHardLinkA((folder / "t.tmp").c_str(), (folder / "other.txt").c_str(), nullptr));
	FileHandle file = kNoFile;
	ASSERT_EQ(CreateTemporaryFile((folder / "t.tmp").c_str(), &file), 0);
	EXPECT_EQ(WriteFileBytes(file, "copy", 4), 0);
	EXPECT_EQ(CloseFile(file), 0);
	EXPECT_EQ(folder.Contents(), (Files{{"other.txt", "another file"}, {"t.tmp", "copy"}}));
}

// Share modes are per handle, so a second handle here meets the first as
// another run's would: refused while it is held, replaced once it is not.
TEST(Win32Files, TemporaryFileHeldOpenIsAnotherRunsAndALeftOneIsReplaced)
{
	TempFolder folder;
	const std::string path = folder / "t.tmp";
	FileHandle first = kNoFile;
	ASSERT_EQ(CreateTemporaryFile(path.c_str(), &first), 0);
	EXPECT_EQ(WriteFileBytes(first, "first", 5), 0);
	FileHandle second = kNoFile;
	EXPECT_EQ(CreateTemporaryFile(path.c_str(), &second), kFileInUse);
	EXPECT_EQ(second, kNoFile);
	EXPECT_EQ(CloseFile(first), 0);
	EXPECT_EQ(folder.Read("t.tmp"), "first");
	ASSERT_EQ(CreateTemporaryFile(path.c_str(), &second), 0);
	EXPECT_EQ(CloseFile(second), 0);
	EXPECT_EQ(folder.Read("t.tmp"), "");
}

// A read-only old backup (the page it came from was read-only) is replaced
// in one step, and one that stays because the rename failed stays
// read-only.
TEST(Win32Files, RenameReplacingTakesAReadOnlyBackupsPlace)
{
	TempFolder folder;
	folder.Write("p.htm", "page");
	folder.Write("p.bak", "old backup");
	ASSERT_TRUE(SetFileAttributesA((folder / "p.bak").c_str(), FILE_ATTRIBUTE_READONLY));
	EXPECT_EQ(RenameReplacing((folder / "missing.htm").c_str(), (folder / "p.bak").c_str()),
	    static_cast<int>(ERROR_FILE_NOT_FOUND));
	EXPECT_NE(GetFileAttributesA((folder / "p.bak").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
	EXPECT_EQ(RenameReplacing((folder / "p.htm").c_str(), (folder / "p.bak").c_str()), 0);
	EXPECT_EQ(folder.Contents(), (Files{{"p.bak", "page"}}));
}

TEST(Win32Paths, BothSlashesSeparateAndTheCurrentFolderRoundTrips)
{
	EXPECT_TRUE(IsPathSeparator('\\'));
	EXPECT_TRUE(IsPathSeparator('/'));
	EXPECT_FALSE(IsPathSeparator(':'));
	TempFolder folder;
	char saved[MAX_PATH];
	ASSERT_TRUE(GetCurrentFolder(saved, sizeof saved));
	ASSERT_TRUE(SetCurrentFolder(folder.Path().string().c_str()));
	char now[MAX_PATH];
	ASSERT_TRUE(GetCurrentFolder(now, sizeof now));
	EXPECT_TRUE(SetCurrentFolder(saved));
	EXPECT_EQ(lstrcmpiA(now, folder.Path().string().c_str()), 0) << now;
	EXPECT_FALSE(SetCurrentFolder((folder / "missing").c_str()));
	char tiny[2];
	EXPECT_FALSE(GetCurrentFolder(tiny, sizeof tiny));
}

}  // namespace

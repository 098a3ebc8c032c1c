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

// A read-only old backup is the everyday case of one that cannot be
// deleted: the page keeps its content and the report says where each is.
TEST(Win32Files, ReadOnlyOldBackupKeepsThePage)
{
	TempFolder folder;
	folder.Write("p.htm", "<span lang=x>a</span>");
	folder.Write("p.bak", "older");
	MakeReadOnly(folder / "p.bak");
	std::string report = CaptureJob(folder / "p.htm");
	MakeWritable(folder / "p.bak");
	EXPECT_NE(report.find("Could not delete the old backup " + folder / "p.bak"),
	    std::string::npos) << report;
	EXPECT_EQ(folder.Contents(), (Files{{"p.htm", "<span lang=x>a</span>"}, {"p.bak", "older"},
	    {"p.tmp", "a"}}));
}

TEST(Win32Files, ReadOnlyPageIsCleanedAndItsBackupKept)
{
	// Windows renames a read-only file like any other; the cleaned copy
	// is a new file.
	TempFolder folder;
	folder.Write("r.htm", "<span lang=x>a</span>");
	MakeReadOnly(folder / "r.htm");
	CaptureJob(folder / "r.htm");
	MakeWritable(folder / "r.bak");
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
	ASSERT_EQ(CreateFileForWriting((folder / "t.tmp").c_str(), kNoFile, &file), 0);
	EXPECT_EQ(WriteFileBytes(file, "copy", 4), 0);
	EXPECT_EQ(CloseFile(file), 0);
	EXPECT_EQ(folder.Contents(), (Files{{"other.txt", "another file"}, {"t.tmp", "copy"}}));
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

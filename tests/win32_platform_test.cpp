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

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "filejob/walk_folder.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/win32/console_key.h"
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
	EXPECT_EQ(report, "FILE : " + folder / "p.htm" + "\n1 tags have been removed.\n" + folder / "p.bak" +
	    " was replaced with the previous content of this page; what it held before is gone.\n\n\n");
	EXPECT_EQ(folder.Contents(), (Files{{"p.htm", "a"}, {"p.bak", "<span lang=x>a</span>"}}));
}

TEST(Win32Files, ReadOnlyPageIsCleanedAndStaysReadOnly)
{
	TempFolder folder;
	folder.Write("r.htm", "<span lang=x>a</span>");
	MakeReadOnly(folder / "r.htm");
	CaptureJob(folder / "r.htm");
	DWORD attributes = GetFileAttributesA((folder / "r.htm").c_str());
	DWORD backupAttributes = GetFileAttributesA((folder / "r.bak").c_str());
	MakeWritable(folder / "r.bak");
	MakeWritable(folder / "r.htm");
	EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
	EXPECT_NE(backupAttributes & FILE_ATTRIBUTE_READONLY, 0u) << "the previous content lost its attribute";
	EXPECT_EQ(folder.Contents(), (Files{{"r.htm", "a"}, {"r.bak", "<span lang=x>a</span>"}}));
}

// A page is replaced in one rename while the backup is its second name
// only where nothing refuses that rename or would take the page's
// read-only attribute from both names: a handle that shares no delete,
// or the attribute itself, sends the job to the two renames.
TEST(Win32Files, ReplaceableOnlyWhenNoHandleOrAttributeStandsInTheWay)
{
	TempFolder folder;
	folder.Write("free.htm", "x");
	folder.Write("ro.htm", "x");
	folder.Write("held.htm", "x");
	MakeReadOnly(folder / "ro.htm");
	HANDLE held = CreateFileA((folder / "held.htm").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
	    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	ASSERT_NE(held, INVALID_HANDLE_VALUE);
	EXPECT_EQ(CheckReplaceable((folder / "free.htm").c_str()), 0);
	EXPECT_NE(CheckReplaceable((folder / "ro.htm").c_str()), 0);
	EXPECT_NE(CheckReplaceable((folder / "held.htm").c_str()), 0);
	CloseHandle(held);
	MakeWritable(folder / "ro.htm");
	EXPECT_EQ(CheckReplaceable((folder / "held.htm").c_str()), 0);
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

// Names no Western or Japanese code page holds: Greek and Korean.
const wchar_t kGreekWide[] = L"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac";
const char kGreekUtf8[] = "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac";
const wchar_t kKoreanWide[] = L"\ud55c\uad6d\uc5b4";
const char kKoreanUtf8[] = "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4";

std::wstring WideOf(const TempFolder& folder)
{
	return folder.Path().wstring();
}

std::string Utf8Of(const std::wstring& wide)
{
	int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
	std::string bytes(static_cast<std::size_t>(size), '\0');
	WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &bytes[0], size, nullptr, nullptr);
	bytes.resize(static_cast<std::size_t>(size - 1));
	return bytes;
}

void MakeWideFile(const std::wstring& path)
{
	HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
	    FILE_ATTRIBUTE_NORMAL, nullptr);
	ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
	CloseHandle(file);
}

// The kind given back to the code page whatever a test left in use.
class Win32Names : public ::testing::Test {
protected:
	void TearDown() override { UsePathKind(kCodePagePath); }
};

TEST(Win32Paths, BothSlashesSeparateAndTheCurrentFolderRoundTrips)
{
	EXPECT_TRUE(IsPathSeparator('\\'));
	EXPECT_TRUE(IsPathSeparator('/'));
	EXPECT_FALSE(IsPathSeparator(':'));
	TempFolder folder;
	char saved[MAX_PATH];
	PathKind savedKind;
	ASSERT_TRUE(GetCurrentFolder(saved, sizeof saved, &savedKind));
	ASSERT_TRUE(SetCurrentFolder(folder.Path().string().c_str()));
	char now[MAX_PATH];
	PathKind nowKind;
	ASSERT_TRUE(GetCurrentFolder(now, sizeof now, &nowKind));
	EXPECT_TRUE(SetCurrentFolder(saved));
	EXPECT_EQ(nowKind, kCodePagePath);
	EXPECT_EQ(lstrcmpiA(now, folder.Path().string().c_str()), 0) << now;
	EXPECT_FALSE(SetCurrentFolder((folder / "missing").c_str()));
	char tiny[2];
	EXPECT_FALSE(GetCurrentFolder(tiny, sizeof tiny, &nowKind));
}

TEST_F(Win32Names, ACurrentFolderTheCodePageCannotHoldIsGivenBackExactly)
{
	TempFolder folder;
	std::wstring greek = WideOf(folder) + L"\\" + kGreekWide;
	ASSERT_TRUE(CreateDirectoryW(greek.c_str(), nullptr));
	wchar_t before[MAX_PATH];
	ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, before), 0u);
	ASSERT_TRUE(SetCurrentDirectoryW(greek.c_str()));
	char saved[3 * MAX_PATH];
	PathKind kind = kCodePagePath;
	ASSERT_TRUE(GetCurrentFolder(saved, sizeof saved, &kind));
	SetCurrentDirectoryW(before);
	EXPECT_EQ(kind, kUtf8Path);
	std::string expected = std::string("\\") + kGreekUtf8;
	std::string got = saved;
	ASSERT_GE(got.size(), expected.size());
	EXPECT_EQ(got.substr(got.size() - expected.size()), expected) << got;

	// Made current again from its bytes, it is the very folder, no look-alike.
	UsePathKind(kind);
	ASSERT_TRUE(SetCurrentFolder(saved));
	wchar_t now[MAX_PATH];
	GetCurrentDirectoryW(MAX_PATH, now);
	SetCurrentDirectoryW(before);
	EXPECT_EQ(lstrcmpiW(now, greek.c_str()), 0);
}

struct Listed {
	std::string name;
	PathKind kind;
	EntryKind entry;
	bool operator==(const Listed& o) const
	{
		return name == o.name && kind == o.kind && entry == o.entry;
	}
};

void CollectListed(void* context, const char* name, PathKind kind, EntryKind entry)
{
	static_cast<std::vector<Listed>*>(context)->push_back(Listed{name, kind, entry});
}

std::vector<Listed> Sorted(std::vector<Listed> listed)
{
	std::sort(listed.begin(), listed.end(),
	    [](const Listed& a, const Listed& b) { return a.name < b.name; });
	return listed;
}

TEST_F(Win32Names, AListedNameKeepsTheFoldersKindOnlyWhenTheCodePageHoldsIt)
{
	TempFolder folder;
	folder.Write("plain.htm", "");
	MakeWideFile(WideOf(folder) + L"\\" + kGreekWide + L".htm");
	ASSERT_TRUE(CreateDirectoryW((WideOf(folder) + L"\\" + kKoreanWide).c_str(), nullptr));
	std::string greekPage = std::string(kGreekUtf8) + ".htm";

	std::vector<Listed> listed;
	std::string prefix = folder.Path().string() + "\\";
	ASSERT_EQ(ListFolder(prefix.c_str(), CollectListed, &listed), 0);
	EXPECT_EQ(Sorted(listed), (std::vector<Listed>{{"plain.htm", kCodePagePath, kPathFile},
	                              {greekPage, kUtf8Path, kPathFile},
	                              {kKoreanUtf8, kUtf8Path, kPathFolder}}));

	// Below a UTF-8 folder every name is UTF-8, the plain one too.
	UsePathKind(kUtf8Path);
	std::string utf8Prefix = Utf8Of(WideOf(folder)) + "\\";
	listed.clear();
	ASSERT_EQ(ListFolder(utf8Prefix.c_str(), CollectListed, &listed), 0);
	EXPECT_EQ(Sorted(listed), (std::vector<Listed>{{"plain.htm", kUtf8Path, kPathFile},
	                              {greekPage, kUtf8Path, kPathFile},
	                              {kKoreanUtf8, kUtf8Path, kPathFolder}}));
	EXPECT_EQ(KindOfPath((utf8Prefix + greekPage).c_str()), kPathFile);
	EXPECT_EQ(KindOfPath((utf8Prefix + kKoreanUtf8).c_str()), kPathFolder);
	UsePathKind(kCodePagePath);
	EXPECT_EQ(KindOfPath((prefix + "plain.htm").c_str()), kPathFile);
	// A Greek name is never reached by code-page bytes with look-alikes.
	EXPECT_EQ(KindOfPath((prefix + "????????.htm").c_str()), kPathMissing);
}

TEST_F(Win32Names, APathAsUtf8IsTheSameFolderAndTellsItsLength)
{
	TempFolder folder;
	std::string path = folder.Path().string() + "\\";
	std::size_t length = PathAsUtf8(path.c_str(), nullptr, 0);
	std::string utf8(length + 1, '\0');
	ASSERT_EQ(PathAsUtf8(path.c_str(), &utf8[0], utf8.size()), length);
	utf8.resize(length);
	EXPECT_EQ(utf8, Utf8Of(WideOf(folder)) + "\\");
	char shortBuffer[4];
	EXPECT_EQ(PathAsUtf8(path.c_str(), shortBuffer, sizeof shortBuffer), length);
	EXPECT_EQ(std::string(shortBuffer), utf8.substr(0, 3));
}

struct Visited {
	std::vector<std::pair<std::string, PathKind>> pages;
};

void RecordPage(void* context, const char* path)
{
	static_cast<Visited*>(context)->pages.emplace_back(path, CurrentPathKind());
}

void IgnoreFolder(void*, const char*) {}

// Each page reached once, by a path of one kind: the code page's for the
// names it holds, UTF-8 (the folder part too) for the others and for all
// below a folder it cannot hold; the kind in use afterwards is the caller's.
TEST_F(Win32Names, AWalkNamesEveryPageByAPathOfOneKind)
{
	TempFolder folder;
	folder.Write("site/b.htm", "");
	folder.Write("site/a.htm", "");
	std::wstring site = WideOf(folder) + L"\\site\\";
	MakeWideFile(site + kGreekWide + L".htm");
	ASSERT_TRUE(CreateDirectoryW((site + kKoreanWide).c_str(), nullptr));
	MakeWideFile(site + kKoreanWide + L"\\inner.html");
	folder.Write("site/sub/c.html", "");

	Visited visited;
	WalkVisitor visitor = {RecordPage, IgnoreFolder, &visited};
	std::string top = folder / "site";
	EXPECT_EQ(WalkFolder(top.c_str(), visitor), 5);
	EXPECT_EQ(CurrentPathKind(), kCodePagePath);
	std::string utf8Site = Utf8Of(site);
	using Page = std::pair<std::string, PathKind>;
	EXPECT_EQ(visited.pages, (std::vector<Page>{
	                             {top + "\\a.htm", kCodePagePath},
	                             {top + "\\b.htm", kCodePagePath},
	                             {utf8Site + kGreekUtf8 + ".htm", kUtf8Path},
	                             {top + "\\sub\\c.html", kCodePagePath},
	                             {utf8Site + kKoreanUtf8 + "\\inner.html", kUtf8Path},
	                         }));
}

// The codes _getch gives, one a call, as a console hands over keys.
struct Codes {
	std::vector<int> codes;
	std::size_t next = 0;
};

int TakeCode(void* context)
{
	Codes* codes = static_cast<Codes*>(context);
	return codes->next < codes->codes.size() ? codes->codes[codes->next++] : -1;
}

// The keys the codes make, each read as PollConsole reads one.
std::vector<int> KeysOf(std::vector<int> typed, UINT codePage)
{
	Codes codes{std::move(typed)};
	std::vector<int> keys;
	while (codes.next < codes.codes.size()) {
		int first = codes.codes[codes.next++];
		keys.push_back(KeyOfConsoleCodes(first, codePage, TakeCode, &codes));
	}
	return keys;
}

TEST(Win32Keys, TheSecondCodeOfAKeyIsNeverAKeyOfItsOwn)
{
	const struct {
		const char* what;
		UINT codePage;
		std::vector<int> typed;
		std::vector<int> keys;
	} cases[] = {
		// ペ, 楽 and 【 end in 0x79, which alone is 'y'.
		{"katakana at 932", 932, {0x83, 0x79, 'n'}, {0x83, 'n'}},
		{"kanji at 932", 932, {0x8A, 0x79}, {0x8A}},
		{"bracket at 932", 932, {0x81, 0x79, 'Y'}, {0x81, 'Y'}},
		{"a lead byte 0xE0 at 932", 932, {0xE0, 0x59}, {kExtendedPrefix}},
		{"half-width katakana is one byte", 932, {0xB1, 'y'}, {0xB1, 'y'}},
		{"Shift+F6 is no Y", 1252, {0x00, 0x59}, {kExtendedPrefix}},
		{"an arrow", 437, {0xE0, 0x48, 'N'}, {kExtendedPrefix, 'N'}},
		{"single-byte code page: each byte a key", 1252, {0x83, 0x79}, {0x83, 0x79}},
		{"a lead byte with nothing after it", 932, {0x83}, {0x83}},
	};
	for (const auto& c : cases)
		EXPECT_EQ(KeysOf(c.typed, c.codePage), c.keys) << c.what;
}

std::string Resolved(const std::string& path)
{
	std::string resolved;
	PathKind kind = kUtf8Path;
	ResolveNamedPath(path.c_str(), &resolved, &kind);
	EXPECT_EQ(kind, kCodePagePath) << path;
	return resolved;
}

// Only a short name and a drive without its root change; every other path
// is handed on byte for byte, its case and its relative form kept.
TEST(Win32Paths, ANamedPathChangesOnlyWhereWindowsReadsItOtherwise)
{
	TempFolder folder;
	folder.Write("Long page name.html", "");
	folder.Write("my~page.HTM", "");
	char saved[MAX_PATH];
	PathKind savedKind;
	ASSERT_TRUE(GetCurrentFolder(saved, sizeof saved, &savedKind));
	ASSERT_TRUE(SetCurrentFolder(folder.Path().string().c_str()));
	char shortName[MAX_PATH];
	DWORD length = GetShortPathNameA("Long page name.html", shortName, sizeof shortName);
	char drive[3] = {folder.Path().string()[0], ':', '\0'};
	std::string here = folder.Path().string();
	const struct {
		std::string named;
		std::string resolved;
	} cases[] = {
		{"Long page name.html", "Long page name.html"},
		{"my~page.HTM", "my~page.HTM"},
		{"missing~1.htm", "missing~1.htm"},
		{".\\sub\\..\\x.htm", ".\\sub\\..\\x.htm"},
		{here + "\\Long page name.html", here + "\\Long page name.html"},
		{std::string(drive), here},
		{std::string(drive) + "Long page name.html", here + "\\Long page name.html"},
	};
	for (const auto& c : cases) {
		// Wine ends the current folder of a drive with a separator, Windows not.
		std::string resolved = Resolved(c.named);
		if (c.named == drive && resolved == here + "\\")
			resolved = here;
		EXPECT_EQ(resolved, c.resolved) << c.named;
	}
	ASSERT_TRUE(length > 0 && length < sizeof shortName) << GetLastError();
	if (std::string(shortName) != "Long page name.html") {
		EXPECT_EQ(Resolved(shortName), "Long page name.html") << shortName;
	}
	EXPECT_TRUE(SetCurrentFolder(saved));
}

}  // namespace

// The sinks a scan writes into when it writes no copy: a compare with a
// page must tell every difference, wherever it falls and however the
// writes are cut; what is held reads back as written.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "filejob/scan_sinks.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace {

struct CompareCase {
	const char* name;
	std::string page;
	std::vector<std::string> writes;  // what the scan writes, piece by piece
	bool same;
};

// More than the compare reads of the page at once (64 KiB), so that a
// difference can fall beyond its first read.
const std::string kLong = std::string(70000, 'a') + "<p>end</p>\r\n";

std::string WithByte(std::string text, std::size_t at, char byte)
{
	text[at] = byte;
	return text;
}

const CompareCase kCompareCases[] = {
	{"the same bytes in one write", "<p>a</p>\r\n", {"<p>a</p>\r\n"}, true},
	{"the same bytes in pieces", "<p>a</p>\r\n", {"<p>", "a</p>", "\r\n"}, true},
	{"nothing written for an empty page", "", {}, true},
	{"a long page in one write", kLong, {kLong}, true},
	{"a long page in two writes across a read", kLong, {kLong.substr(0, 65000), kLong.substr(65000)}, true},
	{"one byte differs", "<p>a</p>\r\n", {"<p>b</p>\r\n"}, false},
	{"the output ends before the page", "<p>a</p>\r\n", {"<p>a</p>"}, false},
	{"nothing written for a page", "<p>a</p>\r\n", {}, false},
	{"the output goes on past the page", "<p>a</p>", {"<p>a</p>\r\n"}, false},
	{"a byte differs beyond the first read", kLong, {WithByte(kLong, 69000, 'b')}, false},
	{"a last byte differs", kLong, {kLong.substr(0, kLong.size() - 1) + "\r"}, false},
};

// The compare's answer: a write or the close that fails says the bytes
// differ, and then differs is set too.
bool WritesGivePage(const TempFolder& folder, const CompareCase& c)
{
	folder.Write("page.htm", c.page);
	OpenedPage page;
	EXPECT_EQ(OpenPage((folder / "page.htm").c_str(), &page), 0);
	PageCompare compare{.page = page.file, .differs = false};
	ByteChannel channel = CompareChannel(&compare);
	int failed = 0;
	for (const std::string& piece : c.writes) {
		failed = channel.write(channel.context, reinterpret_cast<const unsigned char*>(piece.data()),
		    piece.size());
		if (failed != 0)
			break;
	}
	if (failed == 0)
		failed = channel.close(channel.context);
	CloseFile(page.file);
	EXPECT_EQ(failed != 0, compare.differs);
	return failed == 0;
}

TEST(ScanSinks, ACompareTellsEveryDifference)
{
	TempFolder folder;
	for (const CompareCase& c : kCompareCases)
		EXPECT_EQ(WritesGivePage(folder, c), c.same) << c.name;
}

TEST(ScanSinks, HeldBytesReadBackFromWhereASeekPutsThem)
{
	HeldText held;
	ByteChannel channel = HeldChannel(&held);
	const std::string first = "<p>one</p>";
	const std::string second = "\r\n<p>two</p>";
	ASSERT_EQ(channel.write(channel.context, reinterpret_cast<const unsigned char*>(first.data()), first.size()), 0);
	ASSERT_EQ(channel.write(channel.context, reinterpret_cast<const unsigned char*>(second.data()), second.size()), 0);
	EXPECT_EQ(held.bytes, first + second);
	unsigned char buffer[64];
	int error = 0;
	ASSERT_EQ(channel.read(channel.context, buffer, 4, &error), 4);
	EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "<p>o");
	ASSERT_EQ(channel.seek(channel.context, 12), 0);
	long got = channel.read(channel.context, buffer, sizeof buffer, &error);
	EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(got)), "<p>two</p>");
	EXPECT_EQ(channel.read(channel.context, buffer, sizeof buffer, &error), 0);
	EXPECT_EQ(channel.seek(channel.context, static_cast<std::int64_t>(held.bytes.size()) + 1), EINVAL);
	EXPECT_EQ(channel.seek(channel.context, -1), EINVAL);
}

}  // namespace

// A crash soon after a run: an ext4 file system on a loop device, its
// journal committed every second, is copied block by block as the device
// holds it a few seconds after the run (what a power cut would leave: the
// page cache's unwritten pages are lost), and the copy is mounted. Every
// page must be whole there: as it was, or cleaned beside its backup.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <sys/mount.h>
#include <unistd.h>

#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The output of a shell command, its status in *status.
std::string Shell(const std::string& command, int* status)
{
	std::string output;
	FILE* pipe = popen((command + " 2>&1").c_str(), "r");
	if (pipe == nullptr) {
		*status = -1;
		return output;
	}
	char buffer[256];
	while (fgets(buffer, sizeof buffer, pipe) != nullptr)
		output += buffer;
	*status = pclose(pipe);
	while (!output.empty() && output.back() == '\n')
		output.pop_back();
	return output;
}

// An image file attached to a loop device and mounted, detached again when
// it goes.
class LoopMount {
public:
	LoopMount(const std::string& image, const fs::path& at, const char* options) : at_(at)
	{
		int status = 0;
		device_ = Shell("losetup --find --show '" + image + "'", &status);
		if (status != 0) {
			failure_ = "losetup: " + device_;
			device_.clear();
			return;
		}
		if (mount(device_.c_str(), at.c_str(), "ext4", 0, options) != 0) {
			failure_ = "mount " + device_ + ": " + std::strerror(errno);
			return;
		}
		mounted_ = true;
	}
	~LoopMount()
	{
		if (mounted_ && umount2(at_.c_str(), 0) != 0)
			ADD_FAILURE() << "umount: " << std::strerror(errno);
		int status = 0;
		if (!device_.empty())
			Shell("losetup -d " + device_, &status);
	}
	LoopMount(const LoopMount&) = delete;
	LoopMount& operator=(const LoopMount&) = delete;

	const std::string& Failure() const { return failure_; }

private:
	fs::path at_;
	std::string device_;
	std::string failure_;
	bool mounted_ = false;
};

TEST(Crash, NoPageIsLeftEmptyByACrashSoonAfterTheRun)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "skipped: loop devices and mounts need root";
	int status = 0;
	if (FindTool("mkfs.ext4").empty() || FindTool("losetup").empty())
		GTEST_SKIP() << "skipped: mkfs.ext4 or losetup is not installed";
	TempFolder work;
	const std::string image = work / "disk.img";
	const std::string crashed = work / "crashed.img";
	std::string made = Shell("truncate -s 64M '" + image + "' && mkfs.ext4 -q -F '" + image + "'", &status);
	ASSERT_EQ(status, 0) << made;
	fs::create_directory(work.Path() / "live");
	fs::create_directory(work.Path() / "after");

	const int pageCount = 20;
	const std::string page = [] {
		std::string text;
		for (int line = 0; line < 200; ++line)
			text += "<p><span lang=en>words of line " + std::to_string(line) + "</span></p>\r\n";
		return text;
	}();
	const std::string cleaned = [] {
		std::string text;
		for (int line = 0; line < 200; ++line)
			text += "<p>words of line " + std::to_string(line) + "</p>\r\n";
		return text;
	}();
	{
		// The journal is committed every second; the pages' own bytes are
		// written back only after minutes, as on an idle machine.
		LoopMount live(image, work.Path() / "live", "commit=1");
		if (!live.Failure().empty())
			GTEST_SKIP() << "skipped: no loop mount here (" << live.Failure() << ")";
		Launch launch;
		launch.folder = (work.Path() / "live").string();
		launch.arguments = {"--yes"};
		for (int n = 0; n < pageCount; ++n) {
			const std::string name = "p" + std::to_string(n) + ".htm";
			work.Write("live/" + name, page);
			launch.arguments.push_back(name);
		}
		sync();
		PipeRun run = RunWithoutInput(launch);
		ExpectCleanExit(run);
		// Long enough for the renames' journal commit to reach the device.
		std::this_thread::sleep_for(std::chrono::seconds(4));
		std::string copied = Shell("cp --sparse=always '" + image + "' '" + crashed + "'", &status);
		ASSERT_EQ(status, 0) << copied;
	}
	LoopMount after(crashed, work.Path() / "after", "");
	ASSERT_TRUE(after.Failure().empty()) << after.Failure();
	for (int n = 0; n < pageCount; ++n) {
		const std::string stem = "after/p" + std::to_string(n);
		SCOPED_TRACE(stem);
		const std::string now = work.Read(stem + ".htm");
		if (now == cleaned)
			EXPECT_EQ(work.Read(stem + ".bak"), page) << "a cleaned page whose backup the crash lost";
		else
			EXPECT_EQ(now, page) << "the page is neither as it was nor cleaned (" << now.size() << " bytes)";
	}
}

}  // namespace

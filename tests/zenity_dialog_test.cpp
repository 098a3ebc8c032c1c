// The picker with its graphical dialog, zenity, on a virtual display of
// the test's own, driven by synthetic key presses as a user would.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/expected_texts.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

const char kTitle[] = "Quellmark: Select HTML Files";

// An X server on a display number it picks itself, so that tests run side
// by side; stopped when the object goes.
class VirtualDisplay {
public:
	VirtualDisplay()
	{
		std::string server = FindTool("Xvfb");
		if (server.empty())
			return;
		int number[2];
		if (pipe(number) != 0)
			return;
		server_ = fork();
		if (server_ == 0) {
			dup2(number[1], 3);
			int quiet = open("/dev/null", O_WRONLY);
			dup2(quiet, STDOUT_FILENO);
			dup2(quiet, STDERR_FILENO);
			execl(server.c_str(), "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24",
			    "-nolisten", "tcp", static_cast<char*>(nullptr));
			_exit(127);
		}
		close(number[1]);
		std::string line;
		pollfd ready = {number[0], POLLIN, 0};
		while (line.find('\n') == std::string::npos && poll(&ready, 1, 15000) > 0) {
			char buffer[32];
			ssize_t got = read(number[0], buffer, sizeof buffer);
			if (got <= 0)
				break;
			line.append(buffer, static_cast<std::size_t>(got));
		}
		close(number[0]);
		if (line.find('\n') != std::string::npos)
			name_ = ":" + line.substr(0, line.find('\n'));
	}

	~VirtualDisplay()
	{
		if (server_ > 0) {
			kill(server_, SIGTERM);
			int status;
			waitpid(server_, &status, 0);
		}
	}

	VirtualDisplay(const VirtualDisplay&) = delete;
	VirtualDisplay& operator=(const VirtualDisplay&) = delete;

	const std::string& Name() const { return name_; }

private:
	pid_t server_ = -1;
	std::string name_;
};

// Keys typed into a window go astray when the machine is too busy to
// draw it: one test that drives a real window runs at a time, whatever
// ctest -j starts beside it. Held from the test's start to its end.
class WindowLock {
public:
	WindowLock() : file_(open(QUELLMARK_WINDOW_LOCK, O_RDWR | O_CREAT | O_CLOEXEC, 0644))
	{
		if (file_ >= 0)
			while (flock(file_, LOCK_EX) != 0 && errno == EINTR) {}
	}
	~WindowLock()
	{
		if (file_ >= 0)
			close(file_);
	}
	WindowLock(const WindowLock&) = delete;
	WindowLock& operator=(const WindowLock&) = delete;

	bool Held() const { return file_ >= 0; }

private:
	int file_;
};

class ZenityDialog : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(lock_.Held()) << "could not open " << QUELLMARK_WINDOW_LOCK;
		for (const char* tool : {"Xvfb", "zenity", "xdotool"})
			ASSERT_FALSE(FindTool(tool).empty()) << tool << " is needed (scripts/test installs it)";
		ASSERT_FALSE(display_.Name().empty()) << "Xvfb did not start";
		folder_ = fs::canonical(temp_.Path()).string();
		temp_.Write("notes.txt", "not a page\n");
	}

	Environment DialogEnvironment() const
	{
		// A home of its own: the dialog may note recent files there.
		return {{"LANG", "C"}, {"DISPLAY", display_.Name()}, {"HOME", home_.Path().string()}};
	}

	// Runs xdotool; false when it failed.
	bool Tool(std::vector<std::string> arguments, std::string* output = nullptr)
	{
		PipeRun run = RunWithInput(
		    Launch{arguments, {{"DISPLAY", display_.Name()}}, "", "xdotool"}, "");
		if (output != nullptr)
			*output = run.output;
		return run.ending.exited && run.ending.status == 0;
	}

	// The dialog's window once it shows, focused for the keys to come.
	bool FocusDialog()
	{
		auto deadline = std::chrono::steady_clock::now() + kPatience;
		while (std::chrono::steady_clock::now() < deadline) {
			std::string found;
			if (Tool({"search", "--onlyvisible", "--name", std::string("^") + kTitle + "$"}, &found)) {
				std::string window = found.substr(0, found.find('\n'));
				// Give the toolkit a moment to lay out the file list.
				std::this_thread::sleep_for(Milliseconds(700));
				return Tool({"windowfocus", "--sync", window}) && HasFocus(window, deadline);
			}
			std::this_thread::sleep_for(Milliseconds(100));
		}
		return false;
	}

	// Keys go where the focus is: wait until the window holds it.
	bool HasFocus(const std::string& window, std::chrono::steady_clock::time_point deadline)
	{
		while (std::chrono::steady_clock::now() < deadline) {
			std::string focused;
			if (Tool({"getwindowfocus", "-f"}, &focused) && focused.substr(0, focused.find('\n')) == window)
				return true;
			std::this_thread::sleep_for(Milliseconds(100));
		}
		return false;
	}

	void Press(const std::string& keys)
	{
		std::string said;
		EXPECT_TRUE(Tool({"key", "--delay", "100", keys}, &said)) << said;
	}

	// Starts the picker, lets keys choose in the dialog, and returns what
	// the program printed after the disclaimer's answer, with the closing
	// prompt; the program is then made to end.
	std::string Choose(const std::vector<std::string>& keys)
	{
		TerminalRun run(Launch{{}, DialogEnvironment(), temp_.Path().string()});
		EXPECT_TRUE(run.WaitFor("\n\n>"));
		run.Type("y");
		EXPECT_TRUE(run.WaitFor(">Y\n\n"));
		std::size_t start = run.Output().size();
		// A busy machine may show the window before it takes keys: press
		// again while the dialog is still there.
		bool closed = false;
		for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
			if (!FocusDialog())
				break;
			for (const std::string& key : keys)
				Press(key);
			closed = run.WaitFor(kEnglishClosing, Milliseconds(5000));
		}
		EXPECT_TRUE(closed || run.WaitFor(kEnglishClosing));
		// Whatever the dialog did, the program is back in its folder.
		EXPECT_EQ(run.CurrentFolder(), folder_);
		Ending ending = PressKeyToClose(run, "q");
		EXPECT_TRUE(ending.exited);
		EXPECT_EQ(ending.status, 0);
		return run.Output().substr(start);
	}

	WindowLock lock_;  // first: taken before the display starts, given back after it stops
	VirtualDisplay display_;
	TempFolder home_;
	// Only the files of a test: the dialog shows its folders too.
	TempFolder temp_;
	std::string folder_;
};

// The dialog opens in the current folder and shows only HTML files:
// selecting all that it shows chooses them.
TEST_F(ZenityDialog, OneFileChosenPrintsItsPathThenItsJob)
{
	temp_.Write("page.html", kPage);
	EXPECT_EQ(Choose({"ctrl+a", "Return"}), "Path: " + folder_ + "/page.html\n" +
	              Job(folder_ + "/page.html", "1 tags have been removed.") + kEnglishClosing);
	EXPECT_EQ(temp_.Read("page.html"), kCleaned);
	EXPECT_EQ(temp_.Read("notes.txt"), "not a page\n");
}

TEST_F(ZenityDialog, ThreeFilesInOneFolderPrintTheFolderOnceThenThreeJobs)
{
	for (const char* name : {"a.html", "b c.htm", "c.HTML"})
		temp_.Write(name, kPage);
	EXPECT_EQ(Choose({"ctrl+a", "Return"}),
	    "Path: " + folder_ + "\n" + Job(folder_ + "/a.html", "1 tags have been removed.") +
	        Job(folder_ + "/b c.htm", "1 tags have been removed.") +
	        Job(folder_ + "/c.HTML", "1 tags have been removed.") +
	        "Summary: 3 pages: 3 cleaned, 0 had no language tag, 0 not cleaned.\nLanguage tags removed: 3.\n\n\n" +
	        kEnglishClosing);
	EXPECT_EQ(temp_.Read("b c.htm"), kCleaned);
}

TEST_F(ZenityDialog, EscapePrintsNothingAndKeepsTheCurrentFolder)
{
	temp_.Write("page.html", kPage);
	EXPECT_EQ(Choose({"Escape"}), kEnglishClosing);
	EXPECT_EQ(temp_.Read("page.html"), kPage);
	EXPECT_FALSE(temp_.Has("page.bak"));
}

// ---- A dialog that cannot be shown ------------------------------------------

// The form the picker falls back to on a terminal.
const char kForm[] = "Quellmark: Select HTML Files\nHTML (*.html, *.htm): *.html;*.htm\n";
const char kFormPrompt[] = "File names (quote a name that holds spaces; an empty line cancels): ";

// A display number that no server of this machine serves.
std::string DeadDisplay()
{
	for (int number = 900;; ++number) {
		if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(number)))
			return ":" + std::to_string(number);
	}
}

struct DialogFailureCase {
	const char* name;
	bool liveDisplay;     // else a display that is gone
	const char* chooser;  // the script installed as zenity; nullptr: no chooser at all
	const char* reason;   // "%s" stands for the display's name
	bool wayland = false; // the session named by WAYLAND_DISPLAY alone
};

void PrintTo(const DialogFailureCase& value, std::ostream* out)
{
	*out << value.name;
}

class DialogFailure : public testing::TestWithParam<DialogFailureCase> {
protected:
	void SetUp() override
	{
		folder_ = fs::canonical(temp_.Path()).string();
		temp_.Write("a.html", kPage);
		if (GetParam().liveDisplay) {
			live_ = std::make_unique<VirtualDisplay>();
			ASSERT_FALSE(live_->Name().empty()) << "Xvfb did not start (scripts/test installs it)";
		}
		display_ = GetParam().wayland ? "wayland-gone" :
		    GetParam().liveDisplay ? live_->Name() : DeadDisplay();
		if (GetParam().chooser != nullptr) {
			tools_.Write("zenity", GetParam().chooser);
			fs::permissions(tools_.Path() / "zenity", fs::perms::owner_all);
		}
		reason_ = GetParam().reason;
		std::size_t mark = reason_.find("%s");
		if (mark != std::string::npos)
			reason_.replace(mark, 2, display_);
	}

	Environment DialogEnvironment() const
	{
		Environment environment = {{"LANG", "C"}, {"PATH", tools_.Path().string()},
		    {"HOME", home_.Path().string()}};
		if (GetParam().wayland) {
			environment["WAYLAND_DISPLAY"] = display_;
			environment["XDG_RUNTIME_DIR"] = tools_.Path().string();
		} else {
			environment["DISPLAY"] = display_;
		}
		return environment;
	}

	TempFolder temp_;
	TempFolder tools_;
	TempFolder home_;
	std::unique_ptr<VirtualDisplay> live_;
	std::string folder_;
	std::string display_;
	std::string reason_;
};

// On a terminal the form on the console takes over, after a line that
// says why; the names typed there are cleaned.
TEST_P(DialogFailure, OnATerminalTheNamesAreTypedInstead)
{
	TerminalRun run(Launch{{}, DialogEnvironment(), temp_.Path().string()});
	ASSERT_TRUE(run.WaitFor("\n\n>"));
	run.Type("y");
	ASSERT_TRUE(run.WaitFor(kFormPrompt)) << run.Output();
	EXPECT_EQ(run.Output(), std::string(kEnglishDisclaimer) + ">Y\n\n" +
	              "No file dialog could be opened (" + reason_ + "); type the names instead.\n" +
	              kForm + "Folder: " + folder_ + "\n" + kFormPrompt);
	run.Type("a.html\r");
	ASSERT_TRUE(run.WaitFor(kEnglishClosing));
	Ending ending = PressKeyToClose(run, "q");
	EXPECT_TRUE(ending.exited);
	EXPECT_EQ(ending.status, 0);
	EXPECT_EQ(temp_.Read("a.html"), kCleaned);
}

// With no terminal nothing can be typed: one line says that no file was
// chosen and why, and the status says that nothing was cleaned.
TEST_P(DialogFailure, WithoutATerminalOneLineSaysWhyAndTheStatusIsOne)
{
	PipeRun run = RunWithInput(Launch{{}, DialogEnvironment(), temp_.Path().string()}, "y");
	EXPECT_TRUE(run.ending.exited);
	EXPECT_EQ(run.ending.status, 1);
	EXPECT_EQ(run.output, std::string(kEnglishDisclaimer) + ">Y\n\n" +
	              "No file was chosen: no file dialog could be opened (" + reason_ + ").\n" +
	              kEnglishClosing);
	EXPECT_EQ(temp_.Contents(), (std::map<std::string, std::string>{{"a.html", kPage}}));
}

INSTANTIATE_TEST_SUITE_P(Causes, DialogFailure,
    testing::Values(
        DialogFailureCase{"DisplayGone", false, "#!/bin/sh\nexit 0\n",
            "the display %s cannot be reached"},
        DialogFailureCase{"WaylandDisplayGone", false, "#!/bin/sh\nexit 0\n",
            "the Wayland display %s cannot be reached", true},
        DialogFailureCase{"NoChooserInstalled", true, nullptr,
            "neither zenity nor kdialog is installed"},
        DialogFailureCase{"ChooserFails", true, "#!/bin/sh\nexit 3\n", "zenity ended with status 3"},
        DialogFailureCase{"ChooserKilled", true, "#!/bin/sh\nkill -KILL $$\n",
            "zenity ended by signal 9"},
        DialogFailureCase{"ChooserCannotBeStarted", true, "#!/nonexistent/shell\n",
            "zenity could not be started (No such file or directory)"}),
    [](const testing::TestParamInfo<DialogFailureCase>& info) { return std::string(info.param.name); });

}  // namespace

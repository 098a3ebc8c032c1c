/*
 * Gives each test a folder of its own under the system's temporary folder and deletes it with the
 * object. Names passed to the members are taken relative to that folder, and bytes go in and out
 * in binary mode, so line ends stay as given. The free functions read a file, build a path of a
 * set length and capture what a job prints.
 */
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "filejob/clean_job.h"

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
	std::random_device random;
	for (;;) {
		path_ = fs::temp_directory_path() / ("quellmark-test-" + std::to_string(random()));
		std::error_code error;
		// False for a name that already exists, so another number is drawn and no folder is
		// shared.
		if (fs::create_directory(path_, error))
			break;
	}
}

TempFolder::~TempFolder()
{
	std::error_code error;
	// Tests may leave folders without write or search rights.
	for (auto it = fs::recursive_directory_iterator(path_, error);
	     it != fs::recursive_directory_iterator(); it.increment(error)) {
		// The rights must be there before increment steps into the folder.
		if (it->is_directory(error))
			fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
	}
	// The walk lists only what lies below path_, so the folder itself needs its own grant.
	fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
	fs::remove_all(path_, error);
}

void TempFolder::Write(const std::string& name, const std::string& bytes) const
{
	fs::path file = path_ / name;
	fs::create_directories(file.parent_path());
	std::ofstream out(file, std::ios::binary);
	out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
	ASSERT_TRUE(out.good()) << file;
}

std::string TempFolder::Read(const std::string& name) const
{
	return ReadWholeFile(path_ / name);
}

bool TempFolder::Has(const std::string& name) const
{
	std::error_code error;
	// symlink_status looks at the link itself, so a link whose target is gone still counts.
	return fs::exists(fs::symlink_status(path_ / name, error));
}

std::map<std::string, std::string> TempFolder::Contents() const
{
	std::map<std::string, std::string> contents;
	for (const auto& entry : fs::recursive_directory_iterator(path_)) {
		// Lexically: relative() would follow a link and name its target.
		std::string name = entry.path().lexically_relative(path_).generic_string();
		// This follows links: a link to a folder is listed as a folder, but the walk does not
		// enter it.
		if (entry.is_directory())
			contents[name + "/"] = "";
		else
			contents[name] = ReadWholeFile(entry.path());
	}
	return contents;
}

// A file that cannot be opened reads as empty.
std::string ReadWholeFile(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string PathOfLength(const std::string& head, std::size_t length, char letter,
    const std::string& tail)
{
	std::string path = head;
	// length must be at least head and tail together, or the unsigned subtraction wraps. A fill of
	// 600 gives two folders of 201 bytes with their slash and 198 letters.
	std::size_t fill = length - head.size() - tail.size();
	while (fill > 250) {
		path += std::string(200, 'd') + '/';
		fill -= 201;
	}
	return path + std::string(fill, letter) + tail;
}

std::string CaptureJob(const std::string& path, const JobOptions& options)
{
	// GoogleTest allows one stdout capture at a time, so callers must not have one running.
	testing::internal::CaptureStdout();
	ProcessHtmlFile(path.c_str(), options);
	return testing::internal::GetCapturedStdout();
}

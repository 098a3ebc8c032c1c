// A fresh folder per test, removed afterwards, with helpers to set up and
// read back the files the program works on.
#ifndef QUELLMARK_TESTS_SUPPORT_TEMP_FOLDER_H
#define QUELLMARK_TESTS_SUPPORT_TEMP_FOLDER_H

#include <filesystem>
#include <map>
#include <string>

#include "filejob/clean_job.h"

class TempFolder {
public:
	TempFolder();
	~TempFolder();
	TempFolder(const TempFolder&) = delete;
	TempFolder& operator=(const TempFolder&) = delete;

	const std::filesystem::path& Path() const { return path_; }
	std::string operator/(const std::string& name) const { return (path_ / name).string(); }

	void Write(const std::string& name, const std::string& bytes) const;
	std::string Read(const std::string& name) const;
	bool Has(const std::string& name) const;

	// Every regular file and folder below, by relative name; folders as "/".
	std::map<std::string, std::string> Contents() const;

private:
	std::filesystem::path path_;
};

std::string ReadWholeFile(const std::filesystem::path& path);

// A path of exactly length bytes: head, folders of 200 bytes, a last name
// of letter bytes and then tail, each part short enough for any system.
std::string PathOfLength(const std::string& head, std::size_t length, char letter,
    const std::string& tail);

// What ProcessHtmlFile prints for path.
std::string CaptureJob(const std::string& path, const JobOptions& options = JobOptions{});

#endif

#include <cstring>

#include "filejob/html_file_job.h"
#include "platform/files.h"
#include "strip/byte_text.h"

bool IsHtmlName(const char* path)
{
	std::size_t length = std::strlen(path);
	if (length < 4)
		return false;
	if (MatchTagPrefix(path + length - 4, ".HTM"))
		return true;
	return length >= 5 && MatchTagPrefix(path + length - 5, ".HTML");
}

bool MakeSiblingName(char* name, std::size_t capacity, const char* extension)
{
	// Dots are sought under the lead-byte rule, and only one after the last
	// separator counts, so the derived names never leave the file's folder.
	// A separator byte counts even as the second byte of a character: the
	// cut is then skipped, which can only keep the names in the folder.
	bool utf8 = CurrentPathKind() == kUtf8Path;
	std::size_t stem = 0;
	bool dotSeen = false;
	for (std::size_t i = 0; name[i] != '\0'; ++i) {
		if (IsPathSeparator(name[i])) {
			dotSeen = false;
		} else if (name[i] == '.') {
			dotSeen = true;
			stem = i;
		} else if (utf8) {
			// No byte of a UTF-8 character but its first is below 0x80,
			// so every '.' and separator seen is one.
		} else if (IsLeadByte(name[i]) && name[i + 1] != '\0') {
			++i;
			if (IsPathSeparator(name[i]))
				dotSeen = false;
		}
	}
	if (!dotSeen)
		stem = std::strlen(name);
	std::size_t extensionLength = std::strlen(extension);
	if (stem + extensionLength + 1 > capacity)
		return false;
	std::memcpy(name + stem, extension, extensionLength + 1);
	return true;
}

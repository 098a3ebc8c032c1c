// Writes the unit tests' own cases into a folder, one file each, as seeds
// for the fuzz target (the corpus pages are given to it as they stand).
#include <cstdio>
#include <string>

#include "tests/support/strip_cases.h"

namespace {

bool WriteCases(const std::string& folder, const char* prefix, const StripCase* cases, std::size_t count)
{
	for (std::size_t i = 0; i < count; ++i) {
		std::string path = folder + "/" + prefix + cases[i].name;
		std::FILE* file = std::fopen(path.c_str(), "wb");
		const std::string& bytes = cases[i].input;
		bool written = file != nullptr &&
		    std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
		if (file == nullptr || std::fclose(file) != 0 || !written) {
			std::perror(path.c_str());
			return false;
		}
	}
	return true;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
		return 2;
	}
	bool written = WriteCases(argv[1], "", kStripCases, kStripCaseCount) &&
	    WriteCases(argv[1], "tags-", kTagCases, kTagCaseCount);
	return written ? 0 : 1;
}

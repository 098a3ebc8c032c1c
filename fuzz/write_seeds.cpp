// Writes the unit tests' own cases into a folder, one file each, as seeds
// for the fuzz target (the corpus pages are given to it as they stand).
#include <cstdio>
#include <string>

#include "tests/support/strip_cases.h"

int main(int argc, char** argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
		return 2;
	}
	for (std::size_t i = 0; i < kStripCaseCount; ++i) {
		std::string path = std::string(argv[1]) + "/" + kStripCases[i].name;
		std::FILE* file = std::fopen(path.c_str(), "wb");
		const std::string& bytes = kStripCases[i].input;
		bool written = file != nullptr &&
		    std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
		if (file == nullptr || std::fclose(file) != 0 || !written) {
			std::perror(path.c_str());
			return 1;
		}
	}
	return 0;
}

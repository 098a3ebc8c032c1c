#include "filejob/kept_copies.h"

namespace {

// Enough for the pages of any run the offer retries at once; past it a
// copy is not known as the run's own, and its deletion is reported.
constexpr int kKeptCopies = 1024;

FileId gKept[kKeptCopies];
int gKeptCount = 0;

}  // namespace

void RememberKeptCopy(const FileId& id)
{
	if (gKeptCount < kKeptCopies)
		gKept[gKeptCount++] = id;
}

bool IsKeptCopyOfThisRun(const char* name)
{
	FileId named;
	FileId target;
	if (gKeptCount == 0 || IdentifyName(name, &named, &target) != 0)
		return false;
	for (int i = 0; i < gKeptCount; ++i) {
		if (IsSameFile(gKept[i], named))
			return true;
	}
	return false;
}

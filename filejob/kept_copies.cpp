#include "filejob/kept_copies.h"

namespace {

// Enough for the pages of any run the offer retries at once; past it a
// copy is not known as the run's own, and its deletion is reported.
constexpr int kKeptCopies = 1024;

struct KeptCopy {
	FileId id;
	bool stranded;
};

KeptCopy gKept[kKeptCopies];
int gKeptCount = 0;

void Remember(const FileId& id, bool stranded)
{
	if (gKeptCount < kKeptCopies)
		gKept[gKeptCount++] = KeptCopy{.id = id, .stranded = stranded};
}

// A stranded copy is also kept; a kept one is not stranded.
bool IsKept(const char* name, bool stranded)
{
	FileId named;
	FileId target;
	if (gKeptCount == 0 || IdentifyName(name, &named, &target) != 0)
		return false;
	for (int i = 0; i < gKeptCount; ++i) {
		if (IsSameFile(gKept[i].id, named) && (gKept[i].stranded || !stranded))
			return true;
	}
	return false;
}

}  // namespace

void RememberKeptCopy(const FileId& id)
{
	Remember(id, false);
}

bool IsKeptCopyOfThisRun(const char* name)
{
	return IsKept(name, false);
}

void RememberStrandedCopy(const FileId& id)
{
	Remember(id, true);
}

bool IsStrandedCopyOfThisRun(const char* name)
{
	return IsKept(name, true);
}

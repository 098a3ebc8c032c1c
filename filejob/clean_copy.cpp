#include "filejob/clean_copy.h"

#include "filejob/backup_origin.h"

#include <cstdint>

#include "filejob/report.h"
#include "filejob/tags_left.h"
#include "platform/files.h"

// A crash must never leave the page's name to a copy whose bytes are not
// on the disk yet (after a crash such a page comes back empty): the copy is
// synced, and its close checked, before it takes the page's place. The
// file stays held until the renames are done.
int MakeCopyDurable(JobFiles* files)
{
	int error = SyncFile(files->temporary);
	if (error == 0)
		error = CloseKeepingHold(&files->temporary);
	return error;
}

JobOutcome PutCopyInPlace(const JobNames& names, JobFiles* files, const JobOptions& options,
    const StripStop& stop, int durable)
{
	if (durable != 0) {
		Report("Could not write the cleaned copy to the disk (%s). The file is unchanged.\n",
		    DescribeError(durable));
		DropTemporary(names);
		return kJobNotReplaced;
	}
	KeepTraitsChangedMeanwhile(&files->page, files->temporary);
	// A page that cannot be held while it stands at the temporary name is
	// not put there: the copy takes its place by two renames instead.
	bool canSwap = HoldPageForRenames(&files->page.file) == 0;
	// From here on the copy is whole and kept whatever ends the run: a
	// request to end waits until the page's report is out, so that the
	// copy is never left whole at the temporary name.
	HoldEndingSignalsToReportEnd();
	ForgetLiveTemporary(names.temporary);
	if (!ReplaceWithCleanedCopy(names, *files, options, canSwap))
		return kJobNotReplaced;
	// The copy is a new file: a second name of the page still leads to
	// the previous content.
	if (files->page.links > 1)
		Report("The file has other names (hard links); they still show its previous content.\n");
	// The copy is the page now. Its handle goes before the tags left are
	// counted on the page: Windows opens a file held for writing for no
	// one else.
	if (files->temporary != kNoFile)
		CloseFile(files->temporary);
	files->temporary = kNoFile;
	return CheckTagsLeft(names, stop, options, files->page, kJobCleaned);
}

void KeepPageTraits(const OpenedPage& page, FileHandle copy)
{
	int error = 0;
	int lost = CopyPageTraits(page, copy, &error);
	ReportLostTraits(lost, error);
}

// A chmod, chown or setfacl of the page, or a new name of it, while the
// copy waited (in a group, or through a large page's sync) is the page's
// now: the copy takes it too, and the report counts the new names.
void KeepTraitsChangedMeanwhile(OpenedPage* page, FileHandle copy)
{
	OpenedPage now = *page;
	if (copy == kNoFile || RereadPageTraits(&now) != 0 || now.changed == page->changed)
		return;
	*page = now;
	KeepPageTraits(now, copy);
}

void ReportLostTraits(int lost, int error)
{
	static const struct {
		int trait;
		const char* name;
	} kTraits[] = {
		{kTraitPermissions, "permissions"}, {kTraitOwner, "owner"}, {kTraitGroup, "group"},
		{kTraitAccessList, "access control list"}, {kTraitAttributes, "extended attributes"},
	};
	for (const auto& t : kTraits) {
		if ((lost & t.trait) != 0)
			Report("The cleaned copy could not keep the file's %s (%s).\n", t.name, DescribeError(error));
	}
	if ((lost & kTraitSetIdBits) != 0)
		Report("The cleaned copy does not keep the file's set-user-ID and set-group-ID bits: a page"
		       " is no program.\n");
	if ((lost & kTraitCapabilities) != 0)
		Report("The cleaned copy does not keep the file's capabilities (security.capability): a page"
		       " is no program.\n");
}

JobOutcome CheckTagsLeft(const JobNames& names, const StripStop& stop, const JobOptions& options,
    const OpenedPage& source, JobOutcome outcome)
{
	if (options.wholeTags || !stop.otherSpanForm)
		return outcome;
	std::int64_t left = 0;
	if (CountTagsLeft(names.path, &left) != 0)
		return outcome;
	// A cut inside a span tag of another form can leave a page with no
	// language tag that the whole-tag scan still cleans otherwise: that
	// page is not clean either.
	if (left == 0) {
		if (WholeTagScanGivesPage(source, names.path, options.lineEnds))
			return outcome;
		left = 1;
	}
	if (left == 1)
		Report("1 more language tag remains: it goes on over a line end or has other attributes"
		       " first.\n");
	else
		Report("%lld more language tags remain: their tags go on over line ends or have other"
		       " attributes first.\n", static_cast<long long>(left));
	return kJobTagsLeft;
}

void ReportLeftover(const JobNames& names, const JobFiles& files)
{
	if (files.leftover == kLeftoverDeleted)
		Report("The file that stood at %s was deleted to make the temporary file.\n",
		    names.shownTemporary);
}

void CloseJobFiles(JobFiles* files)
{
	if (files->original.file != kNoFile)
		CloseFile(files->original.file);
	if (files->temporary != kNoFile)
		CloseFile(files->temporary);
	if (files->page.file != kNoFile)
		CloseFile(files->page.file);
	files->original.file = kNoFile;
	files->temporary = kNoFile;
	files->page.file = kNoFile;
}

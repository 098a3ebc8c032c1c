#include "filejob/html_file_job.h"

#include <cstdint>
#include <cstring>

#include "filejob/report.h"
#include "platform/platform.h"
#include "strip/block_reader.h"
#include "strip/block_writer.h"
#include "strip/strip_spans.h"

namespace {

void ReportKept(const char* what, const char* name, int error, const char* cleaned)
{
	Report("Could not %s %s (%s). The file is unchanged; the cleaned copy is %s\n", what, name,
	    DescribeError(error), cleaned);
}

struct JobNames {
	char path[kPathBufferSize];
	char temporary[kPathBufferSize];
	char backup[kPathBufferSize];
};

bool DeriveNames(const char* path, JobNames* names)
{
	if (std::strlen(path) >= kPathBufferSize)
		return false;
	std::strcpy(names->path, path);
	std::strcpy(names->temporary, path);
	std::strcpy(names->backup, path);
	return MakeSiblingName(names->temporary, kPathBufferSize, ".tmp") &&
	    MakeSiblingName(names->backup, kPathBufferSize, ".bak");
}

// Opens both streams, the output whatever became of the input. On failure
// nothing stays open and both pointers are null.
bool OpenStreams(const JobNames& names, BlockReader** input, BlockWriter** output)
{
	FileHandle in = kNoFile;
	FileHandle out = kNoFile;
	OpenFileForReading(names.path, &in);
	CreateFileForWriting(names.temporary, in, &out);
	*input = in != kNoFile ? OpenBlockFileReader(in) : nullptr;
	*output = out != kNoFile ? OpenBlockFileWriter(out) : nullptr;
	if (*input != nullptr && *output != nullptr)
		return true;
	if (*input != nullptr)
		CloseBlockReader(*input);
	else if (in != kNoFile)
		CloseFile(in);
	if (*output != nullptr)
		CloseBlockWriter(*output);
	else if (out != kNoFile)
		CloseFile(out);
	*input = nullptr;
	*output = nullptr;
	return false;
}

// Puts the cleaned copy in the file's place, keeping the previous content
// as the backup. Every step is checked: whatever fails, the previous
// content stays under the file's name or the backup name, and the report
// says where each copy is.
bool ReplaceWithCleanedCopy(const JobNames& names)
{
	int error = RemoveFile(names.backup);
	if (error != 0 && error != kNoSuchFile) {
		ReportKept("delete the old backup", names.backup, error, names.temporary);
		return false;
	}
	error = RenameWithoutReplacing(names.path, names.backup);
	if (error != 0) {
		ReportKept("rename the file to", names.backup, error, names.temporary);
		return false;
	}
	error = RenameWithoutReplacing(names.temporary, names.path);
	if (error == 0)
		return true;
	int restore = RenameWithoutReplacing(names.backup, names.path);
	if (restore == 0) {
		ReportKept("rename the cleaned copy to", names.path, error, names.temporary);
		return false;
	}
	Report("Could not rename the cleaned copy to %s (%s). The previous content is %s;"
	       " the cleaned copy is %s\n",
	    names.path, DescribeError(error), names.backup, names.temporary);
	return false;
}

void DropTemporary(const JobNames& names)
{
	int error = RemoveFile(names.temporary);
	if (error != 0 && error != kNoSuchFile)
		Report("Could not delete the temporary file %s (%s).\n", names.temporary, DescribeError(error));
}

JobOutcome CleanFile(const JobNames& names)
{
	BlockReader* input = nullptr;
	BlockWriter* output = nullptr;
	if (!OpenStreams(names, &input, &output)) {
		Report("Could not open file.\n");
		return kJobOpenFailed;
	}
	std::int64_t removed = 0;
	int result = StripSpans(input, output, &removed);
	CloseBlockReader(input);
	// The last bytes reach the disk only at close: a failure there is a
	// write error like any other, and a cut-short copy must not be used.
	int closed = CloseBlockWriter(output);
	if (result == 0)
		result = closed;
	if (result != 0) {
		Report("Error %d\n", result);
		return result == kStripTagUnended ? kJobTagUnended : kJobRunFailed;
	}
	if (removed > 0) {
		Report("%lld tags have been removed.\n", static_cast<long long>(removed));
		return ReplaceWithCleanedCopy(names) ? kJobCleaned : kJobNotReplaced;
	}
	Report("No tag has been removed.\n");
	DropTemporary(names);
	return kJobNothingToClean;
}

}  // namespace

bool IsJobFailure(JobOutcome outcome)
{
	return outcome != kJobNotHtml && outcome != kJobCleaned && outcome != kJobNothingToClean;
}

JobOutcome ProcessHtmlFile(const char* path)
{
	if (!IsHtmlName(path)) {
		Report("%s is not a HTML file. Skipping.\n", path);
		Report("\n\n");
		return kJobNotHtml;
	}
	JobNames names;
	bool fits = DeriveNames(path, &names);
	Report("FILE : %s\n", path);
	JobOutcome outcome = kJobPathTooLong;
	if (fits)
		outcome = CleanFile(names);
	else
		Report("The path is too long: it and its .tmp and .bak names must be shorter"
		       " than 260 bytes. The file is unchanged.\n");
	Report("\n\n");
	return outcome;
}

/*
 * Sorts job outcomes into failure or success.
 */
#include "filejob/job_outcome.h"

bool IsJobFailure(JobOutcome outcome)
{
	// A newly added outcome counts as failure unless listed.
	return outcome != kJobNotHtml && outcome != kJobCleaned && outcome != kJobNothingToClean;
}

JobEnd EndOfJob(JobOutcome outcome)
{
	return IsJobFailure(outcome) ? kJobWentWrong : kJobWentWell;
}

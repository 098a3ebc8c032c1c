// Cleans each file named on the command line, in order.
#include "filejob/html_file_job.h"

int main(int argc, char** argv)
{
	for (int i = 1; i < argc; ++i)
		ProcessHtmlFile(argv[i]);
	return 0;
}

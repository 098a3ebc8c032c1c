/*
 * Turns the command line into a RunOptions and prints the help and version texts. ParseOptions
 * goes through the arguments once: IsOption decides whether one is an option, TakeOption applies
 * it, and the rest become paths. Two constant tables drive this, one whose rows each name a bool
 * to set and one whose rows each hold a line-end value. The dash, double-dash and Windows slash
 * spellings are looked up in these tables, and PrintHelp lists the first. An unknown option is
 * reported once, and the false it yields travels up to end the parse.
 */
#include "console/options.h"

#include <cstring>

#include "filejob/report.h"
#include "strip/byte_text.h"

namespace {

struct OptionRule {
	// Matched with its case after a dash; '\0' marks an option that has only a name.
	char letter;
	const char* name;
	// A pointer to a member, so one table can set any bool of RunOptions. In
	// options->*option->flag the plain arrow binds first: it reads options->*(option->flag).
	bool RunOptions::*flag;
	// A text that goes on over a line end carries its own indent of 17 spaces, the column where
	// PrintHelp starts the first line.
	const char* help;
};

// The order here is the order in the help. Letters must differ by more than case: the slash
// spelling folds case and takes the first row that fits, so a 'v' added below 'V' could not be
// reached as /v.
const OptionRule kOptions[] = {
	{'h', "help", &RunOptions::help, "show this help and end"},
	{'V', "version", &RunOptions::version, "show the version and end"},
	{'y', "yes", &RunOptions::yes,
	    "answer Y to the disclaimer, clean each page with the whole-tag\n"
	    "                 scan at once (the offer taken before it is made), and end\n"
	    "                 without waiting for a key (for scripts)"},
	{'a', "all", &RunOptions::all,
	    "clean every page with the whole-tag scan (see Scans), for\n"
	    "                 pages whose tags go on over line ends, as Word's do"},
	{'c', "check", &RunOptions::check,
	    "change nothing: list each page a run with --yes would change,\n"
	    "                 with its count of language tags, and a total (see Checks)"},
	{'\0', "diff", &RunOptions::diff,
	    "as --check, with a unified diff of each such page (patch -p0)"},
	{'q', "quiet", &RunOptions::quiet,
	    "print only what went wrong and the summary; with --yes not\n"
	    "                 even the disclaimer"},
	{'\0', "restore", &RunOptions::restore,
	    "undo a run: put back each page's original from its backup\n"
	    "                 (see Undo); with --check, list what would be restored"},
	{'\0', "remove-backups", &RunOptions::removeBackups,
	    "delete each page's backup that holds its original, and the\n"
	    "                 partial copies of pages in \"Error -1\"; leave every other\n"
	    "                 .bak and .tmp, saying why; with --check, only list them\n"
	    "                 (see Undo)"},
};

// Options with no letter that choose how line ends are written.
struct LineEndOption {
	const char* name;
	LineEnds lineEnds;
};

// A name must not stand in both tables: the double-dash spelling looks here first, the slash
// spelling looks in kOptions first.
const LineEndOption kLineEndOptions[] = {
	{"crlf", kBareLfAsCrLf},
	{"keep-line-ends", kKeepLineEnds},
};

// False only means that the name is not in this table, with nothing written; TakeOption then tries
// FindName before it rejects the argument.
bool TakeLineEndOption(const char* name, RunOptions* options)
{
	for (const LineEndOption& option : kLineEndOptions) {
		if (std::strcmp(option.name, name) == 0) {
			// Each such option overwrites the value, so after --crlf --keep-line-ends the line
			// ends are kept.
			options->lineEnds = option.lineEnds;
			return true;
		}
	}
	return false;
}

// An option without a letter has '\0', which no argument's letter is.
const OptionRule* FindLetter(char letter)
{
	for (const OptionRule& option : kOptions) {
		if (option.letter == letter)
			return &option;
	}
	return nullptr;
}

const OptionRule* FindName(const char* name)
{
	for (const OptionRule& option : kOptions) {
		if (std::strcmp(option.name, name) == 0)
			return &option;
	}
	return nullptr;
}

// The false result lets a caller report and fail in one statement. TakeLetters passes only the
// letter at fault, TakeOption the whole argument.
bool RejectOption(const char* text)
{
	Report("quellmark: unknown option %s (see quellmark --help)\n", text);
	return false;
}

// "-yh" is "-y -h"; a letter it does not know rejects the whole argument.
bool TakeLetters(const char* argument, RunOptions* options)
{
	// Starts after the dash. IsOption has seen that at least one letter follows, so a lone "-"
	// does not come here.
	for (const char* letter = argument + 1; *letter != '\0'; ++letter) {
		const OptionRule* option = FindLetter(*letter);
		if (option == nullptr) {
			// Room for the dash, one letter and the end: "-yx" is reported as "-x".
			char text[3] = {'-', *letter, '\0'};
			return RejectOption(text);
		}
		// Set at once, so "-yx" has already set yes when x is rejected; after a false result the
		// options are only partly filled.
		options->*option->flag = true;
	}
	return true;
}

#if defined(_WIN32)
// The same text but for the case of its letters.
bool IsSameFolded(const char* text, const char* name)
{
	// The equal lengths make a prefix match a whole one: "yesterday" begins with "yes", but 9 is
	// not 3.
	return std::strlen(text) == std::strlen(name) && MatchTagPrefix(text, name);
}

// Windows spells an option of the table with a slash, in any case: /y,
// /A, /yes, /All, and /? for the help. Only these are options: any other
// text that begins with a slash is a path of the current drive
// ("/site/index.htm").
const OptionRule* FindWindowsOption(const char* argument)
{
	// A lone "/" stays a path. This also means that at least one character follows the slash in
	// the comparisons below.
	if (argument[0] != '/' || argument[1] == '\0')
		return nullptr;
	// '?' is no letter of the table, so it borrows the row of 'h'.
	if (std::strcmp(argument, "/?") == 0)
		return FindLetter('h');
	for (const OptionRule& option : kOptions) {
		// The letter as a string, for IsSameFolded. For '\0' it is empty and matches nothing, as
		// the text after the slash is never empty; such a row is found by its name alone.
		const char letter[2] = {option.letter, '\0'};
		if (IsSameFolded(argument + 1, letter) || IsSameFolded(argument + 1, option.name))
			return &option;
	}
	return nullptr;
}
#endif

#if defined(_WIN32)
// /crlf and /keep-line-ends, in any case.
const LineEndOption* FindWindowsLineEndOption(const char* argument)
{
	// The comparison below skips the first character unseen, so without this test "-crlf" would
	// match as well.
	if (argument[0] != '/')
		return nullptr;
	for (const LineEndOption& option : kLineEndOptions) {
		if (IsSameFolded(argument + 1, option.name))
			return &option;
	}
	return nullptr;
}
#endif

// Expects an argument that IsOption accepted, and never the bare "--", which ParseOptions takes
// itself.
bool TakeOption(const char* argument, RunOptions* options)
{
#if defined(_WIN32)
	// The slash spellings must be tried before the dash rules. "/yes" has no '-' in second place
	// and would go to TakeLetters, which would set yes and then reject 'e'.
	if (const OptionRule* option = FindWindowsOption(argument)) {
		options->*option->flag = true;
		return true;
	}
	if (const LineEndOption* option = FindWindowsLineEndOption(argument)) {
		options->lineEnds = option->lineEnds;
		return true;
	}
#endif
	// The second character tells the forms apart: "-all" is the letters a, l, l, while "--all" is
	// a name.
	if (argument[1] != '-')
		return TakeLetters(argument, options);
	if (TakeLineEndOption(argument + 2, options))
		return true;
	// Names are compared whole and with their case, so "--rest" and "--All" are both unknown.
	const OptionRule* option = FindName(argument + 2);
	if (option == nullptr)
		return RejectOption(argument);
	options->*option->flag = true;
	return true;
}

// A lone "-" and an empty argument are paths. Any other text that begins with a dash is an option,
// known or not, so a mistyped one is rejected and not taken for a page.
bool IsOption(const char* argument)
{
#if defined(_WIN32)
	// The same lookups as in TakeOption, so a slash argument accepted here is sure to be taken
	// there.
	if (FindWindowsOption(argument) != nullptr || FindWindowsLineEndOption(argument) != nullptr)
		return true;
#endif
	return argument[0] == '-' && argument[1] != '\0';
}

}  // namespace

// Only adds to what options holds, so the caller passes a fresh one. The paths are pointers into
// argv, not copies: argv must outlive them.
bool ParseOptions(int argc, char** argv, RunOptions* options)
{
	bool optionsEnded = false;
	for (int i = 1; i < argc; ++i) {
		const char* argument = argv[i];
		// Only the first "--" is dropped. From "a -- -y --" the paths are a, -y and --, and yes
		// stays false.
		if (!optionsEnded && std::strcmp(argument, "--") == 0) {
			optionsEnded = true;
		} else if (!optionsEnded && IsOption(argument)) {
			if (!TakeOption(argument, options))
				return false;
		} else {
			options->paths.push_back(argument);
#if defined(_WIN32)
			// In addition to paths, not instead of it, so the order of paths is kept. After "--" a
			// leading slash is meant as typed and is not noted.
			if (!optionsEnded && argument[0] == '/')
				options->slashPaths.push_back(argument);
#endif
		}
	}
	return true;
}

void PrintHelp()
{
	// The long texts here are format strings, so a percent sign added to one must be doubled. The
	// help of a table row is an argument and needs no such care.
	Report("Usage: quellmark [OPTION]... [FILE or FOLDER]...\n"
	       "Removes each <span lang=...> tag, and the </span> that closes it, from HTML\n"
	       "pages; every other byte stays as it was. Each FILE whose name ends in .htm or\n"
	       ".html is cleaned; each FOLDER is walked and every such file below it is\n"
	       "cleaned, folder by folder in byte order of names (links to folders, hidden\n"
	       "folders and _vti_ folders are passed over). With no names, a file dialog opens.\n"
	       "First the disclaimer asks for Y or N; at the end a key closes the window.\n"
	       "\n"
	       "Options:\n");
	// The column is 17 wide in both one-line forms: 8 characters up to the dashes, 8 for the name
	// and a space. "remove-backups" has 14 characters and takes the first form. Only rows without
	// a letter are tested for length, so a name with a letter should stay within 8.
	for (const OptionRule& option : kOptions) {
		// A name too long for its column stands on a line of its own.
		if (option.letter == '\0' && std::strlen(option.name) > 8)
			Report("      --%s\n                 %s\n", option.name, option.help);
		else if (option.letter == '\0')
			Report("      --%-8s %s\n", option.name, option.help);
		else
			Report("  -%c, --%-8s %s\n", option.letter, option.name, option.help);
	}
#if defined(_WIN32)
	// Written by hand, not from the table: a new option shows up in the loop above but must be
	// added here too.
	Report("  /?             show this help and end\n"
	       "  /y, /a, /c, /q, /V\n"
	       "                 the same as -y, -a, -c, -q, -V, in any case (also /yes, /all,\n"
	       "                 /check, /diff, /quiet, /restore, /remove-backups, /crlf,\n"
	       "                 /keep-line-ends, /help, /version); any other name that\n"
	       "                 begins with / is a path, and one that names nothing stops\n"
	       "                 the run before it starts (after --, it is only a path)\n");
#endif
	// The default is marked by asking SystemLineEnds, which also initialises RunOptions, so the
	// help agrees with what a run without these options does.
	Report("      --crlf     write each line feed that has no carriage return before it\n"
	       "                 as CR LF, as Windows' text mode does%s\n"
	       "      --keep-line-ends\n"
	       "                 write every line end as it is in the page%s\n",
	    SystemLineEnds() == kBareLfAsCrLf ? " (the default here)" : "",
	    SystemLineEnds() == kKeepLineEnds ? " (the default here)" : "");
	Report("  --             end the options; a file named -name is also reached as ./-name\n"
	       "\n"
	       "A language tag is a <span tag with whitespace after its name and an attribute\n"
	       "named lang, wherever it stands: comments, scripts and styles are cleaned too.\n"
	       "A '>' in a quoted value ends no tag. It goes with the </span> that closes it.\n"
	       "Scans: the line scan (the default) removes the tags that begin with exactly\n"
	       "\"<span lang=\" and end on their line. A page whose tag goes on in the next\n"
	       "line (editors such as Word wrap long tags) ends in \"Error -1\" and is left\n"
	       "as it was; a page that still holds language tags of other forms gets a\n"
	       "line that counts them. After such a run the program offers to clean those\n"
	       "pages with the whole-tag scan (Y or N), a page cleaned in the run from its\n"
	       "backup. --all uses the whole-tag scan for every page: each tag is read whole,\n"
	       "over line ends, with lang anywhere among its attributes. Both scans give the\n"
	       "same page where the line scan cleans it whole. A language tag that does not\n"
	       "end within 4,095 bytes gives \"Error -1\".\n"
	       "\n"
	       "Files: for a page NAME.html (or NAME.htm), NAME.tmp beside it is the cleaned\n"
	       "copy while it is written; once tags are removed it takes the page's place and\n"
	       "NAME.bak keeps the previous content. An older NAME.bak is replaced, unless\n"
	       "it holds the page's original (cleaned again, it gives the page as it is):\n"
	       "then it is kept. One made for another page in the same run, or that holds\n"
	       "the original of its .htm/.html namesake, is kept too: NAME.html.bak is used.\n"
	       "\n"
	       "Checks: --check and --diff read each page a run would, with the scans a run\n"
	       "with --yes would use, and write nothing: no NAME.tmp, no NAME.bak, no page\n"
	       "touched. They ask nothing and do not wait. For a site's build script:\n"
	       "  quellmark --check site/ || exit 1\n"
	       "  quellmark --diff site/ | less\n"
	       "  quellmark --diff site/ > clean.patch   (then patch -p0 < clean.patch)\n"
	       "\n"
	       "Undo: --restore walks the pages as a run does and puts each page's backup\n"
	       "(its name with .bak added, as NAME.html.bak, else NAME.bak) back in its\n"
	       "place in one step, with the backup's permissions and owner, when that\n"
	       "backup cleaned again gives exactly the page as it is now. A page edited\n"
	       "since, or whose backup is another page's, is listed and left as it is;\n"
	       "a page without a backup is only counted. It asks the disclaimer as a\n"
	       "run does:\n"
	       "  quellmark --check --restore site/   (lists what would be restored)\n"
	       "  quellmark --yes --restore site/\n"
	       "Before uploading: --remove-backups deletes a page's backup only where\n"
	       "--restore would put it back, and NAME.tmp only where it is what cleaning\n"
	       "the page stops at; any other .bak or .tmp stays, with a line saying why:\n"
	       "  quellmark --check --remove-backups site/   (lists what would go)\n"
	       "  quellmark --yes --remove-backups site/\n"
	       "\n"
	       "Exit status:\n"
	       "  0  every page was cleaned (no language tag left) or had no language tag,\n"
	       "     or the answer was N; with --check or --diff: no page would change;\n"
	       "     with --restore: every page with a backup got (or would get) its\n"
	       "     original back\n"
	       "  1  a page could not be cleaned, a folder could not be read, or the input\n"
	       "     ended before Y or N; with --check or --diff: a page would change,\n"
	       "     or could not be read or cleaned; with --restore: a page with a backup\n"
	       "     was left as it is; with --remove-backups: a .bak or .tmp was left\n"
	       "  2  an unknown option, or --diff with --restore or --remove-backups\n");
}

void PrintVersion()
{
	Report("quellmark %s\n"
	       "No licence has been stated for Quellmark yet.\n",
	    QUELLMARK_VERSION);
}

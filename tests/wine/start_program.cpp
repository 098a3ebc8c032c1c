// Starts a program the way Windows itself would, with names that need not
// survive the trip through a host's character set:
//
//   start_program TARGET [ARGUMENT...]
//
// TARGET is a program or a shortcut (.lnk), which is resolved as Explorer
// resolves one when pages are sent to it: its target, its own arguments and
// its working folder, with the arguments appended. In TARGET and each
// ARGUMENT, {U+XXXX} stands for one UTF-16 unit (four hex digits), so that any name can be
// passed on an ASCII command line. The program gets this program's
// standard handles and the command line through CreateProcessW; the exit
// status is the program's, or 3 when it could not be started. A Ctrl-C on
// the console is the program's to handle: this one waits for it to end.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool IsEscape(const char* at)
{
	if (std::strncmp(at, "{U+", 3) != 0 || at[7] != '}')
		return false;
	for (int i = 3; i < 7; ++i) {
		if (!std::isxdigit(static_cast<unsigned char>(at[i])))
			return false;
	}
	return true;
}

std::wstring Decode(const char* text)
{
	std::wstring wide;
	for (const char* at = text; *at != '\0'; ++at) {
		if (std::strlen(at) >= 8 && IsEscape(at)) {
			wide += static_cast<wchar_t>(std::strtoul(at + 3, nullptr, 16));
			at += 7;
		} else {
			wide += static_cast<wchar_t>(static_cast<unsigned char>(*at));
		}
	}
	return wide;
}

// The quoting that CommandLineToArgvW and the C runtimes undo.
std::wstring Quote(const std::wstring& argument)
{
	std::wstring quoted = L"\"";
	std::size_t backslashes = 0;
	for (wchar_t c : argument) {
		if (c == L'\\') {
			++backslashes;
			continue;
		}
		quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
		backslashes = 0;
		quoted += c;
	}
	quoted.append(2 * backslashes, L'\\');
	return quoted + L"\"";
}

bool IsShortcut(const std::wstring& path)
{
	return path.size() > 4 && _wcsicmp(path.c_str() + path.size() - 4, L".lnk") == 0;
}

// The target, arguments and working folder of a shortcut.
bool ResolveShortcut(const std::wstring& link, std::wstring* target, std::wstring* arguments,
    std::wstring* folder)
{
	IShellLinkW* shellLink = nullptr;
	if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
	        reinterpret_cast<void**>(&shellLink))))
		return false;
	IPersistFile* file = nullptr;
	bool resolved = false;
	if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
		wchar_t text[MAX_PATH * 4];
		if (SUCCEEDED(file->Load(link.c_str(), STGM_READ)) &&
		    shellLink->GetPath(text, MAX_PATH * 4, nullptr, 0) == S_OK) {
			*target = text;
			if (SUCCEEDED(shellLink->GetArguments(text, MAX_PATH * 4)))
				*arguments = text;
			if (SUCCEEDED(shellLink->GetWorkingDirectory(text, MAX_PATH * 4)))
				*folder = text;
			resolved = true;
		}
		file->Release();
	}
	shellLink->Release();
	return resolved;
}

BOOL WINAPI LetControlPass(DWORD)
{
	return TRUE;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc < 2) {
		std::fprintf(stderr, "usage: start_program TARGET [ARGUMENT...]\n");
		return 2;
	}
	SetConsoleCtrlHandler(LetControlPass, TRUE);
	CoInitialize(nullptr);
	std::wstring target = Decode(argv[1]);
	std::wstring command = Quote(target);
	std::wstring folder;
	if (IsShortcut(target)) {
		std::wstring arguments;
		if (!ResolveShortcut(target, &target, &arguments, &folder)) {
			std::fprintf(stderr, "start_program: cannot resolve the shortcut %s\n", argv[1]);
			return 3;
		}
		command = Quote(target);
		if (!arguments.empty())
			command += L" " + arguments;
	}
	for (int i = 2; i < argc; ++i)
		command += L" " + Quote(Decode(argv[i]));

	STARTUPINFOW startup = {};
	startup.cb = sizeof startup;
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
	startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
	startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
	PROCESS_INFORMATION process = {};
	if (!CreateProcessW(target.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr,
	        folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
		std::fprintf(stderr, "start_program: cannot start %s (%lu)\n", argv[1], GetLastError());
		return 3;
	}
	WaitForSingleObject(process.hProcess, INFINITE);
	DWORD status = 3;
	GetExitCodeProcess(process.hProcess, &status);
	return static_cast<int>(status);
}

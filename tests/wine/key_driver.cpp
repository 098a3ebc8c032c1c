// Starts a program on this console and types on its keyboard, the way a
// user at the console window would: key events written into the console's
// input with WriteConsoleInputA.
//
//   key_driver OUTPUT STEP... -- PROGRAM [ARGUMENT...]
//
// OUTPUT is the file that gets the program's standard output, or "-" to
// leave it on the console. Steps, in order:
//   type:TEXT      a press and release of the key of each character
//   char:XXXX      a press and release that types the character U+XXXX, as
//                  an input method does (no key of its own)
//   key:NAME       a key without a character: up, enter, escape, shift
//   until:TEXT     waits until TEXT (UTF-8) is in the output or on the screen
//   sleep:MS       waits MS milliseconds
//   running        fails unless the program is still running
//   codepage:CP    sets the console's output code page (before the start)
//   screen:FILE    writes the screen's text to FILE as UTF-8
//   exists:FILE    waits until a file FILE names exists (wildcards allowed)
//   ctrlc          sends Ctrl-C to every program on the console (the
//                  driver itself lets it pass)
// Exits with the program's status, or 90 + n when step n failed, or 124
// when the program outlived the time allowed.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD kStepTimeout = 20000;
constexpr DWORD kEndTimeout = 20000;

HANDLE consoleInput = INVALID_HANDLE_VALUE;
std::string outputPath;

std::string Quote(const std::string& argument)
{
	std::string quoted = "\"";
	for (char c : argument) {
		if (c == '"')
			quoted += '\\';
		quoted += c;
	}
	return quoted + "\"";
}

void WriteKey(WORD virtualKey, char character)
{
	INPUT_RECORD records[2] = {};
	for (int i = 0; i < 2; ++i) {
		KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
		records[i].EventType = KEY_EVENT;
		key.bKeyDown = i == 0;
		key.wRepeatCount = 1;
		key.wVirtualKeyCode = virtualKey;
		key.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC));
		key.uChar.AsciiChar = character;
	}
	DWORD written = 0;
	if (!WriteConsoleInputA(consoleInput, records, 2, &written) || written != 2)
		std::fprintf(stderr, "key_driver: WriteConsoleInputA failed (%lu)\n", GetLastError());
}

bool TypeCharacter(const char* hex)
{
	INPUT_RECORD records[2] = {};
	for (int i = 0; i < 2; ++i) {
		KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
		records[i].EventType = KEY_EVENT;
		key.bKeyDown = i == 0;
		key.wRepeatCount = 1;
		key.wVirtualKeyCode = VK_PACKET;
		key.uChar.UnicodeChar = static_cast<WCHAR>(std::strtoul(hex, nullptr, 16));
	}
	DWORD written = 0;
	return WriteConsoleInputW(consoleInput, records, 2, &written) && written == 2;
}

bool TypeText(const char* text)
{
	for (; *text != '\0'; ++text) {
		SHORT scan = VkKeyScanA(*text);
		WriteKey(scan == -1 ? 0 : static_cast<WORD>(scan & 0xFF), *text);
	}
	return true;
}

bool TypeNamedKey(const std::string& name)
{
	const struct {
		const char* name;
		WORD key;
		char character;
	} keys[] = {
		{"up", VK_UP, 0}, {"enter", VK_RETURN, '\r'}, {"escape", VK_ESCAPE, 0x1B},
		{"shift", VK_SHIFT, 0},
	};
	for (const auto& k : keys) {
		if (name == k.name) {
			WriteKey(k.key, k.character);
			return true;
		}
	}
	return false;
}

std::string ScreenText()
{
	HANDLE screen = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
	    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
	CONSOLE_SCREEN_BUFFER_INFO info;
	std::string text;
	if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info))
		return text;
	std::vector<wchar_t> row(info.dwSize.X);
	for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
		DWORD got = 0;
		COORD at = {0, y};
		ReadConsoleOutputCharacterW(screen, row.data(), info.dwSize.X, at, &got);
		while (got > 0 && row[got - 1] == L' ')
			--got;
		char line[4096];
		int length = WideCharToMultiByte(CP_UTF8, 0, row.data(), static_cast<int>(got), line,
		    sizeof line, nullptr, nullptr);
		text.append(line, length > 0 ? length : 0);
		text += '\n';
	}
	CloseHandle(screen);
	return text;
}

std::string OutputText()
{
	if (outputPath == "-")
		return ScreenText();
	std::string text;
	if (FILE* file = std::fopen(outputPath.c_str(), "rb")) {
		char buffer[4096];
		std::size_t got;
		while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
			text.append(buffer, got);
		std::fclose(file);
	}
	return text;
}

bool WaitForText(const char* text)
{
	DWORD start = GetTickCount();
	while (OutputText().find(text) == std::string::npos) {
		if (GetTickCount() - start > kStepTimeout)
			return false;
		Sleep(20);
	}
	return true;
}

bool WaitForFile(const char* path)
{
	DWORD start = GetTickCount();
	for (;;) {
		WIN32_FIND_DATAA found;
		HANDLE search = FindFirstFileA(path, &found);
		if (search != INVALID_HANDLE_VALUE) {
			FindClose(search);
			return true;
		}
		if (GetTickCount() - start > kStepTimeout)
			return false;
		Sleep(5);
	}
}

// The driver outlives the Ctrl-C it sends; a handler is not inherited, as
// ignoring the key would be, so the program meets it as a user's.
BOOL WINAPI LetControlPass(DWORD)
{
	return TRUE;
}

bool WriteScreen(const char* path)
{
	FILE* file = std::fopen(path, "wb");
	if (file == nullptr)
		return false;
	std::string text = ScreenText();
	std::fwrite(text.data(), 1, text.size(), file);
	return std::fclose(file) == 0;
}

bool RunStep(const std::string& step, HANDLE process)
{
	std::size_t colon = step.find(':');
	std::string kind = step.substr(0, colon);
	std::string value = colon == std::string::npos ? "" : step.substr(colon + 1);
	if (kind == "type")
		return TypeText(value.c_str());
	if (kind == "key")
		return TypeNamedKey(value);
	if (kind == "char")
		return TypeCharacter(value.c_str());
	if (kind == "until")
		return WaitForText(value.c_str());
	if (kind == "sleep") {
		Sleep(static_cast<DWORD>(std::atoi(value.c_str())));
		return true;
	}
	if (kind == "running")
		return WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
	if (kind == "screen")
		return WriteScreen(value.c_str());
	if (kind == "exists")
		return WaitForFile(value.c_str());
	if (kind == "ctrlc")
		return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
	if (kind == "codepage")
		return true;  // set before the program starts
	return false;
}

HANDLE Inheritable(HANDLE handle)
{
	SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
	return handle;
}

}  // namespace

int main(int argc, char** argv)
{
	int separator = 1;
	while (separator < argc && std::strcmp(argv[separator], "--") != 0)
		++separator;
	if (argc < 3 || separator + 1 >= argc) {
		std::fprintf(stderr, "usage: key_driver OUTPUT STEP... -- PROGRAM [ARGUMENT...]\n");
		return 2;
	}
	outputPath = argv[1];
	consoleInput = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
	    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
	if (consoleInput == INVALID_HANDLE_VALUE) {
		std::fprintf(stderr, "key_driver: no console input (%lu)\n", GetLastError());
		return 3;
	}
	SetConsoleCtrlHandler(LetControlPass, TRUE);
	for (int i = 2; i < separator; ++i) {
		if (std::strncmp(argv[i], "codepage:", 9) == 0)
			SetConsoleOutputCP(static_cast<UINT>(std::atoi(argv[i] + 9)));
	}

	STARTUPINFOA startup = {};
	startup.cb = sizeof startup;
	HANDLE output = INVALID_HANDLE_VALUE;
	if (outputPath != "-") {
		SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
		output = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
		    &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
		if (output == INVALID_HANDLE_VALUE) {
			std::fprintf(stderr, "key_driver: cannot create %s\n", outputPath.c_str());
			return 3;
		}
		startup.dwFlags = STARTF_USESTDHANDLES;
		startup.hStdInput = Inheritable(consoleInput);
		startup.hStdOutput = output;
		startup.hStdError = output;
	}
	std::string command;
	for (int i = separator + 1; i < argc; ++i) {
		if (!command.empty())
			command += ' ';
		command += Quote(argv[i]);
	}
	PROCESS_INFORMATION process = {};
	if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
	        &startup, &process)) {
		std::fprintf(stderr, "key_driver: cannot start %s (%lu)\n", command.c_str(), GetLastError());
		return 3;
	}
	int failed = 0;
	for (int i = 2; i < separator && failed == 0; ++i) {
		if (!RunStep(argv[i], process.hProcess)) {
			std::fprintf(stderr, "key_driver: step %d (%s) failed\n", i - 1, argv[i]);
			failed = 90 + i - 1;
		}
	}
	if (WaitForSingleObject(process.hProcess, failed != 0 ? 0 : kEndTimeout) != WAIT_OBJECT_0) {
		TerminateProcess(process.hProcess, 124);
		WaitForSingleObject(process.hProcess, INFINITE);
		return failed != 0 ? failed : 124;
	}
	DWORD status = 0;
	GetExitCodeProcess(process.hProcess, &status);
	if (output != INVALID_HANDLE_VALUE)
		CloseHandle(output);
	return failed != 0 ? failed : static_cast<int>(status);
}

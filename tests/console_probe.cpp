// Runs cadre.exe in the current folder in a console and prints that
// console's output code page as "OEM WHILE AFTER": the system's OEM page,
// the page while cadre waits for Enter, the page once it has ended.
//   console_probe own CADRE      a console window of cadre's own, as a
//                                double click gives
//   console_probe shared CADRE   the probe's console, shared, on page 850
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

static bool exists(const char *name)
{
	return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
}

static void press_enter()
{
	INPUT_RECORD keys[2] = {};
	for (int i = 0; i < 2; ++i) {
		keys[i].EventType = KEY_EVENT;
		keys[i].Event.KeyEvent.bKeyDown = i == 0;
		keys[i].Event.KeyEvent.wRepeatCount = 1;
		keys[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
		keys[i].Event.KeyEvent.uChar.AsciiChar = '\r';
	}
	DWORD written = 0;
	WriteConsoleInputA(GetStdHandle(STD_INPUT_HANDLE), keys, 2, &written);
}

static HANDLE open_console_input()
{
	return CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
			   nullptr, OPEN_EXISTING, 0, nullptr);
}

int main(int argc, char **argv)
{
	if (argc != 3)
		return 2;
	const bool own = std::strcmp(argv[1], "own") == 0;
	std::string command = std::string("\"") + argv[2] + "\"";
	DeleteFileA("cadre_out.bmp");

	if (!own) {
		FreeConsole();
		if (!AllocConsole() || !SetConsoleOutputCP(850))
			return 3;
	}
	STARTUPINFOA si = {};
	si.cb = sizeof si;
	PROCESS_INFORMATION pi = {};
	if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE,
			    own ? CREATE_NEW_CONSOLE : 0, nullptr, nullptr, &si, &pi))
		return 4;
	// The result appears after cadre has looked at its console: attaching
	// earlier would make the console a shared one.
	for (int i = 0; i < 3000 && !exists("cadre_out.bmp"); ++i)
		Sleep(10);
	if (own) {
		FreeConsole();
		for (int i = 0; i < 300 && !AttachConsole(pi.dwProcessId); ++i)
			Sleep(10);
	}
	SetStdHandle(STD_INPUT_HANDLE, open_console_input());
	Sleep(200);
	const UINT during = GetConsoleOutputCP();
	press_enter();
	if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0)
		return 5;
	const UINT after = GetConsoleOutputCP();
	std::printf("%u %u %u\n", GetOEMCP(), during, after);
	return 0;
}

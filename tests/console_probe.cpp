// Runs cadre.exe in the current folder in a console and prints that
// console's output code page as "OEM WHILE AFTER SHOWN": the system's OEM
// page, the page while cadre waits for Enter, the page once it has ended,
// and 1 if the window shows "trouv\u00e9" while cadre waits, else 0.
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

static HANDLE open_console(const char *name)
{
	return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
			   nullptr, OPEN_EXISTING, 0, nullptr);
}

// The window's characters, as the console holds them, whatever its page.
static bool shows(const wchar_t *text)
{
	HANDLE screen = open_console("CONOUT$");
	CONSOLE_SCREEN_BUFFER_INFO info;
	if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info))
		return false;
	std::wstring cells(static_cast<std::size_t>(info.dwSize.X) * (info.dwCursorPosition.Y + 1), L' ');
	DWORD read = 0;
	ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()), COORD{0, 0}, &read);
	CloseHandle(screen);
	return cells.find(text) != std::wstring::npos;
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
	SetStdHandle(STD_INPUT_HANDLE, open_console("CONIN$"));
	Sleep(200);
	const UINT during = GetConsoleOutputCP();
	const bool shown = shows(L"trouv\u00e9");
	press_enter();
	if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0)
		return 5;
	const UINT after = GetConsoleOutputCP();
	std::printf("%u %u %u %d\n", GetOEMCP(), during, after, shown ? 1 : 0);
	return 0;
}

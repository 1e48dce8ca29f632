// Starts a window program as Windows does when it is typed in a console: the program gets no
// console of its own and no standard handles (Wine would hand it the console's), so it sees
// what a user's PC gives it. Waits for it, as the console it shares stays the parent's, and
// prints its exit status. A Ctrl+C typed meanwhile goes to every program on the console: this
// one lets it pass, as cmd does while it waits, so that what the program does with it is its
// own (a handler is not inherited, as ignoring Ctrl+C outright would be).
//   start_from_console.exe PROGRAM
#include <windows.h>

#include <cstdio>
#include <string>

BOOL WINAPI ignore_interrupt(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: start_from_console PROGRAM\n");
        return 2;
    }
    SetConsoleCtrlHandler(ignore_interrupt, TRUE);
    std::wstring command_line = L"\"" + std::wstring(argv[1]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // all three null
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[1], command_line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                        nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "start_from_console: error %lu starting it\n", GetLastError());
        return 1;
    }
    CloseHandle(process.hThread);
    DWORD status = 0;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    std::printf("exit status %lu\n", status);
    return 0;
}

#include "tests/support/child_process.h"

#include "platform/utf16_windows.h"

#include <stdexcept>

#include <windows.h>

namespace kobelin::support {
namespace {

// Any status outside the run's own (0 to 70) would do; this is what a POSIX shell shows.
constexpr UINT terminated = 128 + 9;

// One word of a command line as the C runtime splits it again (CommandLineToArgvW's rules):
// quotes around it, backslashes doubled only where a quote follows them.
std::wstring quoted(const std::wstring& word) {
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) return word;
    std::wstring out = L"\"";
    for (auto at = word.begin();; ++at) {
        std::size_t backslashes = 0;
        for (; at != word.end() && *at == L'\\'; ++at) ++backslashes;
        if (at == word.end()) {
            out.append(backslashes * 2, L'\\');
            break;
        }
        out.append(*at == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        out.push_back(*at);
    }
    out.push_back(L'"');
    return out;
}

// A handle the child inherits, closed here once the child has its copy.
struct Inherited {
    HANDLE handle = nullptr;
    ~Inherited() {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

HANDLE open_for_child(const std::wstring& path, DWORD disposition) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open a child's output");
    return file;
}

HANDLE inheritable_copy(HANDLE handle) {
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

}  // namespace

const int killed_status = terminated;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           ChildOutput output, const std::string& error_file) {
    std::wstring command_line = quoted(utf16(program));
    for (const std::string& argument : arguments) command_line += L" " + quoted(utf16(argument));

    Inherited input{open_for_child(L"NUL", OPEN_EXISTING)};
    Inherited out;
    if (output == ChildOutput::dropped) {
        out.handle = open_for_child(L"NUL", OPEN_EXISTING);
    } else if (output == ChildOutput::broken_pipe) {
        HANDLE reader = nullptr;
        if (!CreatePipe(&reader, &out.handle, &inheritable, 0))
            throw std::runtime_error("CreatePipe failed");
        CloseHandle(reader);  // before the child starts: no reader ever
    }  // closed: no handle at all, as a window program started by a double-click has
    Inherited error{error_file.empty() ? inheritable_copy(GetStdHandle(STD_ERROR_HANDLE))
                                       : open_for_child(utf16(error_file), CREATE_ALWAYS)};

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.handle;
    startup.hStdOutput = out.handle;
    startup.hStdError = error.handle;
    // No console, as a window program has none: a console of its own would come with a console
    // host, which under Wine can outlive a killed child and hold the test's output open.
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                        nullptr, nullptr, &startup, &process))
        throw std::runtime_error("cannot start " + program + ": error " +
                                 std::to_string(GetLastError()));
    CloseHandle(process.hThread);
    id_ = reinterpret_cast<std::intptr_t>(process.hProcess);
}

ChildProcess::~ChildProcess() {
    if (!waited_) {
        kill();
        wait();
    }
    CloseHandle(reinterpret_cast<HANDLE>(id_));
}

void ChildProcess::kill() { TerminateProcess(reinterpret_cast<HANDLE>(id_), terminated); }

int ChildProcess::wait() {
    if (waited_) return status_;
    const auto process = reinterpret_cast<HANDLE>(id_);
    DWORD status = 0;
    if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process, &status))
        return -1;
    waited_ = true;
    status_ = static_cast<int>(status);
    return status_;
}

}  // namespace kobelin::support

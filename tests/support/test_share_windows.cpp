/*
 * Makes a folder on a share named by environment variables, gives its path through the share and
 * through a mapped drive, and removes it when its owner goes. WorkingFolder separately switches
 * the process's current directory and puts it back. Windows does not remove a directory that is a
 * process's current one, so a WorkingFolder set to such a folder must end before the ShareFolder.
 */
#include "tests/support/test_share_windows.h"

#include <stdexcept>
#include <utility>

#include <windows.h>

namespace kobelin::support {
namespace {

std::wstring variable(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value != nullptr ? value : L"";
}

// \\server\share of a folder on a share.
std::wstring root_of(const std::wstring& folder) {
    // Starting at 2 passes the leading backslashes: \\server\share\a gives \\server\share. With
    // nothing after the share, find gives npos and substr returns the whole text.
    const std::size_t server_end = folder.find(L'\\', 2);
    if (!folder.starts_with(L"\\\\") || server_end == std::wstring::npos) return {};
    return folder.substr(0, folder.find(L'\\', server_end + 1));
}

// Files only: each test's folder holds nothing else.
void remove_folder(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") {
                // DeleteFileW refuses a read-only file, so its attributes are reset first.
                SetFileAttributesW((folder + L"\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW((folder + L"\\" + name).c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

}  // namespace

std::optional<ShareFolder> ShareFolder::make() {
    const std::wstring share = variable(L"KOBELIN_TEST_SHARE");
    const std::wstring drive = variable(L"KOBELIN_TEST_SHARE_DRIVE");
    if (share.empty() || drive.empty()) return std::nullopt;
    const std::wstring root = root_of(share);
    if (root.empty()) throw std::runtime_error("KOBELIN_TEST_SHARE names no folder on a share");
    static int made = 0;
    // The process id keeps test processes running side by side apart, the counter the folders made
    // within one.
    const std::wstring name =
        L"kobelin-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made);
    const std::wstring folder = share + L"\\" + name;
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
        throw std::runtime_error("cannot make a folder on the share, error " +
                                 std::to_string(GetLastError()));
    }
    return ShareFolder(root, folder, drive + L"\\" + name);
}

ShareFolder::ShareFolder(std::wstring share_root, std::wstring on_share, std::wstring on_drive)
    : share_root_(std::move(share_root)),
      on_share_(std::move(on_share)),
      on_drive_(std::move(on_drive)) {}

// An empty on_share_ tells the destructor there is nothing to remove. A plain move does not
// promise to leave the source empty, hence the exchange.
ShareFolder::ShareFolder(ShareFolder&& other) noexcept
    : share_root_(std::move(other.share_root_)),
      on_share_(std::exchange(other.on_share_, L"")),
      on_drive_(std::move(other.on_drive_)) {}

ShareFolder::~ShareFolder() {
    if (!on_share_.empty()) remove_folder(on_share_);
}

WorkingFolder::WorkingFolder(const std::wstring& folder) {
    // Given no buffer, the call returns the length with the terminating null; the second returns
    // it without, so resize trims the null: 5, then 4, for C:\t.
    std::wstring before(GetCurrentDirectoryW(0, nullptr), L'\0');
    before.resize(GetCurrentDirectoryW(static_cast<DWORD>(before.size()), before.data()));
    before_ = before;
    if (!SetCurrentDirectoryW(folder.c_str())) {
        throw std::runtime_error("cannot work in the folder, error " +
                                 std::to_string(GetLastError()));
    }
}

WorkingFolder::~WorkingFolder() { SetCurrentDirectoryW(before_.c_str()); }

}  // namespace kobelin::support

#pragma once

// Another program's hold on a file, as a spreadsheet, a virus scanner or a search indexer
// takes it: open for reading from construction until it lets go.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <windows.h>

namespace kobelin::support {

class FileHolder {
  public:
    // `sharing`: what the holder lets others do meanwhile (FILE_SHARE_*).
    FileHolder(const std::filesystem::path& path, DWORD sharing)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;
    ~FileHolder() {
        if (letting_go_.joinable()) letting_go_.join();
        let_go();
    }

    bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }

    void let_go() {
        const HANDLE handle = handle_.exchange(INVALID_HANDLE_VALUE);
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }

    // Lets go on a thread of its own once `hold` has passed.
    void let_go_after(std::chrono::milliseconds hold) {
        letting_go_ = std::thread([this, hold] {
            std::this_thread::sleep_for(hold);
            let_go();
        });
    }

  private:
    std::atomic<HANDLE> handle_;
    std::thread letting_go_;
};

}  // namespace kobelin::support

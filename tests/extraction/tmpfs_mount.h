#pragma once

#include <filesystem>
#include <string>

namespace kobelin::harness {

// A 64 KiB tmpfs mounted for the length of a test, read-only or writable: a full disk or a
// file system that takes no file. Needs the right to mount (root in CI); where there is none,
// or no tmpfs at all (Windows), mounted() is false and error() says why.
class TmpfsMount {
  public:
    TmpfsMount(const std::filesystem::path& at, bool read_only);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

  private:
    std::filesystem::path at_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace kobelin::harness

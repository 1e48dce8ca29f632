#pragma once

#include <filesystem>
#include <string>

namespace kobelin::support {

// A fresh, empty folder under the system's temporary directory, removed with all it holds
// when the owner goes.
class TempFolder {
  public:
    explicit TempFolder(const std::string& prefix = "kobelin-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace kobelin::support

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

}  // namespace kobelin::support

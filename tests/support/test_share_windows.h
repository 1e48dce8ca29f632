#pragma once

// A folder of a test's own on a network share, and the same folder through a drive letter
// mapped to the share. The runner names them: KOBELIN_TEST_SHARE, a writable folder on a share
// (\\server\share\…), and KOBELIN_TEST_SHARE_DRIVE, a drive mapped to that folder ("K:").
// scripts/test-windows makes both in Wine's prefix (a folder in dosdevices/unc/<server>/
// <share>, the link dosdevices/k:); on Windows, name a share and a drive mapped with net use.
#include <optional>
#include <string>

namespace kobelin::support {

class ShareFolder {
  public:
    // Empty where the runner names no share.
    static std::optional<ShareFolder> make();
    ~ShareFolder();
    ShareFolder(ShareFolder&& other) noexcept;
    ShareFolder(const ShareFolder&) = delete;
    ShareFolder& operator=(const ShareFolder&) = delete;
    ShareFolder& operator=(ShareFolder&&) = delete;

    const std::wstring& on_share() const { return on_share_; }      // \\server\share\…\name
    const std::wstring& on_drive() const { return on_drive_; }      // K:\name
    const std::wstring& share_root() const { return share_root_; }  // \\server\share

  private:
    ShareFolder(std::wstring share_root, std::wstring on_share, std::wstring on_drive);

    std::wstring share_root_;
    std::wstring on_share_;
    std::wstring on_drive_;
};

// The process's working folder set to `folder` for the owner's while.
class WorkingFolder {
  public:
    explicit WorkingFolder(const std::wstring& folder);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

  private:
    std::wstring before_;
};

}  // namespace kobelin::support

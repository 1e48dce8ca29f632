#include "tests/extraction/tmpfs_mount.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace kobelin::harness {
namespace {

// Why mounts cannot be made here, or empty once this thread has a mount namespace of its own,
// private to it. The kernel drops such a namespace, with every mount in it, when the last
// thread in it ends: a test that aborts or crashes leaves nothing mounted behind. Namespaces
// belong to threads, and the runs of these tests execute on the test thread.
const std::string& private_mount_namespace() {
    static const std::string error = []() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("private /: ") + std::strerror(errno);
        return "";
    }();
    return error;
}

}  // namespace

TmpfsMount::TmpfsMount(const std::filesystem::path& at, bool read_only) : at_(at) {
    std::filesystem::create_directories(at);
    if (!private_mount_namespace().empty()) {
        error_ = private_mount_namespace();
    } else if (::mount("tmpfs", at.c_str(), "tmpfs", read_only ? MS_RDONLY : 0, "size=64k") == 0) {
        mounted_ = true;
    } else {
        error_ = std::strerror(errno);
    }
}

TmpfsMount::~TmpfsMount() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

}  // namespace kobelin::harness

/*
 * Makes the folder, then reports that nothing was mounted.
 */
#include "tests/extraction/tmpfs_mount.h"

namespace kobelin::harness {

TmpfsMount::TmpfsMount(const std::filesystem::path& at, bool) : at_(at) {
    std::filesystem::create_directories(at);
    error_ = "Windows has no tmpfs to mount";
}

// No mount to undo; the folder stays.
TmpfsMount::~TmpfsMount() = default;

}  // namespace kobelin::harness

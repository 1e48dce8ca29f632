#include "extraction/result_file.h"

#include "extraction/csv.h"
#include "extraction/errors.h"
#include "extraction/file_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace kobelin {
namespace {

constexpr int max_clash_number = 9999;

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, so that a failing close is reported rather than lost.
    int close() { return ::close(std::exchange(fd_, -1)); }

  private:
    int fd_;
};

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
    throw ExtractionError(what + ": " + path.string() + ": " + std::strerror(errno));
}

void write_all(int fd, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) fail("結果ファイルに書き込めません", path);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("結果ファイルを読み直せません", path);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) fail("結果ファイルを読み直せません", path);
    return bytes;
}

// Writes the new contents beside the file, then renames it over the file: a reader, a crash
// or a full disk sees either the old contents or the new ones, never a torn row.
void replace_contents(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path temp = path;
    temp += partial_suffix;
    FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) fail("結果ファイルを作成できません", temp);
    try {
        write_all(fd.get(), bytes, temp);
        if (::fsync(fd.get()) != 0 || fd.close() != 0) fail("結果ファイルに書き込めません", temp);
        if (::rename(temp.c_str(), path.c_str()) != 0)
            fail("結果ファイルを置き換えられません", path);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

}  // namespace

std::filesystem::path claim_result_file(const std::filesystem::path& folder,
                                        const std::string& name) {
    for (int n = 1; n <= max_clash_number; ++n) {
        const std::filesystem::path path = folder / numbered_name(name, n);
        FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (fd.get() >= 0) return path;
        if (errno != EEXIST) fail("結果ファイルを作成できません", path);
    }
    throw ExtractionError("結果ファイルの名前が尽きました: " + (folder / name).string());
}

void write_h(const std::filesystem::path& filename) {
    std::string bytes(utf8_bom);
    append_header(bytes);
    replace_contents(filename, bytes);
}

void write(const std::filesystem::path& filename, const ItemList& databox) {
    if (databox.empty()) return;
    std::string bytes = read_all(filename);
    append_rows(bytes, databox);
    replace_contents(filename, bytes);
}

}  // namespace kobelin

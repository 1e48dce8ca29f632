#include "extraction/result_file.h"

#include "extraction/csv.h"
#include "extraction/errors.h"
#include "extraction/file_name.h"
#include "extraction/file_system.h"

#include <cerrno>
#include <string>
#include <system_error>

namespace kobelin {
namespace {

namespace fs = std::filesystem;

constexpr int max_clash_number = 9999;

// Names are UTF-8 on every platform; a plain std::string would mean the ANSI code page on
// Windows, where Japanese file names would not survive.
fs::path utf8_path(const std::string& name) {
    return fs::path(std::u8string(name.begin(), name.end()));
}

// The C library reports its failures in errno on every platform, the Windows one included.
std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

std::string shown(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

[[noreturn]] void fail(const std::string& what, const fs::path& path, std::error_code error) {
    throw ExtractionError(what + ": " + shown(path) + ": " + error.message());
}

File opened(const fs::path& path, const char* mode, const char* what) {
    std::error_code error;
    File file = open_file(path, mode, error);
    if (!file) fail(what, path, error);
    return file;
}

std::string read_all(const fs::path& path) {
    const File file = opened(path, "rb", "結果ファイルを読み直せません");
    std::string bytes;
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, got);
    if (std::ferror(file.get())) fail("結果ファイルを読み直せません", path, last_error());
    return bytes;
}

// The first failure of writing, flushing and closing the file, or none.
std::error_code write_and_close(File file, std::string_view bytes) {
    std::error_code error;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        error = last_error();
    } else {
        error = flush_to_disk(file.get());
    }
    if (std::fclose(file.release()) != 0 && !error) error = last_error();
    return error;
}

// Leaves nothing behind when it fails once the file is made; a file or folder of that name
// that it could not open is not its own and stays.
void write_partial(const fs::path& temp, std::string_view bytes) {
    File file = opened(temp, "wb", "結果ファイルを作成できません");
    if (const std::error_code error = write_and_close(std::move(file), bytes)) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        fail("結果ファイルに書き込めません", temp, error);
    }
}

// Writes the new contents beside the file, then renames them over it: a reader, a crash or a
// full disk sees either the old contents or the new ones, never a torn row.
void replace_contents(const fs::path& path, std::string_view bytes) {
    fs::path temp = path;
    temp += partial_suffix;
    write_partial(temp, bytes);
    if (const std::error_code renamed = replace_file(temp, path)) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        fail("結果ファイルを置き換えられません", path, renamed);
    }
}

// The file a run claimed holds nothing until its header is written.
void remove_if_empty(const fs::path& path) {
    std::error_code error;
    if (fs::is_regular_file(path, error) && fs::file_size(path, error) == 0 && !error) {
        fs::remove(path, error);
    }
}

}  // namespace

fs::path claim_result_file(const fs::path& folder, const std::string& name) {
    for (int n = 1; n <= max_clash_number; ++n) {
        const fs::path path = folder / utf8_path(numbered_name(name, n));
        std::error_code error;
        if (create_new_file(path, error)) return path;
        if (error) fail("結果ファイルを作成できません", path, error);
    }
    throw ExtractionError("結果ファイルの名前が尽きました: " + shown(folder / utf8_path(name)));
}

void write_h(const fs::path& filename) {
    std::string bytes(utf8_bom);
    append_header(bytes);
    try {
        replace_contents(filename, bytes);
    } catch (...) {
        remove_if_empty(filename);
        throw;
    }
}

void write(const fs::path& filename, const ItemList& databox) {
    if (databox.empty()) return;
    std::string bytes = read_all(filename);
    append_rows(bytes, databox);
    replace_contents(filename, bytes);
}

}  // namespace kobelin

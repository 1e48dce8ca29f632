#include "extraction/result_file.h"

#include "extraction/csv.h"
#include "extraction/file_name.h"
#include "platform/errors.h"
#include "platform/file_system.h"

#include <string>
#include <system_error>
#include <thread>

namespace kobelin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int max_clash_number = 9999;

// Names are UTF-8 on every platform; a plain std::string would mean the ANSI code page on
// Windows, where Japanese file names would not survive.
fs::path utf8_path(const std::string& name) {
    return fs::path(std::u8string(name.begin(), name.end()));
}

[[noreturn]] void fail(const std::string& what, const fs::path& path, std::error_code error) {
    throw Failure(what + ": " + utf8_name(path) + ": " + error_text(error));
}

// A step's failure: what could not be done, and why; none when `error` is empty.
struct StepFailure {
    const char* what = nullptr;
    std::error_code error;
    explicit operator bool() const { return static_cast<bool>(error); }
};

// What is left of one write's waits for a file that another program holds.
class Patience {
  public:
    explicit Patience(const HoldWaits& waits) : waits_(waits) {}

    // Tries the step until it succeeds, fails for another reason than a hold, or the waits
    // are used up; gives its last failure.
    StepFailure retried(const std::function<StepFailure()>& step) {
        for (;;) {
            const StepFailure failure = step();
            if (!failure || !held_by_another_program(failure.error) ||
                used_ == waits_.pauses.size()) {
                return failure;
            }
            waits_.sleep(waits_.pauses[used_++]);
        }
    }

  private:
    const HoldWaits& waits_;
    std::size_t used_ = 0;
};

std::string read_all(const fs::path& path, Patience& patience) {
    constexpr const char* what = "結果ファイルを読み直せません";
    File file;
    if (const StepFailure failure = patience.retried([&] {
            std::error_code error;
            file = open_for_reading(path, error);
            return StepFailure{what, error};
        })) {
        fail(what, path, failure.error);
    }
    std::string bytes;
    if (const std::error_code error = read_rest(file.get(), bytes)) fail(what, path, error);
    return bytes;
}

// The first failure of writing, flushing and closing the file, or none.
std::error_code write_and_close(File file, std::string_view bytes) {
    std::error_code error;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        error = c_library_error();
    } else {
        error = flush_to_disk(file.get());
    }
    if (std::fclose(file.release()) != 0 && !error) error = c_library_error();
    return error;
}

// Leaves nothing behind when it fails once the file is made; a folder of that name is not its
// own and stays.
StepFailure write_partial(const fs::path& temp, std::string_view bytes) {
    std::error_code error;
    File file = create_own_file(temp, error);
    if (!file) return {"結果ファイルを作成できません", error};
    if (error = write_and_close(std::move(file), bytes); error) {
        remove_file(temp);
        return {"結果ファイルに書き込めません", error};
    }
    return {};
}

// Writes the new contents beside the file, then renames them over it: a reader, a crash or a
// full disk sees either the old contents or the new ones, never a torn row.
void replace_contents(const fs::path& path, std::string_view bytes, Patience& patience) {
    fs::path temp = path;
    temp += partial_suffix;
    if (const StepFailure failure = patience.retried([&] { return write_partial(temp, bytes); })) {
        fail(failure.what, temp, failure.error);
    }
    if (const StepFailure failure = patience.retried([&] {
            return StepFailure{"結果ファイルを置き換えられません", replace_file(temp, path)};
        })) {
        remove_file(temp);
        fail(failure.what, path, failure.error);
    }
}

// The file a run claimed holds nothing until its header is written.
void remove_if_empty(const fs::path& path) {
    std::error_code error;
    File file = open_for_reading(path, error);
    const bool empty = file && std::fgetc(file.get()) == EOF && !std::ferror(file.get());
    file.reset();
    if (empty) remove_file(path);
}

}  // namespace

HoldWaits real_hold_waits() {
    return {{50ms, 100ms, 200ms, 400ms, 800ms, 1600ms},
            [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
}

fs::path claim_result_file(const fs::path& folder, const std::string& name) {
    for (int n = 1; n <= max_clash_number; ++n) {
        const fs::path path = folder / utf8_path(numbered_name(name, n));
        std::error_code error;
        if (create_new_file(path, error)) return path;
        if (error) fail("結果ファイルを作成できません", path, error);
    }
    throw Failure("結果ファイルの名前が尽きました: " + utf8_name(folder / utf8_path(name)));
}

void write_h(const fs::path& filename, const HoldWaits& waits) {
    std::string bytes(utf8_bom);
    append_header(bytes);
    Patience patience(waits);
    try {
        replace_contents(filename, bytes, patience);
    } catch (...) {
        remove_if_empty(filename);
        throw;
    }
}

void write(const fs::path& filename, const ItemList& databox, const HoldWaits& waits) {
    if (databox.empty()) return;
    Patience patience(waits);
    std::string bytes = read_all(filename, patience);
    append_rows(bytes, databox);
    replace_contents(filename, bytes, patience);
}

}  // namespace kobelin

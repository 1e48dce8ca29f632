#include "tests/support/temp_folder.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace kobelin::support {

// create_directory makes a folder only where none was, in one step: a name that another
// process took meanwhile is tried again with other letters (mkdtemp's way, on every platform).
TempFolder::TempFolder(const std::string& prefix) {
    const std::filesystem::path parent = std::filesystem::temp_directory_path();
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + "-";
        for (int i = 0; i < 8; ++i) name += letters[pick(random)];
        if (std::filesystem::create_directory(parent / name, error)) {
            path_ = parent / name;
            return;
        }
        if (error) break;
    }
    throw std::runtime_error("cannot create a temporary folder in " + parent.string() + ": " +
                             (error ? error.message() : "every name tried was taken"));
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kobelin::support

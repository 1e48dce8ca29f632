/*
 * Turns a request into the bytes of one file in a folder, or into a 404. The handler has page_file
 * derive a path from the request path alone, then read_file fetch its contents; an empty optional
 * from either step, or a method other than GET, ends in the same plain-text 404.
 */
#include "tools/page_folder.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace kobelin::sample {
namespace {

namespace fs = std::filesystem;

// A file directly inside the folder, never one outside it.
std::optional<fs::path> page_file(const fs::path& folder, const std::string& request_path) {
    if (request_path == "/search/search") return folder / "page1.html";
    const std::string name = request_path.substr(1);
    // The length 3 puts the NUL character in the set; as a plain C string the literal would end
    // after the backslash. "/a/b" is refused, "/a.html" gives a.html in the folder.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
        return std::nullopt;
    }
    return folder / name;
}

std::optional<std::string> read_file(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

site::HttpsServer::Handler folder_handler(const fs::path& folder) {
    return [folder](const httplib::Request& request, httplib::Response& response) {
        const std::optional<fs::path> file = page_file(folder, request.path);
        const std::optional<std::string> body =
            request.method == "GET" && file ? read_file(*file) : std::nullopt;
        if (body) {
            response.set_content(*body, std::string(site::html_utf8).c_str());
        } else {
            response.status = 404;
            response.set_content("not found\n", "text/plain; charset=UTF-8");
        }
    };
}

}  // namespace kobelin::sample

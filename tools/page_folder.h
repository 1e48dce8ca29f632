#pragma once

#include "site/https_server.h"

#include <filesystem>

namespace kobelin::sample {

// Answers GET /search/search (any query) with FOLDER/page1.html and GET /NAME with FOLDER/NAME,
// a regular file directly inside the folder, read on every request; anything else with 404.
site::HttpsServer::Handler folder_handler(const std::filesystem::path& folder);

}  // namespace kobelin::sample

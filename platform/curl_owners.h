#pragma once

#include <curl/curl.h>

#include <memory>

// Owners of what libcurl hands out, so that no path forgets to give it back.
namespace kobelin {

struct CurlTextFree {
    void operator()(char* text) const { curl_free(text); }
};
// A string libcurl made (curl_easy_escape, curl_url_get).
using CurlText = std::unique_ptr<char, CurlTextFree>;

struct CurlUrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlCleanup>;

}  // namespace kobelin

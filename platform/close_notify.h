#pragma once

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <cstddef>

namespace kobelin {

// libcurl takes a TLS connection that ends without the close_notify alert as an ordinary end.
// A body that only the close delimits (no length, not chunked) then cannot be told from a page
// cut off by a dropped connection, whose missing listings would go unnoticed; so the alert is
// watched for here. Only the site's own counts: through an https:// proxy the same callback
// sees the proxy's TLS too, which a proxy ends cleanly whatever became of the site's. The
// watch lives in the fetcher, which outlives every connection it makes.
struct CloseNotifyWatch {
    CURL* curl = nullptr;
    const SSL* site = nullptr;  // the TLS of the connection that carries the current response
    bool seen = false;          // the site's close_notify since that response began
};

// As CURLOPT_SSL_CTX_FUNCTION, with the watch as its data: every TLS connection of the context
// reports its alerts to the watch.
CURLcode watch_for_close_notify(CURL* curl, void* ssl_context, void* watch);

// As CURLOPT_HEADERFUNCTION, with the watch as its data.
std::size_t follow_the_response(char* line, std::size_t size, std::size_t count, void* watch);

}  // namespace kobelin

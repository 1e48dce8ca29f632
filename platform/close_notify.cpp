#include "platform/close_notify.h"

#include <string_view>

namespace kobelin {
namespace {

void note_close_notify(int write_p, int, int content_type, const void* buf, std::size_t len,
                       SSL* ssl, void* watch) {
    const auto* alert = static_cast<const unsigned char*>(buf);
    auto* close_notify = static_cast<CloseNotifyWatch*>(watch);
    if (write_p == 0 && content_type == SSL3_RT_ALERT && len == 2 &&
        alert[1] == SSL_AD_CLOSE_NOTIFY && ssl == close_notify->site) {
        close_notify->seen = true;
    }
}

}  // namespace

CURLcode watch_for_close_notify(CURL*, void* ssl_context, void* watch) {
    SSL_CTX_set_msg_callback(static_cast<SSL_CTX*>(ssl_context), note_close_notify);
    SSL_CTX_set_msg_callback_arg(static_cast<SSL_CTX*>(ssl_context), watch);
    return CURLE_OK;
}

// Each response of a redirect chain starts afresh: only the alert after the last one counts,
// on the connection that carries it. libcurl names that connection's TLS, never a proxy's,
// while the transfer runs.
std::size_t follow_the_response(char* line, std::size_t size, std::size_t count, void* watch) {
    if (size * count >= 5 && std::string_view(line, 5) == "HTTP/") {
        auto* close_notify = static_cast<CloseNotifyWatch*>(watch);
        curl_tlssessioninfo* tls = nullptr;
        const bool named =
            curl_easy_getinfo(close_notify->curl, CURLINFO_TLS_SSL_PTR, &tls) == CURLE_OK &&
            tls != nullptr && tls->backend == CURLSSLBACKEND_OPENSSL;
        close_notify->site = named ? static_cast<const SSL*>(tls->internals) : nullptr;
        close_notify->seen = false;
    }
    return size * count;
}

}  // namespace kobelin

#include "platform/proxy_sign_in.h"

#include "platform/ascii.h"

#include <string_view>

namespace kobelin {
namespace {

// Whether a challenge of the proxy's last answer to a CONNECT is for `scheme`. Read from its
// own headers: libcurl counts among the offered schemes only those it can do itself.
bool offered(CURL* curl, std::string_view scheme) {
    for (std::size_t index = 0;; ++index) {
        curl_header* header = nullptr;
        if (curl_easy_header(curl, "Proxy-Authenticate", index, CURLH_CONNECT, -1, &header) !=
            CURLHE_OK) {
            return false;
        }
        // One header may hold several challenges, each starting with its scheme.
        std::string_view challenges = header->value;
        while (!challenges.empty()) {
            const std::size_t start = challenges.find_first_not_of(" \t,");
            if (start == std::string_view::npos) break;
            challenges.remove_prefix(start);
            const std::string_view name = challenges.substr(0, challenges.find_first_of(" \t,"));
            if (ascii_lower(name) == ascii_lower(scheme)) return true;
            challenges.remove_prefix(name.size());
        }
        if (index + 1 >= header->amount) return false;
    }
}

}  // namespace

long ProxySignIn::schemes() const {
    return static_cast<long>(ntlm_only_ ? CURLAUTH_NTLM : CURLAUTH_NEGOTIATE | CURLAUTH_NTLM);
}

std::optional<Cause> ProxySignIn::refused(CURL* curl, CURLcode result) {
    long connect_status = 0;
    const bool refused =
        curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connect_status) == CURLE_OK &&
        connect_status == 407;
    // NTLM fails here too when this PC cannot make its credentials (SSPI's own error).
    if (ntlm_only_ && (refused || result == CURLE_AUTH_ERROR)) {
        return Cause{
            Persistence::final,
            std::string("プロキシへのサインインが Negotiate でも NTLM でもできませんでした") +
                (refused ? " (HTTP 407)" : "")};
    }
    // Offered both, libcurl took Negotiate.
    if (!refused || !offered(curl, "Negotiate") || !offered(curl, "NTLM")) return std::nullopt;
    ntlm_only_ = true;
    return Cause{Persistence::transient,
                 "プロキシが Negotiate でのサインインを断りました (HTTP 407)"};
}

}  // namespace kobelin

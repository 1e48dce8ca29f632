#include "platform/network_start.h"

#include "platform/errors.h"
#include "platform/platform.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <mutex>
#include <string>

namespace kobelin {

void initialise_network() {
    static std::once_flag once;
    std::call_once(once, [] {
        // OpenSSL reads a configuration file at start-up, which may name modules for it to load.
        // On Linux it is the administrator's. On Windows its folder is fixed when the DLL is
        // built and may be one that any user of the PC can create: on a drive other than the
        // system's (C:\Program Files where Windows is on D:), or, with no drive, on the current
        // one. So none is read there.
        if (this_platform == Platform::windows &&
            OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) {
            throw Failure("TLS ライブラリ (OpenSSL) を初期化できません");
        }
        const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (result != CURLE_OK) {
            throw Failure(std::string("HTTP クライアント (libcurl) を初期化できません: ") +
                          curl_easy_strerror(result));
        }
    });
}

}  // namespace kobelin

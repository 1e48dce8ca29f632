#pragma once

#include "platform/fetch.h"
#include "site/https_server.h"

#include <memory>
#include <string>
#include <vector>

namespace kobelin::harness {

// The current user's system proxy setting, as a browser on the machine would read it, for as
// long as the object lives; then the setting is as it was. One file per platform: the
// environment's variables on POSIX, the user's Internet settings in the registry on Windows.
class ProxySetting {
  public:
    // Web requests through the proxy at `proxy` ("127.0.0.1:PORT", a list of them on Windows,
    // or a URL such as "https://127.0.0.1:PORT"), those for `direct_host` excepted.
    ProxySetting(const std::string& proxy, const std::string& direct_host);
    // Windows only: the proxy of each URL as the auto-config script at `url` decides; where
    // the script cannot be had, the manual `fallback_proxy` (loopback included), if any.
    struct AutoConfigScript {
        std::string url;
        std::string fallback_proxy = {};
    };
    explicit ProxySetting(const AutoConfigScript& script);
    ~ProxySetting();
    ProxySetting(const ProxySetting&) = delete;
    ProxySetting& operator=(const ProxySetting&) = delete;

  private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

// The two pages every proxy test fetches: the search page at search_target, then "/2", whose
// host may be another name of the same server.
inline const std::string search_target = "/search/search?p=kw&n=100&mode=2";
void serve_two_pages(site::HttpsServer& server);

// What one client made of the URLs, fetched in turn until one failed: the bodies that came,
// the retries it announced, and the failure's description, if one stopped it.
struct Fetches {
    std::vector<std::string> bodies;
    std::vector<Retry> retries;
    std::string failure;
};
Fetches fetch_in_turn(const std::vector<std::string>& urls);

}  // namespace kobelin::harness

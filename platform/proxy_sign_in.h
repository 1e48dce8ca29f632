#pragma once

#include "platform/retry_policy.h"

#include <curl/curl.h>

#include <optional>

namespace kobelin {

// Which of the Windows logon's sign-ins a proxy is offered, for one run. libcurl, asked for
// Negotiate or NTLM, picks Negotiate where the proxy offers both, and when the proxy turns its
// token down (Kerberos fails often in offices: a proxy named by its address or an alias, a PC
// off the VPN) never tries the NTLM the proxy offered too. So the next attempt then asks for
// NTLM alone, as a browser would have got through; once, since NTLM stays for the run.
class ProxySignIn {
  public:
    // For CURLOPT_PROXYAUTH, where the route signs in with the logon.
    long schemes() const;

    // After an attempt of `curl` that signed in so and failed with `result`: the cause to give
    // when the sign-in failed. Negotiate turned down (407) while NTLM was offered is worth
    // another attempt; NTLM failing after it is the end, in words that name both.
    std::optional<Cause> refused(CURL* curl, CURLcode result);

  private:
    bool ntlm_only_ = false;
};

}  // namespace kobelin

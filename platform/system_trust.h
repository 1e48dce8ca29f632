#pragma once

#include <openssl/ssl.h>

namespace kobelin {

// Hands every server certificate chain that a TLS connection made from `context` is offered
// to the system's own verification. On Windows that is its chain engine and its SSL policy, so
// that the Disallowed store, revocation, enterprise policy and the roots and intermediates
// Windows fetches when it first needs them all count, as they do for the PC's browsers.
// Elsewhere OpenSSL with the distribution's roots already is the system's verification, and
// the context is left as it is. Never throws: libcurl calls it from C.
void let_the_system_verify(SSL_CTX* context) noexcept;

}  // namespace kobelin

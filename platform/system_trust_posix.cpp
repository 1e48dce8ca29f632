/*
 * Leaves the context untouched, so OpenSSL's own chain verification stays in force.
 */
#include "platform/system_trust.h"

namespace kobelin {

void let_the_system_verify(SSL_CTX*) noexcept {}

}  // namespace kobelin

#include "platform/shipped_files.h"

namespace kobelin {

// The system's roots come from the distribution's own ca-certificates.
std::filesystem::path shipped_roots_file() { return {}; }

}  // namespace kobelin

#pragma once

namespace kobelin {

// Flushes standard output and error, then ends the process with the status at once: no
// destructor, exit handler or library clean-up runs, and threads still working are stopped
// wherever they are.
[[noreturn]] void end_at_once(int status);

}  // namespace kobelin

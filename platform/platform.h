#pragma once

namespace kobelin {

// The rules that differ between the systems the program runs on take the platform as a
// parameter, so that the tests exercise the Windows rules on any machine.
enum class Platform { posix, windows };

#ifdef _WIN32
inline constexpr Platform this_platform = Platform::windows;
#else
inline constexpr Platform this_platform = Platform::posix;
#endif

}  // namespace kobelin

#pragma once

#include "platform/platform.h"

#include <chrono>
#include <string>
#include <string_view>

namespace kobelin {

// Added to a result file's name while its next contents are being written.
inline constexpr std::string_view partial_suffix = ".part";

// Replaces every character that a file name on `platform` cannot hold by '_'.
std::string file_safe(std::string_view keyword, Platform platform = this_platform);

// "Kobelin_" + the safe keyword + "_" + the local time as "%Y-%m-%d %H-%M-%S" + ".csv". A long
// keyword is shortened at a character boundary so that the name, with room left for a
// " (9999)" clash suffix and the partial suffix, never exceeds 255 bytes.
std::string result_file_name(std::string_view keyword, std::chrono::system_clock::time_point time,
                             Platform platform = this_platform);

// The same name with " (n)" before ".csv"; n = 1 gives the name unchanged.
std::string numbered_name(const std::string& name, int n);

}  // namespace kobelin

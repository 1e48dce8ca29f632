#pragma once

#include <cstdio>
#include <string_view>

namespace kobelin {

// Readies standard output and error for progress lines; call once from the entry, before any
// run starts. Lines are UTF-8 bytes with a bare line feed on every platform, and a program
// without a console of its own borrows the one it was started from.
void prepare_standard_streams();

// Writes text to the stream and flushes it. A console gets it as characters, whatever its
// code page; anything else gets the bytes unchanged.
void write_to_stream(std::FILE* stream, std::string_view text);

}  // namespace kobelin

#pragma once

#include "extraction/item_row.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

namespace kobelin {

// How long a write waits for another program that holds the file for a moment (a virus
// scanner, a search indexer, a sync client): the pauses before each further try, for all the
// steps of one write together, and how to pause.
struct HoldWaits {
    std::vector<std::chrono::milliseconds> pauses;
    std::function<void(std::chrono::milliseconds)> sleep;
};

// Backing off from 50 ms to 1.6 s, about 3 s in all, on the real clock.
HoldWaits real_hold_waits();

// Creates a file that did not exist before, trying `name`, then "name (2)", "name (3)", ... in
// `folder`, so that two runs that build the same name never share a file. Gives its path.
std::filesystem::path claim_result_file(const std::filesystem::path& folder,
                                        const std::string& name);

// Creates the file, or empties an existing one, and writes the byte order mark and the header.
// A write_h that fails leaves no file behind that holds nothing: an empty file of that name, as
// claim_result_file leaves it, is removed with the partial one; a file with contents keeps them.
void write_h(const std::filesystem::path& filename, const HoldWaits& waits = real_hold_waits());

// Appends the rows to the file; an empty list writes nothing. The file is replaced in one
// atomic step, so it holds whole rows only, whatever happens during the write.
void write(const std::filesystem::path& filename, const ItemList& databox,
           const HoldWaits& waits = real_hold_waits());

}  // namespace kobelin

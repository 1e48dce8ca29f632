#pragma once

#include "extraction/item_row.h"

#include <filesystem>

namespace kobelin {

// Creates a file that did not exist before, trying `name`, then "name (2)", "name (3)", ... in
// `folder`, so that two runs that build the same name never share a file. Gives its path.
std::filesystem::path claim_result_file(const std::filesystem::path& folder,
                                        const std::string& name);

// Creates the file, or empties an existing one, and writes the byte order mark and the header.
// A write_h that fails leaves no file behind that holds nothing: an empty file of that name, as
// claim_result_file leaves it, is removed with the partial one; a file with contents keeps them.
void write_h(const std::filesystem::path& filename);

// Appends the rows to the file; an empty list writes nothing. The file is replaced in one
// atomic step, so it holds whole rows only, whatever happens during the write.
void write(const std::filesystem::path& filename, const ItemList& databox);

}  // namespace kobelin

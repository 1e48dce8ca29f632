#pragma once

namespace kobelin {

// Before the application object is made: Qt's plugins come from the program's own folder only.
void keep_plugins_to_program_folder();

}  // namespace kobelin

#include "window/plugin_folder.h"

namespace kobelin {

// Qt is the system's here, and its plugin variables are the user's to set.
void keep_plugins_to_program_folder() {}

}  // namespace kobelin

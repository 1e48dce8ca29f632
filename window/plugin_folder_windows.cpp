#include "window/plugin_folder.h"

#include <QtGlobal>

namespace kobelin {

// Qt 6.4 looks in the folders these name before the one qt.conf names. Another Qt program's
// installer may leave them in the user's or the machine's environment, and this program would
// then load that program's qwindows.dll: it would fail to start, or run foreign code.
void keep_plugins_to_program_folder() {
    for (const char* name : {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"}) qunsetenv(name);
}

}  // namespace kobelin

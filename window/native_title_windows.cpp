#include "window/native_title.h"

#include <QGuiApplication>
#include <QWidget>

#include <windows.h>

namespace kobelin {

void show_with_exact_title(QWidget& window) {
    window.show();
    // Qt titles a window with an empty title after the program; writing the title to the
    // native window once after its first show is enough, as Qt writes it again only when it
    // changes. The offscreen platform's ids are no window handles.
    if (QGuiApplication::platformName() != QLatin1String("windows") || !window.internalWinId())
        return;
    const QString title = window.windowTitle();
    SetWindowTextW(reinterpret_cast<HWND>(window.internalWinId()),
                   reinterpret_cast<const wchar_t*>(title.utf16()));
}

}  // namespace kobelin

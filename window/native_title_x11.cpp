#include "window/native_title.h"

#include <QWidget>

#include <xcb/xcb.h>
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace kobelin {
namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Both names a window manager or a tool may read, so that neither shows Qt's fallback.
void write_x11_title(xcb_connection_t* connection, xcb_window_t window, const QByteArray& utf8) {
    const xcb_atom_t utf8_string = atom(connection, "UTF8_STRING");
    const auto length = static_cast<uint32_t>(utf8.size());
    for (const xcb_atom_t property :
         {atom(connection, "_NET_WM_NAME"), xcb_atom_t{XCB_ATOM_WM_NAME}}) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, utf8_string, 8,
                            length, utf8.constData());
    }
    xcb_flush(connection);
}

}  // namespace

void show_with_exact_title(QWidget& window) {
    window.show();
    auto* x11 = QGuiApplication::platformName() == QLatin1String("xcb")
                    ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    // Qt writes its formatted title when it creates the native window, on the first show, and
    // not again unless the title changes: overwriting it once afterwards is enough. winId()
    // is not used, as it would make the window's children native windows too.
    if (!x11 || !x11->connection() || !window.internalWinId()) return;
    write_x11_title(x11->connection(), static_cast<xcb_window_t>(window.internalWinId()),
                    window.windowTitle().toUtf8());
}

}  // namespace kobelin

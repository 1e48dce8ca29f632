// kobelin_x_probe: what the end-to-end test needs from X that xdotool lacks.
//   kobelin_x_probe clipboard     prints the clipboard's text
//   kobelin_x_probe close WINDOW  asks the window to close, as a window manager's close button
//   kobelin_x_probe shown WINDOW  exits 0 while the window is on screen, 1 once it is unmapped
//                                 or destroyed (xdotool would stop at the X error instead)
#include <xcb/xcb.h>
#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

Connection connect_display() {
    Connection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get())) {
        std::fprintf(stderr, "kobelin_x_probe: cannot open the display\n");
        return nullptr;
    }
    return connection;
}

int close_window(xcb_window_t window) {
    const Connection connection = connect_display();
    if (!connection) return 2;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(connection.get(), "WM_PROTOCOLS");
    event.data.data32[0] = atom(connection.get(), "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Checked, so that the server has handled the request before the probe disconnects: it may
    // notice a closed connection before reading what was flushed to it, and drop the close.
    const std::unique_ptr<xcb_generic_error_t, FreeReply> error(xcb_request_check(
        connection.get(),
        xcb_send_event_checked(connection.get(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char*>(&event))));
    if (error) {
        std::fprintf(stderr, "kobelin_x_probe: X error %d sending the close\n", error->error_code);
        return 1;
    }
    return 0;
}

int window_shown(xcb_window_t window) {
    const Connection connection = connect_display();
    if (!connection) return 2;
    const std::unique_ptr<xcb_get_window_attributes_reply_t, FreeReply> attributes(
        xcb_get_window_attributes_reply(
            connection.get(), xcb_get_window_attributes(connection.get(), window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if ((command == "close" || command == "shown") && argc == 3) {
        const auto window = static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 10));
        return command == "close" ? close_window(window) : window_shown(window);
    }
    if (command == "clipboard" && argc == 2) {
        QGuiApplication app(argc, argv);
        std::fputs(QGuiApplication::clipboard()->text().toUtf8().constData(), stdout);
        return 0;
    }
    std::fprintf(stderr, "usage: kobelin_x_probe clipboard | close WINDOW | shown WINDOW\n");
    return 2;
}

#include "tests/platform/proxy_setting.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kobelin::harness {
namespace {

constexpr const wchar_t* connections =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr const wchar_t* value_name = L"DefaultConnectionSettings";

struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

Key open_connections() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, connections, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        throw std::runtime_error("cannot open the Internet settings' Connections key");
    }
    return Key(key);
}

void append_dword(std::vector<BYTE>& blob, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) blob.push_back(static_cast<BYTE>(value >> shift));
}

void append_text(std::vector<BYTE>& blob, const std::string& text) {
    append_dword(blob, static_cast<std::uint32_t>(text.size()));
    blob.insert(blob.end(), text.begin(), text.end());
}

// The layout in which Windows keeps the LAN connection's settings, the one that the Internet
// Options dialog writes: a version, a change counter, flags (1 direct, 2 a named proxy, 4 an
// auto-config script, 8 auto-detection), the proxy list, the bypass list, the script's URL,
// and fields about auto-detection's last result.
std::vector<BYTE> connection_settings(std::uint32_t flags, const std::string& proxy,
                                      const std::string& bypass, const std::string& script) {
    std::vector<BYTE> blob;
    append_dword(blob, 0x46);
    append_dword(blob, 1);
    append_dword(blob, flags);
    append_text(blob, proxy);
    append_text(blob, bypass);
    append_text(blob, script);
    blob.resize(blob.size() + 32, 0);
    return blob;
}

using Value = std::optional<std::vector<BYTE>>;

// Puts `blob` in the place of the settings, and gives what was there.
Value replace_settings(const std::vector<BYTE>& blob) {
    const Key key = open_connections();
    Value old;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), value_name, nullptr, nullptr, nullptr, &size) ==
        ERROR_SUCCESS) {
        std::vector<BYTE> bytes(size);
        if (RegQueryValueExW(key.get(), value_name, nullptr, nullptr, bytes.data(), &size) ==
            ERROR_SUCCESS) {
            bytes.resize(size);
            old = std::move(bytes);
        }
    }
    if (RegSetValueExW(key.get(), value_name, 0, REG_BINARY, blob.data(),
                       static_cast<DWORD>(blob.size())) != ERROR_SUCCESS) {
        throw std::runtime_error("cannot write the Internet settings' proxy");
    }
    return old;
}

}  // namespace

struct ProxySetting::Saved {
    Value value;
};

// Loopback names go direct unless the bypass list says <-loopback>; the tests' servers are
// all on loopback.
ProxySetting::ProxySetting(const std::string& proxy, const std::string& direct_host)
    : saved_(std::make_unique<Saved>(Saved{
          replace_settings(connection_settings(3, proxy, "<-loopback>;" + direct_host, ""))})) {}

ProxySetting::ProxySetting(const AutoConfigScript& script)
    : saved_(std::make_unique<Saved>(Saved{replace_settings(
          script.fallback_proxy.empty()
              ? connection_settings(5, "", "", script.url)
              : connection_settings(7, script.fallback_proxy, "<-loopback>", script.url))})) {}

ProxySetting::~ProxySetting() {
    const Key key = open_connections();
    if (saved_->value) {
        RegSetValueExW(key.get(), value_name, 0, REG_BINARY, saved_->value->data(),
                       static_cast<DWORD>(saved_->value->size()));
    } else {
        RegDeleteValueW(key.get(), value_name);
    }
}

}  // namespace kobelin::harness

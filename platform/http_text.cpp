#include "platform/http_text.h"

#include "platform/ascii.h"
#include "platform/curl_owners.h"
#include "platform/errors.h"

#include <climits>

namespace kobelin {

std::string_view trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<UrlParts> url_parts(const std::string& url) {
    const CurlUrl parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    const auto part = [&parsed](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* raw = nullptr;
        if (curl_url_get(parsed.get(), which, &raw, flags) != CURLUE_OK) return std::nullopt;
        return ascii_lower(CurlText(raw).get());
    };
    std::optional<std::string> scheme = part(CURLUPART_SCHEME, 0);
    std::optional<std::string> host = part(CURLUPART_HOST, 0);
    if (!scheme || !host) return std::nullopt;
    return UrlParts{std::move(*scheme), std::move(*host),
                    part(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("")};
}

std::string charset_of(std::string_view content_type) {
    std::size_t at = content_type.find(';');
    while (at != std::string_view::npos) {
        content_type.remove_prefix(at + 1);
        at = content_type.find(';');
        const std::string_view parameter = trim(content_type.substr(0, at));
        const std::size_t equals = parameter.find('=');
        if (equals == std::string_view::npos ||
            ascii_lower(trim(parameter.substr(0, equals))) != "charset") {
            continue;
        }
        std::string_view value = trim(parameter.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
    }
    return {};
}

bool is_web_url(const std::string& url) {
    CurlUrl parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    char* raw = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &raw, 0) != CURLUE_OK) return false;
    const std::string scheme = ascii_lower(CurlText(raw).get());
    raw = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &raw, 0) != CURLUE_OK) return false;
    const CurlText host(raw);
    return (scheme == "http" || scheme == "https") && host && *host.get() != '\0';
}

std::string url_as_sent(std::string_view url) {
    const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!url.empty() && is_c0_or_space(url.front())) url.remove_prefix(1);
    while (!url.empty() && is_c0_or_space(url.back())) url.remove_suffix(1);
    url = url.substr(0, url.find('#'));
    std::string sent;
    sent.reserve(url.size());
    for (const char c : url) {
        if (c == '\t' || c == '\n' || c == '\r') continue;
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F) {
            sent += c;
            continue;
        }
        constexpr const char* hex = "0123456789ABCDEF";
        sent += '%';
        sent += hex[byte >> 4];
        sent += hex[byte & 0xF];
    }
    return sent;
}

std::string percent_encoded(std::string_view text) {
    std::string url;
    // Not for the empty text: curl_easy_escape takes length 0 to mean "up to the NUL", and
    // a view need not end in one.
    if (!text.empty()) {
        if (text.size() > INT_MAX) throw Failure("URL に入れるには長すぎる文字列です");
        const CurlText encoded(
            curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())));
        if (!encoded) throw Failure("文字列を URL に符号化できません");
        url += encoded.get();
    }
    return url;
}

std::string url_for_script(const std::string& url) {
    const CurlUrl parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return url;
    }
    for (const CURLUPart part :
         {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
        curl_url_set(parsed.get(), part, nullptr, 0);
    }
    char* raw = nullptr;
    if (curl_url_set(parsed.get(), CURLUPART_PATH, "/", 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_URL, &raw, 0) != CURLUE_OK) {
        return url;
    }
    return CurlText(raw).get();
}

}  // namespace kobelin

/*
 * Finds the default application for a URL's scheme through GIO and launches it; both public
 * functions rely on handedScheme(), whose empty result means refusal.
 */
#include "platform/ui/window/DesktopURLs.h"

#include <gio/gio.h>

#include <memory>

namespace platform {

namespace {
// The lower-case scheme of a URL that may be handed over; empty otherwise.
std::string handedScheme(const std::string& url) {
    // c_str() would end at the NUL, so GIO would see a shorter URL than the string holds.
    if (url.find('\0') != std::string::npos) return {};
    std::unique_ptr<char, decltype(&g_free)> scheme(g_uri_parse_scheme(url.c_str()), g_free);
    if (!scheme) return {};
    std::string lower = scheme.get();
    // Schemes ignore case, so "FILE" must also match the comparison below.
    for (char& c : lower) c = char(g_ascii_tolower(c));
    return lower == "file" ? std::string() : lower;
}
}  // namespace

bool desktopHandlesURL(const std::string& url) {
    const std::string scheme = handedScheme(url);
    if (scheme.empty()) return false;
    GAppInfo* app = g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (!app) return false;
    g_object_unref(app);
    return true;
}

bool openURLOnDesktop(const std::string& url) {
    if (!desktopHandlesURL(url)) return false;
    GError* error = nullptr;
    const bool ok = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return ok;
}

}  // namespace platform

#pragma once
// The desktop's default handlers for URLs (GIO): web pages, mail, calls and whatever scheme an
// installed application declares. File URLs are never handed over: a link from a configuration
// or a page must not open local files.

#include <string>

namespace platform {

// Whether an installed application handles the URL's scheme.
bool desktopHandlesURL(const std::string& url);
// Hands the URL to that application; false when there is none or it could not be started.
bool openURLOnDesktop(const std::string& url);

}  // namespace platform

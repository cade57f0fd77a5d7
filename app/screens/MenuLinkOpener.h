#pragma once
// Opens the link of a menu item: the link itself when the system can open it, else a web
// fallback chosen by the item's type:
//   "web"     a link without "://" is tried again as "https://<link>";
//   "social"  a "whatsapp://" link has "whatsapp://send?phone=" replaced by the click-to-chat web
//             address, and exactly "instagram://" opens the web site;
//   "app"     exactly "rate://" opens the application's store page.
// Fallbacks start again from the link as configured and are opened without asking first.
// Console lines: "Cannot open URL: <url>" when the link cannot be opened, "Failed to open URL:
// <url>" when opening it did not succeed.
//
// A link that already is a valid URL is used as it is (so "%20", "#top" and IPv6 hosts survive);
// any other text has only the characters that a URL cannot hold percent-encoded, leaving
// existing "%XX" escapes alone.
// Main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "app/config/RadioConfiguration.h"

namespace app {

inline constexpr const char* kCannotOpenURLPrefix = "Cannot open URL: ";
inline constexpr const char* kFailedToOpenURLPrefix = "Failed to open URL: ";
inline constexpr const char* kWhatsAppSendPrefix = "whatsapp://send?phone=";
inline constexpr const char* kWhatsAppWebPrefix = "https://wa.me/";
inline constexpr const char* kInstagramLink = "instagram://";
inline constexpr const char* kInstagramWeb = "https://www.instagram.com";
inline constexpr const char* kRateLink = "rate://";
inline constexpr const char* kStorePage = "https://apps.apple.com/app/your-app-id";

// The text the first attempt opens, or nullopt when the link makes no URL even once encoded.
std::optional<std::string> linkForOpening(std::string_view link);

// The web address a fallback opens for `link` of `type`, if any.
std::optional<std::string> fallbackLink(std::string_view link, const std::optional<std::string>& type);

void openMenuItem(const MenuItem& item);

}  // namespace app

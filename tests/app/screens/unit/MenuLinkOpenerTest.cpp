// Menu links: a valid URL is used as it is; other text has only what a URL cannot hold encoded;
// the per-type web fallbacks start from the raw link.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/screens/MenuLinkOpener.h"

namespace {

TEST(MenuLinkOpener, ValidLinksStayAsTheyAreAndOthersGetOnlyTheirIllegalCharactersEncoded) {
    struct Case {
        const char* link;
        std::optional<std::string> opened;
    };
    const std::vector<Case> cases = {
        {"https://x.example/a%20b", "https://x.example/a%20b"},  // never "%2520"
        {"https://x.example/page#top", "https://x.example/page#top"},
        {"https://[::1]:8080/p?q=1", "https://[::1]:8080/p?q=1"},
        {"whatsapp://send?phone=34600111222", "whatsapp://send?phone=34600111222"},
        {"https://x.example/a b", "https://x.example/a%20b"},
        {"https://x.example/caf\xC3\xA9", "https://x.example/caf%C3%A9"},
        {"https://x.example/100%", "https://x.example/100%25"},
        {"https://x.example/a%2Fb c", "https://x.example/a%2Fb%20c"},  // the escape is kept
        {"https://x.example/{id}", "https://x.example/%7Bid%7D"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(app::linkForOpening(c.link), c.opened);
    }
}

TEST(MenuLinkOpener, FallbacksFollowTheItemsType) {
    struct Case {
        const char* link;
        std::optional<std::string> type;
        std::optional<std::string> fallback;
    };
    const std::vector<Case> cases = {
        {"news.example/today", "web", "https://news.example/today"},
        {"https://news.example/today", "web", std::nullopt},
        {"whatsapp://send?phone=34600111222", "social", "https://wa.me/34600111222"},
        {"instagram://", "social", "https://www.instagram.com"},
        {"instagram://user?username=x", "social", std::nullopt},
        {"rate://", "app", "https://apps.apple.com/app/your-app-id"},
        {"rate://", "web", std::nullopt},  // no store page, and a link with "://" is no web address
        {"rate://", "App", std::nullopt},       // type names are exact
        {"rate://", std::nullopt, std::nullopt},
        {"news.example", "video", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " / " + c.type.value_or("(none)"));
        EXPECT_EQ(app::fallbackLink(c.link, c.type), c.fallback);
    }
}

}  // namespace

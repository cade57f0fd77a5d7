// Deleting a URL's cookies reaches the web engine's own cookie store, where only the cookies whose
// domain matches the URL's host go.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "ads/core/net/GADCookies.h"
#include "ads/core/net/GADWebViewCookieStore.h"
#include "ads/core/settings/GADSettings.h"
#include "platform/web/WKWebsiteDataStore.h"

namespace {

using platform::HTTPCookie;

// "name@domain" of every cookie in the store, sorted.
std::optional<std::vector<std::string>> cookiesIn(platform::WKWebsiteDataStore& store) {
    // Shared, so that an answer arriving after a timed-out wait has somewhere to go.
    auto found = std::make_shared<std::optional<std::vector<std::string>>>();
    store.httpCookieStore().getAllCookies([found](std::vector<HTTPCookie> cookies) {
        std::vector<std::string> names;
        for (const HTTPCookie& cookie : cookies) names.push_back(cookie.name + "@" + cookie.domain);
        std::sort(names.begin(), names.end());
        *found = names;
    });
    adstest::waitUntil([&] { return found->has_value(); });
    return *found;
}

// Reads the store until it holds `expected` (bounded); the deletions need not have finished when
// the call that asked for them returns.
bool waitForCookies(platform::WKWebsiteDataStore& store, const std::vector<std::string>& expected) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::optional<std::vector<std::string>> found = cookiesIn(store);
        if (!found) return false;
        if (*found == expected) return true;
    }
    return false;
}

TEST(WebViewCookieStore, DeletesTheCookiesWhoseDomainMatchesTheHost) {
    struct Case {
        const char* url;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"https://example.com/page",
         {"other@other.test", "short@ample.com", "sub@www.example.com"}},
        {"https://www.example.com/",
         {"other@other.test", "short@ample.com"}},
        {"https://ample.com/",
         {"domain@.example.com", "host@example.com", "other@other.test", "sub@www.example.com"}},
        {"https://EXAMPLE.com/", {"other@other.test", "short@ample.com", "sub@www.example.com"}},
        {"https://unrelated.test/",
         {"domain@.example.com", "host@example.com", "other@other.test", "short@ample.com", "sub@www.example.com"}},
    };
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"delete_webview_cookies", platform::Value(true)}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::shared_ptr<platform::WKWebsiteDataStore> store = platform::WKWebsiteDataStore::nonPersistentDataStore();
        int set = 0;
        for (auto [name, domain] : {std::pair{"host", "example.com"}, {"domain", ".example.com"},
                                    {"sub", "www.example.com"}, {"short", "ample.com"}, {"other", "other.test"}}) {
            HTTPCookie cookie;
            cookie.name = name;
            cookie.value = "1";
            cookie.domain = domain;
            cookie.path = "/";
            store->httpCookieStore().setCookie(cookie, [&] { ++set; });
        }
        ASSERT_TRUE(adstest::waitUntil([&] { return set == 5; }));
        GADSetWebCookieStore(std::make_shared<GADWebViewCookieStore>([store] { return store; }));

        GADDeleteCookiesForURL(platform::URL::fromString(c.url));
        waitForCookies(*store, c.left);
        EXPECT_EQ(cookiesIn(*store), c.left);
        GADSetWebCookieStore(nullptr);
    }
}

}  // namespace

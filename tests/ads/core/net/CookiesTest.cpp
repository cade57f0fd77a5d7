/*
 * Checks which cookies count as belonging to a host, and that deleting cookies for a URL clears
 * the matching ones from the shared jar and the web store. A recording store serves a fixed cookie
 * list and notes the domain of each deletion, which the tests read back. The jar, the installed
 * store and the setting are shared by the whole process, so the fixture puts them back after each
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "ads/core/net/GADCookies.h"
#include "ads/core/settings/GADSettings.h"
#include "platform/net/HTTPCookieStorage.h"

namespace {

using platform::HTTPCookie;
using platform::URL;
using platform::Value;

HTTPCookie cookie(const std::string& name, const std::string& domain) {
    HTTPCookie c;
    c.name = name;
    c.value = "1";
    c.domain = domain;
    return c;
}

// Deleting only notes the domain and leaves the list as it was, so a cookie deleted twice would
// show up twice. The lock covers the notes alone, since the cookie list is const.
class RecordingWebCookieStore : public GADWebCookieStore {
public:
    explicit RecordingWebCookieStore(std::vector<HTTPCookie> cookies) : cookies_(std::move(cookies)) {}
    void getAllCookies(std::function<void(std::vector<HTTPCookie>)> completion) override { completion(cookies_); }
    void deleteCookie(const HTTPCookie& cookie) override {
        std::lock_guard<std::mutex> lock(mutex_);
        deleted_.push_back(cookie.domain);
    }
    std::vector<std::string> deleted() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return deleted_;
    }

private:
    const std::vector<HTTPCookie> cookies_;
    mutable std::mutex mutex_;
    std::vector<std::string> deleted_;
};

class Cookies : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so a store or a switched-off setting can't leak into the
    // next test.
    void TearDown() override {
        GADSetWebCookieStore(nullptr);
        platform::HTTPCookieStorage::shared().removeAllCookies();
        setDeleteWebViewCookies(true);
    }
    static void setDeleteWebViewCookies(bool on) {
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"delete_webview_cookies", Value(on ? "1" : "0")}});
        GADSettings::sharedInstance()->flush();
    }
};

TEST_F(Cookies, DomainMatching) {
    struct Case {
        const char* domain;
        const char* host;
        bool matches;
    };
    // A domain matches as a whole run of trailing labels, whatever its letter case or leading dot:
    // "ample.com" ends "example.com" but starts in the middle of a label. An IP address needs the
    // full text, so "0.0.1" fails for 127.0.0.1.
    const Case cases[] = {
        {"example.com", "example.com", true},
        {".example.com", "example.com", true},
        {".example.com", "www.example.com", true},
        {"example.com", "a.b.example.com", true},
        {"EXAMPLE.com", "www.Example.COM", true},
        {"ample.com", "example.com", false},
        {".ample.com", "www.example.com", false},
        {"www.example.com", "example.com", false},
        {"example.com", "example.com.evil.test", false},
        {"0.0.1", "127.0.0.1", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"", "example.com", false},
        {".", "example.com", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GADCookieDomainMatchesHost(c.domain, c.host), c.matches) << c.domain << " / " << c.host;
    }
}

TEST_F(Cookies, DeletingClearsTheJarAndTheMatchingWebCookies) {
    auto& jar = platform::HTTPCookieStorage::shared();
    jar.setCookie(cookie("a", ".example.com"));
    jar.setCookie(cookie("b", "other.test"));
    auto store = std::make_shared<RecordingWebCookieStore>(std::vector<HTTPCookie>{
        cookie("c", "ample.com"), cookie("d", ".example.com"), cookie("e", "www.example.com"),
        cookie("f", "other.test"), cookie("g", "shop.www.example.com")});
    GADSetWebCookieStore(store);

    // The tests run on the main thread, where the web store is cleared before the call returns.
    GADDeleteCookiesForURL(URL::fromString("http://www.example.com/x"));
    std::vector<std::string> deleted = store->deleted();
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<std::string>{".example.com", "www.example.com"}));
    std::vector<HTTPCookie> left = jar.cookies();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "b");
}

TEST_F(Cookies, WebCookiesStayWhenTheSettingIsOff) {
    setDeleteWebViewCookies(false);
    auto store = std::make_shared<RecordingWebCookieStore>(std::vector<HTTPCookie>{cookie("d", ".example.com")});
    GADSetWebCookieStore(store);
    platform::HTTPCookieStorage::shared().setCookie(cookie("a", ".example.com"));

    GADDeleteCookiesForURL(URL::fromString("http://www.example.com/x"));
    // The setting governs the web store only: the jar loses its cookie all the same.
    EXPECT_TRUE(store->deleted().empty());
    EXPECT_TRUE(platform::HTTPCookieStorage::shared().cookies().empty());
}

}  // namespace

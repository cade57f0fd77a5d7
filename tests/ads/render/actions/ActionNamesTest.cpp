// Naming of the URLs that creatives send.

#include <gtest/gtest.h>

#include "ads/render/actions/GADActionNames.h"

namespace {

// Checks, with a table of URLs and expected texts, how an action URL becomes the name of a
// notification. A raru URL is named by the last part of its path, with the action parameter added
// where one applies. Other URLs are named by their scheme if the list passed in holds it, and by
// generic-scheme if not. Rows pass through platform::URL first, so a row has to be a parsable URL.
// The second test swaps the list to show that the list decides, not the scheme.
struct NameCase {
    const char* url;
    const char* name;  // nullptr: no name
};

// Kept in lower case, since MailTo in the table has to find mailto here.
const std::set<std::string> kDefaultSchemes{"deeplink+", "sms", "mailto", "passback"};

}  // namespace

// The video action takes its suffix from "action" and not from "a": action=play gives video.play,
// while a=play gives plain video. The path is matched with its case, so Open?A=app gets no suffix
// although open?A=app does.
TEST(ActionNames, RaruAndOtherURLsMapToTheirNotificationNames) {
    const NameCase cases[] = {
        {"raru://host/open?a=browser&u=x", "com.zivire.ad.action.received.open.browser"},
        {"raru://anything/video?action=play", "com.zivire.ad.action.received.video.play"},
        {"raru://h/video?a=play", "com.zivire.ad.action.received.video"},
        {"raru://h/click", "com.zivire.ad.action.received.click"},
        {"raru://h/deep/path/mraid?a=resize", "com.zivire.ad.action.received.mraid.resize"},
        {"raru://h/mraid?a=", "com.zivire.ad.action.received.mraid"},
        {"raru://h/open", "com.zivire.ad.action.received.open"},
        // The scheme is compared lower-cased, the path keeps its case, query names are lowered.
        {"RARU://h/Open?A=app", "com.zivire.ad.action.received.Open"},
        {"raru://h/open?A=app", "com.zivire.ad.action.received.open.app"},
        {"raru://h/video?ACTION=pause", "com.zivire.ad.action.received.video.pause"},
        {"raru://h", "com.zivire.ad.action.received."},
        {"raru:open", nullptr},
        {"sms:+15551234?body=hi", "com.zivire.ad-view.action-url.received.sms"},
        {"MailTo:a@b.example", "com.zivire.ad-view.action-url.received.mailto"},
        {"deeplink+://navigate?primaryUrl=x", "com.zivire.ad-view.action-url.received.deeplink+"},
        {"passback://x", "com.zivire.ad-view.action-url.received.passback"},
        {"tel:+15551234", "com.zivire.ad-view.action-url.received.generic-scheme"},
        {"https://landing.example/page", "com.zivire.ad-view.action-url.received.generic-scheme"},
        {"myapp://open", "com.zivire.ad-view.action-url.received.generic-scheme"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.url);
        std::optional<platform::URL> url = platform::URL::fromString(c.url);
        ASSERT_TRUE(url);
        std::optional<std::string> name = GADActionNotificationNameForURL(*url, kDefaultSchemes);
        if (c.name) {
            EXPECT_EQ(name, std::optional<std::string>(c.name));
        } else {
            EXPECT_FALSE(name);
        }
    }
}

TEST(ActionNames, OnlyAllowListedSchemesGetTheirOwnName) {
    std::optional<platform::URL> url = platform::URL::fromString("sms:+15551234");
    ASSERT_TRUE(url);
    EXPECT_EQ(GADActionNotificationNameForURL(*url, {"mailto"}),
              std::optional<std::string>("com.zivire.ad-view.action-url.received.generic-scheme"));
}

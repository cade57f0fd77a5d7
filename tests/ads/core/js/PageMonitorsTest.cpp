// The monitors an SDK Core page gets when its script context is attached: the page's own actions
// reach them, those of other senders do not.

#include <gtest/gtest.h>

#include "SDKCoreTestSupport.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

using platform::UserDefaults;
using platform::Value;
using namespace sdkcoretest;

namespace {

// Posts the same kind of local-storage action from a stranger and from the loaded page, then reads
// the standard defaults to see whose write arrived. The sender object alone separates the two.
class Source : public platform::Object {};

// The arguments travel as JSON text under "args", inside the "parameters" dictionary.
void postWrite(const std::shared_ptr<platform::Object>& source, const char* args) {
    GADPostNotification("com.zivire.ad.action.received.writeToLocalStorage", source,
                        Value::Dictionary{{"parameters", Value(Value::Dictionary{{"args", Value(args)}})}});
}

}  // namespace

TEST(PageMonitorsTest, ThePagesLocalStorageActionsWriteTheStandardDefaults) {
    installRoutes();
    setSettings({{"allow_early_networking_before_init", Value("1")}, {"sc_html_url", Value(serverURL(kPagePath))}});
    // Standard defaults can outlive a test run, so a value left over would satisfy the wait or
    // break the absence check.
    UserDefaults::standard()->removeObject("sonvale_page_key");
    UserDefaults::standard()->removeObject("sonvale_other_key");
    auto page = sharedControllerPage();
    ASSERT_TRUE(page);
    // Posted before the page's own write, so it has had its turn by the time that write is seen.
    postWrite(std::make_shared<Source>(), R"({"sonvale_other_key": "other"})");
    postWrite(page->messageSource(), R"({"sonvale_page_key": "page"})");
    ASSERT_TRUE(adstest::waitUntil([] { return UserDefaults::standard()->objectForKey("sonvale_page_key") == Value("page"); }));
    EXPECT_EQ(UserDefaults::standard()->objectForKey("sonvale_other_key"), Value());
    UserDefaults::standard()->removeObject("sonvale_page_key");
    GADSettings::sharedInstance()->resetToDefaults();
}

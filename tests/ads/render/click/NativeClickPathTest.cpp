// The native click path: a native ad records its own clicks, and the view it tracks is the one
// whose touches decorate its click URLs.
#include <gtest/gtest.h>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ClickRecorder.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/click/GADClickSignals.h"
#include "ads/render/click/GADOpenActionMonitor.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/kit/UIView.h"

namespace {

using namespace platform;
using clicktest::NotificationRecorder;

// Stands for a native ad: a class whose superclass is the SDK's native ad class.
class TestNativeAd : public GADAdContent {
public:
    TestNativeAd() : GADAdContent(GADEventContext::rootContext()) {}
};

void registerNativeAdClass() {
    // SetUp runs for each test, but the static registers the class only once in the process. The
    // entry names the SDK's native ad class as the superclass and ties the name to the C++ type.
    static const bool registered = ClassRegistry::shared().registerClass(ClassRegistry::ClassDescription{
        "TestNativeAd", kGADInternalNativeAdClassName, {}, {}, {}, nullptr, std::type_index(typeid(TestNativeAd))});
    (void)registered;
}

class NativeClickPath : public adstest::AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        registerNativeAdClass();
    }
    void TearDown() override {
        // The decorator captures a local variable of the test by reference, so it must not stay
        // set once the test has returned.
        GADSetClickSignalsDecorator(nullptr);
        AdsUITest::TearDown();
    }
};

TEST_F(NativeClickPath, ANativeAdHearsOnlyThatItsClickIsToBeRecorded) {
    struct Case {
        const char* name;
        std::shared_ptr<GADAdContent> ad;
        Value::Dictionary parameters;
        size_t clicks;
        size_t records;
    };
    // "nc" counts only for a native ad: it swaps the click notice for the record notice. The value
    // "0" reads as off and gives the ordinary click, "ig_cl" silences both notices, and a web ad
    // with "nc" is treated as if the flag were not there.
    const Case cases[] = {
        {"native ad, nc", std::make_shared<TestNativeAd>(), {{"nc", true}}, 0, 1},
        {"native ad, nc 0", std::make_shared<TestNativeAd>(), {{"nc", "0"}}, 1, 0},
        {"native ad, nc and ig_cl", std::make_shared<TestNativeAd>(), {{"nc", true}, {"ig_cl", "1"}}, 0, 0},
        {"web ad, nc", std::make_shared<GADAdContent>(GADEventContext::rootContext()), {{"nc", true}}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationRecorder clicks("com.zivire.ad.click.did", c.ad);
        NotificationRecorder records("com.zivire.mt.ad.click.record.did", c.ad);
        GADRecordAdClick(URL::fromString("https://landing.example/page"), c.ad, c.parameters);
        EXPECT_EQ(clicks.count(), c.clicks);
        ASSERT_EQ(records.count(), c.records);
        if (c.records) EXPECT_TRUE(records.withoutTimestamp(0).empty()) << "no user info";
    }
}

TEST_F(NativeClickPath, TheTrackedViewDecoratesTheClickURLs) {
    std::vector<UIView*> decoratedWith;
    // Returns the URL unchanged and notes only which view came with it.
    GADSetClickSignalsDecorator([&](const URL& url, const std::shared_ptr<UIView>& view, const std::shared_ptr<GADAdContent>&) {
        decoratedWith.push_back(view.get());
        return url;
    });
    auto ad = std::make_shared<TestNativeAd>();
    auto source = std::make_shared<Object>();
    auto handler = GADActionURLHandler::make(source);
    auto firstView = UIView::make();
    auto trackedView = UIView::make();
    // Made without a protection: a click ping is decorated all the same.
    auto monitor = GADOpenActionMonitor::make(ad, source, firstView, nullptr, {}, true);
    auto click = [&] {
        // Port 9 refuses at once: the ping goes nowhere.
        handler->handleActionURLRequest(URLRequest(*URL::fromString("raru://sdk/click?u=http%3A%2F%2F127.0.0.1%3A9%2Fc")));
        pump();
    };
    click();
    // Posted on the ad, not on the source. The view travels in the last argument, apart from the
    // plain values, which are empty here.
    GADPostNotification(kGADNativeAdTrackViewNotification, ad, {}, {{"view", trackedView}});
    click();
    // The order matters: the first click used the view given at creation, the second the view
    // announced in between. Both views are held by locals, so the raw pointers are still valid
    // here.
    EXPECT_EQ(decoratedWith, (std::vector<UIView*>{firstView.get(), trackedView.get()}));
}

}  // namespace

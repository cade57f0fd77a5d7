// A first launch with ads: the tracking question, then the consent form, and only then the
// application's ad requests, which carry the person's choice.
#include <fstream>

#include "AdsAppFixture.h"
#include "platform/util/Locale.h"

namespace apptest {
namespace {

class ConsentFlowTest : public AdsAppFixture {
protected:
    // The one banner request, once the flow has let ads load.
    platform::Value bannerRequest() {
        std::vector<platform::Value> banners;
        waitFor([&] {
            banners = decodedAdRequests("banner");
            return !banners.empty();
        });
        advance(2);
        banners = decodedAdRequests("banner");
        EXPECT_EQ(banners.size(), 1u);
        return banners.empty() ? platform::Value() : banners.front();
    }
    // The SDK's starts as its page sees them: each start asks for the application's settings as
    // one the application made ("is_init").
    size_t sdkStarts() {
        size_t starts = 0;
        auto calls = platform::Value::fromJSON(control("GET", "/sdkcore/control/calls"));
        if (!calls.ok() || !calls->asArray()) return starts;
        for (const auto& call : *calls->asArray()) {
            const auto* name = call.find("function");
            const auto* argument = call.find("argument");
            const auto* publisher = argument ? argument->find("is_init") : nullptr;
            if (name && name->stringValue().find("etchAppSettings") != std::string::npos && publisher &&
                *publisher == platform::Value(true)) {
                ++starts;
            }
        }
        return starts;
    }
};

TEST_F(ConsentFlowTest, AcceptingTheFormLetsTheBannerRequestGoWithTheConsent) {
    launchAndAllowTracking();
    EXPECT_TRUE(waitForLine("UMP: Starting consent info update request"));
    EXPECT_TRUE(waitForLine("UMP: Form status: 1, Consent status: 1"));
    // The person is not tagged as under the age of consent: the tag goes out, as false.
    const auto updates = env_->server().requests("/a/consent");
    ASSERT_EQ(updates.size(), 1u);
    const auto sent = platform::Value::fromJSON(updates[0].body);
    ASSERT_TRUE(sent.ok()) << updates[0].body;
    ASSERT_TRUE(sent->find("tag_for_under_age_of_consent")) << updates[0].body;
    EXPECT_EQ(*sent->find("tag_for_under_age_of_consent"), platform::Value(false));
    auto page = formShown();
    ASSERT_TRUE(page);
    EXPECT_EQ(sdkStarts(), 1u) << "only the launch's start while the form is up";
    clickInPage(*page, "accept");
    ASSERT_TRUE(waitForLine("UMP: Consent form presented successfully"));
    EXPECT_TRUE(waitFor([&] { return sdkStarts() == 2; })) << "started again once the form is closed";
    const auto request = bannerRequest();
    // The main screen's slot: its ad unit, at the standard banner size.
    EXPECT_EQ(request.find("ad_unit")->stringValue(), "zv-app-pub-0000000000000000/sonvale-banner");
    const auto* size = request.find("signals") ? request.find("signals")->find("rq_sz") : nullptr;
    ASSERT_TRUE(size) << request.toJSON();
    EXPECT_EQ(*size, platform::Value::dictionary(
                         {{"width", platform::Value(320)}, {"height", platform::Value(50)}, {"flags", platform::Value(0)}}));
    const auto* consent = request.find("signals") ? request.find("signals")->find("fwd_info") : nullptr;
    ASSERT_TRUE(consent) << request.toJSON();
    EXPECT_EQ(*consent, platform::Value::dictionary({
                            {"IABGPP_GppSID", platform::Value("2")},
                            {"IABGPP_HDR_GppString", platform::Value("DBABMA~CQdWToAQdWToAACABBENBkFsAP_gAEPgAAYgABuAAbgAAA.IABu")},
                            {"IABTCF_PurposeConsents", platform::Value("11111111111")},
                            {"IABTCF_TCString", platform::Value("CQdWToAQdWToAACABBENBkFsAP_gAEPgAAYgABuAAbgAAA.IABu")},
                            {"IABTCF_gdprApplies", platform::Value(1)},
                        }));
    EXPECT_FALSE(env_->server().requests("/mads/static/sdk/native/sdk-core-v40.html").empty())
        << "the SDK Core page was not fetched";
    ASSERT_TRUE(waitForLine("Banner ad loaded successfully"));
    EXPECT_TRUE(waitFor([&] {
        return env_->server().requestCount("/sink/ping/ad-load") == 1 && env_->server().requestCount("/sink/ping/one-px") == 1;
    })) << "load and one-pixel pings";
}

TEST_F(ConsentFlowTest, DecliningTheFormSendsTheDecline) {
    launchAndAllowTracking();
    auto page = formShown();
    ASSERT_TRUE(page);
    clickInPage(*page, "decline");
    ASSERT_TRUE(waitForLine("UMP: Consent form presented successfully"));
    const auto request = bannerRequest();
    const auto* consent = request.find("signals") ? request.find("signals")->find("fwd_info") : nullptr;
    ASSERT_TRUE(consent) << request.toJSON();
    ASSERT_TRUE(consent->find("IABTCF_PurposeConsents"));
    EXPECT_EQ(*consent->find("IABTCF_PurposeConsents"), platform::Value("00000000000"));
    ASSERT_TRUE(consent->find("IABTCF_gdprApplies"));
    EXPECT_EQ(*consent->find("IABTCF_gdprApplies"), platform::Value(1));
}

// A deployment without the consent flow: after the tracking answer the flow is skipped, the SDK
// is started again and ads load.
TEST_F(ConsentFlowTest, WithConsentSwitchedOffTheFlowIsSkippedAndAdsLoad) {
    setBundleValue("ConsentEnabled", platform::Value(false));
    launchAndAllowTracking();
    ASSERT_TRUE(waitForLine("UMP: Disabled, skipping consent flow"));
    EXPECT_TRUE(console_->linesStartingWith("UMP: Starting").empty());
    EXPECT_TRUE(waitFor([&] { return sdkStarts() == 2; })) << "started again after the tracking answer";
    bannerRequest();
    EXPECT_TRUE(env_->server().requests("/a/consent").empty());
}

// Outside any consent regime the service asks for nothing: the statuses are printed, no form is
// tried, and the SDK's second start lets the banner load.
TEST_F(ConsentFlowTest, OutsideTheEEATheStatusesArePrintedAndAdsLoadWithoutAForm) {
    platform::Locale::setCurrentForTesting("en_US", {"en-US"});
    launchAndAllowTracking();
    ASSERT_TRUE(waitForLine("UMP: Form status: 2, Consent status: 2"));
    EXPECT_TRUE(waitFor([&] { return sdkStarts() == 2; })) << "started again without a form";
    bannerRequest();
    EXPECT_FALSE(printed("UMP: Attempting to load and present consent form"));
    EXPECT_EQ(console_->linesStartingWith("UMP: ").size(), 2u) << testing::PrintToString(console_->linesStartingWith("UMP: "));
}

// Offline at first launch: the update fails and nothing the person consented to before allows
// ads, so no ad request goes out.
TEST_F(ConsentFlowTest, AFailedUpdateOnAFirstLaunchLoadsNoAds) {
    setBundleValue("ConsentServiceHost", platform::Value(closedHost()));
    launchAndAllowTracking();
    ASSERT_TRUE(waitFor([&] {
        return !console_->linesStartingWith("Error requesting consent info update: ").empty();
    }));
    // The SDK's own start fetches its page; requests the application let go would follow it.
    ASSERT_TRUE(waitFor([&] { return !env_->server().requests("/mads/static/sdk/native/sdk-core-v40.html").empty(); }));
    EXPECT_FALSE(waitFor([&] { return !adRequests().empty(); }, 8)) << "an ad request without consent";
    EXPECT_TRUE(console_->linesStartingWith("UMP: Form status: ").empty());
    EXPECT_EQ(sdkStarts(), 1u) << "only the launch's start";
}

}  // namespace
}  // namespace apptest

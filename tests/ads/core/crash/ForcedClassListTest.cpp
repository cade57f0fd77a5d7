// The forced class list is read from the class registry: the SDK's "GAD" and "VUZ" classes in
// byte order, without the Open Measurement classes and the four named exclusions.
#include <gtest/gtest.h>

#include "ErrorReports.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/crash/GADForcedClassList.h"
#include "platform/foundation/Object.h"

namespace {

TEST(ForcedClassList, TheSDKsClassesInByteOrderWithoutTheExclusions) {
    platform::ClassRegistry registry;
    for (const char* name : {"VUZRequest", "GADActiveQueryIDManager", "GADOMIDSession", "GADGestureRecognizer",
                             "GADMarketplaceKitSignals", "GADPAIDIdentifier", "GADPAIDManager", "GADAVPlayerItemLogger",
                             "GADActionURLHandler", "VUZBannerViewOptions", "NSObjectHelper", "gadLowerCase", "GAD",
                             "VUZInterstitialAd", "GADPAIDManagerHelper", "UMPConsentForm"}) {
        registry.registerClass(name, [] { return std::make_shared<platform::Object>(); });
    }
    EXPECT_EQ(GADForcedClassList(registry),
              (std::vector<std::string>{"GAD", "GADAVPlayerItemLogger", "GADActionURLHandler", "GADActiveQueryIDManager",
                                        "GADPAIDManagerHelper", "VUZBannerViewOptions", "VUZInterstitialAd",
                                        "VUZRequest"}));
    EXPECT_EQ(GADForcedClassList(platform::ClassRegistry()), std::vector<std::string>{});
}

TEST(ForcedClassList, TheLinkEntryReportsThatItIsNotToBeCalled) {
    adstest::ErrorReports reports;
    GADApplication::sharedInstance()->link();
    EXPECT_EQ(reports.count("Do not call this method."), 1u);
}

}  // namespace

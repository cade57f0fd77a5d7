// The system's sheets that the SDKs find by class name are there once the application has been
// launched as the process entry launches it: a creative's inline-browser click shows the in-app
// browser sheet over the screen instead of leaving for the desktop's browser.
#include <string>

#include "AppFixture.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/click/GADOpenActionMonitor.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/sheets/SFSafariViewController.h"
#include "platform/ui/kit/UIApplication.h"

namespace apptest {
namespace {

using SystemSheetsTest = AppFixture;

TEST_F(SystemSheetsTest, TheSheetsTheSDKsLookUpByNameAreRegistered) {
    launch();
    for (const char* name : {"SFSafariViewController", "MFMailComposeViewController", "MFMessageComposeViewController",
                             "SKStoreProductViewController"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(platform::ClassRegistry::shared().classExists(name));
        EXPECT_TRUE(platform::ClassRegistry::shared().isSubclass(name, "UIViewController"));
    }
}

TEST_F(SystemSheetsTest, AnInlineBrowserClickShowsTheInAppSheet) {
    launchToMainScreen();
    auto provider = GADRootViewControllerProvider::make();
    provider->updateViewController(app_.window->rootViewController());
    auto ad = std::make_shared<GADAdContent>(GADEventContext::rootContext(), provider);
    auto source = std::make_shared<platform::Object>();
    auto monitor = GADOpenActionMonitor::make(ad, source, nullptr, std::make_shared<GADClickProtection>(), {}, false);
    const std::string landing = env_->server().baseURL() + "/landing";
    GADActionURLHandler::make(source)->handleActionURLRequest(
        platform::URLRequest(*platform::URL::fromString("raru://sdk/open?a=inline_browser&u=" + landing)));
    settle();
    auto sheet = std::dynamic_pointer_cast<platform::SFSafariViewController>(
        app_.window->rootViewController()->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->initialURL().absoluteString(), landing);
    EXPECT_TRUE(platform::UIApplication::sharedApplication()->openedURLs().empty());
}

}  // namespace
}  // namespace apptest

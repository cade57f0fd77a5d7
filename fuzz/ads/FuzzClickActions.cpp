// A creative's click actions with whatever parameters it sends: the store (product sheet,
// prefetch, overlay, ad-network impression), the open actions (application, inline browser,
// click ping, SMS, mail, other schemes) and the deep links (deep link, universal link,
// deeplink+). Input: one URL as the creative's page hands it over ("raru://sdk/open?a=...",
// "sms:...", "deeplink+://navigate?..."). The radio must keep running, every click it records
// carries either no URL or one that parses, and a store open's click carries its own URL.
//
// The in-app browser ("browser", "video") is left out: it shows its page in a real web view,
// and reads the same "u" as the inline browser. No sheet class is registered, so the inline
// browser falls back to the system's open, which only records. Pings and redirects go to a
// closed local port (the network library's proxy), so nothing leaves the machine.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/net/GADQueryParameters.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/render/actions/GADActionNames.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/click/GADInAppStoreMonitor.h"
#include "ads/render/click/GADOpenActionMonitor.h"
#include "ads/render/click/GADOpenDeeplinkMonitor.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/FileLocations.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

using platform::Value;

// The creative's page: takes every answer and event.
class Page final : public platform::Object, public GADJavascriptEvaluating {
public:
    void evaluateScript(const std::string&, GADScriptCompletion = nullptr) override {}
    void asyncEvaluateFunction(const std::string&, const std::optional<Value::Dictionary>&) override {}
    void dispatchSDKEvent(const std::string&, const std::optional<Value::Dictionary>&) override {}
};

struct Fixture {
    Fixture() {
        setenv("all_proxy", "http://127.0.0.1:1", 1);
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
        scene->setActivationState(platform::UISceneActivationState::ForegroundActive);
        window->setRootViewController(platform::UIViewController::make());
        window->makeKeyAndVisible();
        adView->setFrame(platform::CGRect{{0, 0}, {320, 50}});
        window->rootViewController()->view()->addSubview(adView);
        provider->updateView(adView);
    }

    platform::TemporaryDataRoot root;
    std::shared_ptr<platform::UIWindowScene> scene = platform::UIWindowScene::make();
    std::shared_ptr<platform::UIWindow> window = platform::UIWindow::makeWithWindowScene(scene);
    std::shared_ptr<platform::UIView> adView = platform::UIView::make();
    std::shared_ptr<GADRootViewControllerProvider> provider = GADRootViewControllerProvider::make();
    std::shared_ptr<GADAdContent> ad = std::make_shared<GADAdContent>(GADEventContext::rootContext(), provider);
    std::shared_ptr<Page> page = std::make_shared<Page>();
    std::shared_ptr<GADActionURLHandler> handler = GADActionURLHandler::make(page);
    // The ad's store parameters turn on the store patterns, redirects and impressions.
    Value::Dictionary storeKit{{"gad_url_patterns", Value::array({Value("store"), Value("^itms")})},
                               {"gad_match_redirect", Value(true)},
                               {"imp_params", Value::dictionary({{"id", Value("42")}})},
                               {"overlay_params", Value::dictionary({{"ppid", Value("page")}})}};
    std::shared_ptr<GADOpenActionMonitor> open =
        GADOpenActionMonitor::make(ad, page, adView, std::make_shared<GADClickProtection>(), storeKit, false);
    std::shared_ptr<GADInAppStoreMonitor> store =
        GADInAppStoreMonitor::make(ad, adView, page, std::make_shared<GADClickProtection>(), storeKit, false);
    std::shared_ptr<GADOpenDeeplinkMonitor> deepLink =
        GADOpenDeeplinkMonitor::make(ad, adView, page, std::make_shared<GADClickProtection>(), false);
    GADObserverCollection clicks;
    // The URL of each click of the current input; empty for a click without one.
    std::vector<std::string> clickURLs;
};

// A store open records its click with "iTunesApp:" and the product identifier when that makes a
// URL, else without a URL; its fallback click carries the fallback URL.
void checkStoreClicks(const platform::URL& url, const std::vector<std::string>& clickURLs) {
    const auto query = GADQueryParametersFromURL(url, GADQueryNameCase::LowerCased);
    const auto product = query.find("product_id");
    const auto fallback = query.find("u");
    for (const std::string& clicked : clickURLs) {
        if (clicked.empty()) continue;
        if (product != query.end() && clicked == "iTunesApp:" + product->second) continue;
        const auto fallbackURL = fallback != query.end() ? platform::URL::fromString(fallback->second) : std::nullopt;
        if (fallbackURL && clicked == fallbackURL->absoluteString()) continue;
        std::abort();
    }
}

void pump() {
    for (int i = 0; i < 50 && platform::RunLoop::main().pump(); ++i) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture* fixture = [] {
        auto* made = new Fixture();
        made->clicks.addObserverForName("com.zivire.ad.click.did", made->ad, nullptr, [made](const GADNotification& n) {
            const Value* url = n.userInfo.count("url") ? &n.userInfo.at("url") : nullptr;
            if (url && (!url->isString() || !platform::URL::fromString(*url->asString()))) std::abort();
            made->clickURLs.push_back(url ? url->stringValue() : std::string());
        });
        pump();
        return made;
    }();
    const auto url = platform::URL::fromString(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!url) return 0;
    const auto name = GADActionNotificationNameForURL(*url, {"deeplink+", "sms", "mailto"});
    for (const char* shown : {"open.browser", "open.video"}) {
        if (name && name->ends_with(shown)) return 0;
    }
    fixture->clickURLs.clear();
    fixture->handler->handleActionURLRequest(platform::URLRequest(*url));
    pump();
    if (name && name->ends_with("open.in_app_store")) checkStoreClicks(*url, fixture->clickURLs);
    // Whatever was shown goes, so that the next input starts from the bare window.
    const auto root = fixture->window->rootViewController();
    for (int turn = 0; turn < 200 && root->presentedViewController(); ++turn) {
        if (!root->presentedViewController()->isBeingDismissed()) root->dismissViewControllerAnimated(false, nullptr);
        platform::RunLoop::main().runFor(0.01);
    }
    if (root->presentedViewController()) std::abort();
    return 0;
}

/*
 * Fetches a creative, loads it into a page and hands the banner over only once that page has
 * loaded. A failed fetch or page load ends in the completion with a null ad and the error. On
 * success the completion returns the delegate that later receives the impression and the clicks.
 */
#include "adapters/testnetwork/TestNetworkBannerAd.h"

#include "adapters/testnetwork/TestNetworkAdPage.h"
#include "ads/mediation/config/GADMediationAdConfiguration.h"
#include "ads/mediation/registry/GADMediationCredentials.h"
#include "platform/web/WKWebView.h"

namespace testnetwork {

void BannerAd::load(std::shared_ptr<GADMediationBannerAdConfiguration> configuration,
                    GADMediationBannerLoadCompletionHandler completionHandler) {
    const platform::Value::Dictionary credentials =
        configuration && configuration->credentials() ? configuration->credentials()->settings() : platform::Value::Dictionary{};
    GADAdSize size = configuration ? configuration->adSize() : GADAdSize{};
    // One missing dimension replaces both: 0x250 becomes 320x50, while 300x250 stays as it is.
    if (size.size.width <= 0 || size.size.height <= 0) size.size = {320, 50};
    fetchCreative(credentials, [completionHandler, size](std::optional<Creative> creative, std::optional<platform::Error> error) {
        if (!creative) {
            completionHandler(nullptr, error);
            return;
        }
        auto ad = std::make_shared<BannerAd>();
        ad->creative_ = *creative;
        // The click handler stays in the page for the page's whole life, and the banner owns the
        // page, so a strong pointer here would keep both alive for good.
        std::weak_ptr<BannerAd> weakAd = ad;
        AdPage::Handlers handlers;
        // Until the load answers, the page's handler keeps the ad alive.
        handlers.loaded = [ad, completionHandler](std::optional<platform::Error> loadError) {
            ad->pageDidLoad(loadError, completionHandler);
        };
        handlers.clicked = [weakAd] {
            if (auto self = weakAd.lock()) self->pageWasClicked();
        };
        ad->page_ = AdPage::load(platform::CGRectMake(0, 0, size.size.width, size.size.height), creative->html, false,
                                 std::move(handlers));
    });
}

// Null until load has set the page.
std::shared_ptr<platform::UIView> BannerAd::view() { return page_ ? page_->webView() : nullptr; }

void BannerAd::pageDidLoad(const std::optional<platform::Error>& error,
                           const GADMediationBannerLoadCompletionHandler& completion) {
    if (error) {
        completion(nullptr, error);
        return;
    }
    // The ad is handed over before the impression is reported because the delegate comes from that
    // very call. The banner keeps it only weakly, so its owner must hold it for clicks to be
    // reported.
    auto delegate = completion(std::static_pointer_cast<BannerAd>(shared_from_this()), std::nullopt);
    delegate_ = delegate;
    ping(creative_.impressionURL);
    if (delegate) delegate->reportImpression();
}

// The server is pinged even when the delegate is gone. Taps are not merged: two taps give two
// pings.
void BannerAd::pageWasClicked() {
    ping(creative_.clickURL);
    if (auto delegate = delegate_.lock()) delegate->reportClick();
}

}  // namespace testnetwork

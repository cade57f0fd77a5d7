/*
 * Runs the in-app browser around one web view. make() wires the web view, the action dispatcher
 * and the observers before any view exists; loadView() then builds the bars around that web view,
 * and viewDidLoad() connects the buttons to it. Page state flows one way: delegate calls and
 * observed properties lead to refreshHeader() or progressChanged(), which read the web view afresh
 * and push the result into the bars. Navigation requests pass through
 * webViewControllerShouldStartLoadWithRequest(), which loads them here, hands them to the
 * dispatcher or sends them out through openURL().
 */
#include "ads/render/browser/GADBrowserViewController.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/dispatch/GADKeyValueObserverController.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADJSON.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/actions/GADStatelessActionHandler.h"
#include "ads/render/browser/GADBrowserChrome.h"
#include "ads/render/click/GADURLOpener.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/kit/UIActivityViewController.h"
#include "platform/ui/kit/UIAlertController.h"
#include "platform/ui/kit/UIColor.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/util/TextCase.h"

namespace {

// Header, page and footer in a column, the bars inside the safe area.
class GADBrowserView : public platform::UIView {
public:
    GADBrowserView(std::shared_ptr<GADBrowserHeaderView> header, std::shared_ptr<platform::UIView> page,
                   std::shared_ptr<GADBrowserFooterView> footer)
        : header_(std::move(header)), page_(std::move(page)), footer_(std::move(footer)) {}
    // Separate from the constructor, so the subviews are added when a shared_ptr already owns this
    // view.
    void install() {
        addSubview(header_);
        addSubview(page_);
        addSubview(footer_);
    }
    void layoutSubviews() override {
        platform::UIView::layoutSubviews();
        constexpr double kBarHeight = 44;
        platform::CGRect b = bounds();
        platform::UIEdgeInsets safe = safeAreaInsets();
        double headerHeight = safe.top + kBarHeight;
        double footerHeight = safe.bottom + kBarHeight;
        header_->setFrame({{0, 0}, {b.size.width, headerHeight}});
        footer_->setFrame({{0, b.size.height - footerHeight}, {b.size.width, footerHeight}});
        // With a height of 800 and safe insets of 50 and 34, the header is 94 high, the footer 78
        // and starts at 722, and the page gets 628 from 94 down. The max keeps the page height
        // from going negative when the bounds are smaller than both bars, as with an empty frame.
        page_->setFrame({{0, headerHeight}, {b.size.width, std::max(0.0, b.size.height - headerHeight - footerHeight)}});
        // The header's bar is pushed below the top inset, while the footer's bar starts at 0 so
        // that the bottom inset is left free beneath it.
        layoutBar(*header_, safe.top);
        layoutBar(*footer_, 0);
    }

private:
    static void layoutBar(platform::UIView& holder, double top) {
        for (const auto& bar : holder.subviews()) {
            bar->setFrame({{0, top}, {holder.bounds().size.width, 44}});
            for (const auto& inner : bar->subviews()) {
                if (auto progress = std::dynamic_pointer_cast<platform::UIProgressView>(inner)) {
                    double height = GADSettings::sharedInstance()->doubleForKey("browser_progress_bar_height");
                    // Puts the progress bar on the bottom edge of the navigation bar: a height of
                    // 2 gives y = 42.
                    progress->setFrame({{0, 44 - height}, {holder.bounds().size.width, height}});
                }
            }
        }
    }
    std::shared_ptr<GADBrowserHeaderView> header_;
    std::shared_ptr<platform::UIView> page_;
    std::shared_ptr<GADBrowserFooterView> footer_;
};

}  // namespace

std::shared_ptr<GADBrowserViewController> GADBrowserViewController::make(const std::shared_ptr<GADAdContent>& ad,
                                                                         platform::UIInterfaceOrientationMask orientations) {
    auto browser = platform::UIViewController::make<GADBrowserViewController>();
    browser->ad_ = ad;
    browser->orientations_ = orientations;
    // Without an ad, events go to the root context, so context_ can be used either way.
    browser->context_ = ad ? ad->context() : GADEventContext::rootContext();
    auto settings = GADSettings::sharedInstance();
    auto configuration = GADJSONDictionaryFromString(settings->stringForKey("browser_wv_config"));
    browser->webViewController_ = GADWebViewController::make(
        platform::CGRectZero, browser->context_, GADWebViewConfiguration(configuration.value_or(platform::Value::Dictionary{})),
        std::static_pointer_cast<GADBrowserViewController>(browser->sharedController()));
    std::string zoomable = settings->stringForKey("wv_zoomable_viewport_script");
    if (!zoomable.empty()) {
        browser->webViewController_->addUserScript(zoomable, static_cast<int64_t>(platform::WKUserScriptInjectionTime::AtDocumentEnd),
                                                   true);
    }
    // The dispatcher and the mark on the next line must get the same object. The refusal of
    // personalization actions depends on the message source being the one that was marked, and
    // marking it here puts that in place before loadURL() can be called.
    browser->actionURLHandler_ = GADActionURLHandler::make(browser->sharedController());
    GADStatelessActionHandler::sharedInstance().markBrowsedPageSource(browser->sharedController());
    browser->setModalPresentationStyle(
        static_cast<platform::UIModalPresentationStyle>(settings->integerForKey("browser_presentation_style")));

    std::weak_ptr<GADBrowserViewController> weakBrowser = browser;
    // Wraps a member function as an observer callback that hops to the main thread, since the bars
    // may be touched only there. The browser owns the observers through controllers_, so the
    // callbacks hold it weakly, and a change that arrives after it is gone does nothing.
    auto onMain = [weakBrowser](void (GADBrowserViewController::*change)()) {
        return [weakBrowser, change] {
            GADRunOnMainThread([weakBrowser, change] {
                if (auto self = weakBrowser.lock()) ((*self).*change)();
            });
        };
    };
    auto webView = browser->webViewController_->webView();
    browser->controllers_.push_back(std::make_shared<GADKeyValueObserverController>(
        webView, "estimatedProgress", onMain(&GADBrowserViewController::progressChanged)));
    for (const char* key : {"canGoBack", "canGoForward"}) {
        browser->controllers_.push_back(std::make_shared<GADKeyValueObserverController>(
            webView, key, onMain(&GADBrowserViewController::refreshHeader)));
    }
    return browser;
}

void GADBrowserViewController::loadURL(const std::optional<platform::URL>& url,
                                       const std::optional<platform::URL>& referringURL) {
    if (!url) return;
    platform::URLRequest request(*url);
    if (referringURL) request.setValueForHTTPHeaderField(referringURL->host(), "Referer");
    webViewController_->loadRequest(request);
}

void GADBrowserViewController::openURL(const platform::URL& url) {
    std::weak_ptr<GADAdContent> weakAd = ad_;
    // The wait for the next turn lets the web view delegate method that called this return its
    // answer before the click is recorded and another app may open.
    platform::DispatchQueue::main()->async([weakAd, url] {
        if (auto ad = weakAd.lock()) GADRecordClickAndOpenURL(url, ad, {{"sc", true}});
    });
}

bool GADBrowserViewController::shouldDismissOnApplicationEnteringForeground() {
    // A showing alert keeps the browser up, because dismissing it would take away a question the
    // user has not answered. With nothing presented, or another controller such as the share
    // sheet, the cast gives null and the answer is true.
    return !std::dynamic_pointer_cast<platform::UIAlertController>(presentedViewController());
}

void GADBrowserViewController::presentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                                                         std::function<void()> completion) {
    GADPresentViewController(sharedController(), viewController, std::move(completion));
}

void GADBrowserViewController::relinquishScreenWithCompletion(std::function<void()> completion) {
    GADDismissViewController(sharedController(), std::move(completion));
}

std::shared_ptr<platform::UIWindowScene> GADBrowserViewController::windowScene() {
    // Asking for view() would load the view as a side effect, so an unloaded browser reports no
    // scene instead.
    auto window = isViewLoaded() ? view()->window() : nullptr;
    return window ? window->windowScene() : nullptr;
}

void GADBrowserViewController::webViewControllerWebContentProcessDidTerminate(GADWebViewController&) {
    // With its content process gone the web view has no page to show, so the browser closes
    // itself.
    relinquishScreenWithCompletion(nullptr);
}

void GADBrowserViewController::webViewControllerOpenNewTabWithRequest(GADWebViewController&,
                                                                      const platform::URLRequest& request) {
    // There are no tabs here, so a request for a new one goes outside whatever its scheme; one
    // without a URL is dropped.
    if (request.url()) openURL(*request.url());
}

bool GADBrowserViewController::webViewControllerShouldStartLoadWithRequest(GADWebViewController&,
                                                                           const platform::URLRequest& request,
                                                                           platform::WKNavigationType) {
    // Lowercased because schemes ignore case: "HTTPS" must match "https" below. A missing URL or
    // scheme becomes an empty string.
    std::string scheme = request.url() ? platform::lowercaseString(request.url()->scheme().value_or("")) : std::string();
    if (scheme == "raru") {
        actionURLHandler_->handleActionURLRequest(request);
        return false;
    }
    // The order matters: "raru" messages are taken above whether or not this setting is on. When
    // it is off, every other request loads in the page. When it is on, "https" loads here, while
    // "mailto" is cancelled and passed to openURL(). The empty-scheme test also ensures that the
    // URL exists when it is dereferenced below.
    if (!GADSettings::sharedInstance()->boolForKey("iab_handle_clicks")) return true;
    if (scheme.empty()) return false;
    if (scheme == "about" || scheme == "http" || scheme == "https") return true;
    openURL(*request.url());
    return false;
}

void GADBrowserViewController::loadView() {
    header_ = GADBrowserHeaderView::make();
    footer_ = GADBrowserFooterView::make();
    auto webView = webViewController_->webView();
    webView->scrollView().setContentInsetAdjustmentBehavior(platform::UIScrollViewContentInsetAdjustmentBehavior::Always);
    auto browserView = std::make_shared<GADBrowserView>(header_, webView, footer_);
    browserView->install();
    auto root = platform::UIView::make();
    root->setBackgroundColor(platform::UIColor::white());
    // The browser view follows the root's size, and each resize runs its layoutSubviews(), which
    // places the bars and page again.
    browserView->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth | platform::UIViewAutoresizingFlexibleHeight);
    root->addSubview(browserView);
    setView(root);
}

void GADBrowserViewController::viewDidLoad() {
    std::weak_ptr<GADBrowserViewController> weakSelf = std::static_pointer_cast<GADBrowserViewController>(sharedController());
    // The bars belong to the browser and keep these handlers, so a strong capture would be a
    // cycle. The lock also keeps the browser alive while the body runs, which matters for Done, as
    // it dismisses the browser.
    auto withSelf = [weakSelf](std::function<void(GADBrowserViewController&)> body) {
        return [weakSelf, body] {
            if (auto self = weakSelf.lock()) body(*self);
        };
    };
    header_->setDoneButtonHandler(withSelf([](GADBrowserViewController& self) {
        GADDismissPresenter(std::static_pointer_cast<GADBrowserViewController>(self.sharedController()));
    }));
    header_->setRefreshButtonHandler(withSelf([](GADBrowserViewController& self) {
        auto webView = self.webViewController_->webView();
        // The state is checked again at the press, since the button on show may lag behind the web
        // view; the handlers below do the same.
        if (!webView->isLoading()) webView->reload();
    }));
    header_->setStopButtonHandler(withSelf([](GADBrowserViewController& self) {
        auto webView = self.webViewController_->webView();
        if (webView->isLoading()) webView->stopLoading();
    }));
    footer_->setBackButtonHandler(withSelf([](GADBrowserViewController& self) {
        auto webView = self.webViewController_->webView();
        if (webView->canGoBack()) webView->goBack();
    }));
    footer_->setForwardButtonHandler(withSelf([](GADBrowserViewController& self) {
        auto webView = self.webViewController_->webView();
        if (webView->canGoForward()) webView->goForward();
    }));
    footer_->setShareButtonHandler(withSelf([](GADBrowserViewController& self) {
        std::vector<platform::Value> items;
        if (auto url = self.webViewController_->webView()->URL()) items.emplace_back(url->absoluteString());
        auto share = platform::UIViewController::make<platform::UIActivityViewController>(std::move(items));
        // A popover needs an anchor before it is presented, or UIKit raises an exception; the
        // share button's view serves as one. Other styles need none.
        if (share->modalPresentationStyle() == platform::UIModalPresentationStyle::Popover) {
            share->popoverPresentationController()->setSourceView(self.footer_->shareButton()->view());
        }
        self.presentViewController(share, true, nullptr);
    }));
    view()->layoutIfNeeded();
}

void GADBrowserViewController::viewDidDisappear(bool animated) {
    platform::UIViewController::viewDidDisappear(animated);
    // Ends a load still under way, so that a page no longer on screen does not go on fetching.
    webViewController_->webView()->stopLoading();
}

void GADBrowserViewController::refreshHeader() {
    // Observers and delegate calls can arrive before loadView() has run. It makes header_ and
    // footer_ together, so this one test covers both.
    if (!header_) return;
    auto webView = webViewController_->webView();
    auto url = webView->URL();
    header_->setNavigationBarTitle(url ? url->host() : std::nullopt);
    header_->setNavigationPageLoadState(webView->isLoading());
    footer_->setBackButtonEnabled(webView->canGoBack());
    footer_->setForwardButtonEnabled(webView->canGoForward());
}

void GADBrowserViewController::progressChanged() {
    if (!header_) return;
    // The engine may finish a load after its last delegate call: the header follows the progress too.
    refreshHeader();
    float progress = static_cast<float>(webViewController_->webView()->estimatedProgress());
    if (progress < 1) {
        // Only growth is animated. Going from 0.3 to 0.6 slides, while a new load that falls from
        // 0.6 to 0.1 jumps back at once instead of running in reverse.
        header_->setProgressBarToValue(progress, progress > header_->progressBarValue(), nullptr);
        return;
    }
    // At 1 the bar first slides to the end and is set back to 0 when that animation finishes;
    // resetting at once would hide the last stretch. The header is held weakly because the browser
    // may close in the meantime.
    std::weak_ptr<GADBrowserHeaderView> weakHeader = header_;
    header_->setProgressBarToValue(progress, true, [weakHeader] {
        if (auto header = weakHeader.lock()) header->resetProgressBar();
    });
}

#pragma once
// The SDK's in-app browser: a full-screen controller with the header (Done, Refresh or Stop, the
// page host, a progress bar), the landing page in one of the SDK's web views and the footer
// (Back, Forward, Share). It takes over the screen through the presenter functions. Links that
// are not web pages leave the browser through the system, recording a click; the page's "raru"
// messages go to a dispatcher of its own, whose source is marked as a browsed page so that those
// pages cannot use the personalization actions.
// Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include "ads/formats/fullscreen/GADPresenting.h"
#include "ads/render/web/GADWebViewControllerDelegate.h"
#include "platform/net/URL.h"
#include "platform/ui/kit/UIViewController.h"

class GADActionURLHandler;
class GADAdContent;
class GADBrowserFooterView;
class GADBrowserHeaderView;
class GADKeyValueObserverController;
class GADWebViewController;

class GADBrowserViewController : public platform::UIViewController,
                                 public GADPresenting,
                                 public GADWebViewControllerDelegate {
public:
    static std::shared_ptr<GADBrowserViewController> make(const std::shared_ptr<GADAdContent>& ad,
                                                          platform::UIInterfaceOrientationMask orientations);
    GADBrowserViewController() = default;

    // With a referring URL, the request carries its host as "Referer". A missing URL loads nothing.
    void loadURL(const std::optional<platform::URL>& url, const std::optional<platform::URL>& referringURL);
    // On the next main-queue turn, while the ad exists: records the click and opens outside.
    void openURL(const platform::URL& url);

    std::shared_ptr<GADEventContext> context() const override { return context_; }
    const std::shared_ptr<GADWebViewController>& webViewController() const { return webViewController_; }
    const std::shared_ptr<GADBrowserHeaderView>& headerView() const { return header_; }
    const std::shared_ptr<GADBrowserFooterView>& footerView() const { return footer_; }

    // GADPresenting.
    bool canPresentFromViewController(const std::shared_ptr<platform::UIViewController>&, platform::Error*) override {
        return true;
    }
    bool shouldDismissOnApplicationEnteringForeground() override;
    void presentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                                   std::function<void()> completion) override;
    void relinquishScreenWithCompletion(std::function<void()> completion) override;
    std::shared_ptr<platform::UIWindowScene> windowScene() override;

    // GADWebViewControllerDelegate.
    void webViewControllerDidStartLoad(GADWebViewController&) override { refreshHeader(); }
    void webViewControllerDidFinishLoad(GADWebViewController&) override { refreshHeader(); }
    void webViewControllerDidFailLoadWithError(GADWebViewController&, const platform::Error&) override {
        refreshHeader();
    }
    void webViewControllerWebContentProcessDidTerminate(GADWebViewController&) override;
    void webViewControllerOpenNewTabWithRequest(GADWebViewController&, const platform::URLRequest& request) override;
    bool webViewControllerShouldStartLoadWithRequest(GADWebViewController&, const platform::URLRequest& request,
                                                     platform::WKNavigationType navigationType) override;

    // UIViewController.
    void loadView() override;
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return true; }
    bool shouldAutorotate() const override { return true; }
    platform::UIInterfaceOrientationMask supportedInterfaceOrientations() const override { return orientations_; }

private:
    void refreshHeader();
    void progressChanged();

    std::weak_ptr<GADAdContent> ad_;
    std::shared_ptr<GADActionURLHandler> actionURLHandler_;
    std::shared_ptr<GADEventContext> context_;
    std::shared_ptr<GADBrowserHeaderView> header_;
    std::shared_ptr<GADBrowserFooterView> footer_;
    std::shared_ptr<GADWebViewController> webViewController_;
    platform::UIInterfaceOrientationMask orientations_ = 0;
    std::vector<std::shared_ptr<GADKeyValueObserverController>> controllers_;
};

#pragma once
// The system browser sheet: a presented controller showing one web page in a real web view,
// with Done, Reload and Share across the top. Ad code finds it by its class name
// ("SFSafariViewController"): registerSheetClasses() puts it in the class registry, with the
// class method "initWithURL:" (std::shared_ptr<Object>(const URL&)).
//
// Contract:
//  - Only http and https URLs can be shown: another scheme throws std::invalid_argument from
//    the constructor, as the system refuses it.
//  - The page starts loading when the view loads (on presentation). The delegate hears once
//    whether that first load succeeded (didCompleteInitialLoad), on the main thread.
//  - Done dismisses the sheet (animated), then tells the delegate it finished. Reload reloads
//    unless a load is under way. Share presents the share sheet with the current URL.
//  - The delegate is held weakly. Main thread only.

#include <memory>
#include <optional>

#include "platform/net/URL.h"
#include "platform/ui/kit/UIViewController.h"

namespace platform {

class SFSafariViewController;
class WKWebView;
class WebLoadObserver;

class SFSafariViewControllerDelegate {
public:
    virtual ~SFSafariViewControllerDelegate() = default;
    virtual void safariViewControllerDidCompleteInitialLoad(SFSafariViewController& controller, bool didLoadSuccessfully) {}
    virtual void safariViewControllerDidFinish(SFSafariViewController& controller) {}
};

class SFSafariViewController : public UIViewController {
public:
    static constexpr const char* kClassName = "SFSafariViewController";

    explicit SFSafariViewController(platform::URL url);
    ~SFSafariViewController() override;

    const platform::URL& initialURL() const { return url_; }
    std::shared_ptr<SFSafariViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SFSafariViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The page's web view (nullptr until the view has loaded).
    const std::shared_ptr<WKWebView>& webView() const { return webView_; }

    // The three buttons' actions.
    void done();
    void reload();
    void share();

    void loadView() override;

private:
    void initialLoadEnded(bool ok);

    platform::URL url_;
    std::weak_ptr<SFSafariViewControllerDelegate> delegate_;
    std::shared_ptr<WKWebView> webView_;
    std::shared_ptr<WebLoadObserver> loadObserver_;
    bool initialLoadReported_ = false;
    bool finishing_ = false;
};

}  // namespace platform

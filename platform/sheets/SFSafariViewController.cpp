/*
 * Shows one web page in a sheet whose buttons act on the web view behind it. The constructor
 * refuses an unsuitable URL, loadView builds the web view and starts the load, and an observer
 * passes that load's outcome to initialLoadEnded. Callbacks hold the controller weakly and do
 * nothing once it is gone. Two flags limit what the delegate hears: one for the first load, one
 * for a dismissal in progress.
 */
#include "platform/sheets/SFSafariViewController.h"

#include <stdexcept>

#include "platform/net/URLRequest.h"
#include "platform/sheets/WebSheet.h"
#include "platform/ui/kit/UIActivityViewController.h"
#include "platform/util/TextCase.h"
#include "platform/web/WKWebView.h"

namespace platform {

namespace {
bool isWebScheme(const platform::URL& url) {
    const std::string scheme = lowercaseString(url.scheme().value_or(""));
    return scheme == "http" || scheme == "https";
}
}  // namespace

SFSafariViewController::SFSafariViewController(platform::URL url) : url_(std::move(url)) {
    // The parameter has been moved from by now, so the check must read url_.
    if (!isWebScheme(url_))
        throw std::invalid_argument("The specified URL has an unsupported scheme. Only HTTP and HTTPS URLs are supported.");
    setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
}

SFSafariViewController::~SFSafariViewController() {
    if (webView_) webView_->stopLoading();
}

void SFSafariViewController::loadView() {
    webView_ = WKWebView::make(CGRectZero);
    // shared_from_this needs an existing shared owner, so this work could not be done in the
    // constructor.
    std::weak_ptr<SFSafariViewController> weak = std::static_pointer_cast<SFSafariViewController>(shared_from_this());
    loadObserver_ = std::make_shared<WebLoadObserver>([weak](const std::optional<Error>& error) {
        if (auto self = weak.lock()) self->initialLoadEnded(!error);
    });
    // The observer is attached before loadRequest below, so the first load cannot end unheard.
    webView_->setNavigationDelegate(loadObserver_);
    // Turns a member function into a button action that holds the controller weakly; a strong
    // capture could let the view keep its own controller alive.
    auto act = [weak](void (SFSafariViewController::*method)()) {
        return [weak, method] {
            if (auto self = weak.lock()) (self.get()->*method)();
        };
    };
    setView(makeWebSheetView(webView_, {{"Done", act(&SFSafariViewController::done)},
                                        {"Reload", act(&SFSafariViewController::reload)},
                                        {"Share", act(&SFSafariViewController::share)}}));
    webView_->loadRequest(URLRequest(url_));
}

void SFSafariViewController::initialLoadEnded(bool ok) {
    // A later load, such as one started by reload, can end at the same observer; the flag keeps it
    // from being reported as the initial one.
    if (initialLoadReported_) return;
    initialLoadReported_ = true;
    if (auto d = delegate()) d->safariViewControllerDidCompleteInitialLoad(*this, ok);
}

void SFSafariViewController::done() {
    // A second press during the animation is ignored. The flag is cleared when the dismissal
    // completes, so a sheet presented again can be closed again.
    if (finishing_) return;
    finishing_ = true;
    std::weak_ptr<SFSafariViewController> weak = std::static_pointer_cast<SFSafariViewController>(shared_from_this());
    dismissViewControllerAnimated(true, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->finishing_ = false;
        if (auto d = self->delegate()) d->safariViewControllerDidFinish(*self);
    });
}

void SFSafariViewController::reload() {
    if (webView_ && !webView_->isLoading()) webView_->reload();
}

void SFSafariViewController::share() {
    std::vector<Value> items;
    if (webView_) {
        if (auto current = webView_->URL()) items.emplace_back(current->absoluteString());
    }
    // Until the web view has a current URL, the address given to the constructor is shared, so the
    // list is not empty.
    if (items.empty()) items.emplace_back(url_.absoluteString());
    presentViewController(std::make_shared<UIActivityViewController>(std::move(items)), true);
}

}  // namespace platform

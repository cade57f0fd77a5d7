/*
 * Wraps a creative in a page whose taps become navigations, then turns those navigations back into
 * handler calls. The web view's delegate methods feed two paths: the policy decision picks out the
 * page's own actions, and the three load outcomes meet in finishLoad.
 */
#include "adapters/testnetwork/TestNetworkAdPage.h"

#include "platform/net/URL.h"
#include "platform/web/WKNavigationAction.h"
#include "platform/web/WKWebView.h"

namespace testnetwork {

std::string adPageHTML(const std::string& creativeHTML, bool closable) {
    std::string page = creativeHTML;
    if (closable) {
        // Stopping propagation keeps the tap on the close control from reaching the document's
        // listener below; without it, closing would also set off the click action.
        page += "<button id=\"testnetwork-close\" style=\"position:fixed;top:8px;right:8px\" "
                "onclick=\"event.stopPropagation();location.href='testnetwork-action://close'\">Close</button>";
    }
    page += "<script>document.addEventListener('click',function(){location.href='testnetwork-action://click';});"
            "</script>";
    return page;
}

std::shared_ptr<AdPage> AdPage::load(platform::CGRect frame, const std::string& html, bool closable, Handlers handlers) {
    auto page = std::make_shared<AdPage>();
    // The handlers and the delegate are in place before the HTML starts loading, so no outcome can
    // arrive without a receiver.
    page->handlers_ = std::move(handlers);
    page->webView_ = platform::WKWebView::make(frame);
    page->webView_->setNavigationDelegate(page);
    page->webView_->loadHTMLString(adPageHTML(html, closable), std::nullopt);
    return page;
}

void AdPage::webViewDecidePolicyForNavigationAction(platform::WKWebView&, const platform::WKNavigationAction& action,
                                                    DecisionHandler decisionHandler) {
    const auto& url = action.request().url();
    if (!url || url->scheme() != "testnetwork-action") {
        decisionHandler(platform::WKNavigationActionPolicy::Allow);
        return;
    }
    decisionHandler(platform::WKNavigationActionPolicy::Cancel);
    const std::optional<std::string> target = url->host();
    if (target == "click" && handlers_.clicked) handlers_.clicked();
    if (target == "close" && handlers_.closed) handlers_.closed();
}

void AdPage::webViewDidFinishNavigation(platform::WKWebView&, const std::shared_ptr<platform::WKNavigation>&) {
    finishLoad(std::nullopt);
}

void AdPage::webViewDidFailNavigation(platform::WKWebView&, const std::shared_ptr<platform::WKNavigation>&,
                                      const platform::Error& error) {
    finishLoad(error);
}

// Covers loads that fail before any content arrives; without it such a load would leave the ad's
// completion waiting.
void AdPage::webViewDidFailProvisionalNavigation(platform::WKWebView&, const std::shared_ptr<platform::WKNavigation>&,
                                                 const platform::Error& error) {
    finishLoad(error);
}

// Taking the handler out also releases what it captured. The ads capture themselves in it, so ad,
// page and handler hold each other in a circle until this call breaks it.
void AdPage::finishLoad(std::optional<platform::Error> error) {
    // Only the first load counts: the page's own later navigations are not the ad's load.
    if (auto loaded = std::exchange(handlers_.loaded, nullptr)) loaded(std::move(error));
}

}  // namespace testnetwork

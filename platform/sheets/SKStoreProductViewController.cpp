/*
 * Loads a store item's page into a web view made with the controller, so a load can begin before
 * the sheet is presented. Each load first ends the previous one, then takes a new generation
 * number; its callback reaches finishLoad only if that number is still current. finishLoad hands
 * the result to the stored completion and clears it, so each completion runs at most once.
 */
#include "platform/sheets/SKStoreProductViewController.h"

#include "platform/core/DispatchQueue.h"
#include "platform/sheets/StoreProductPage.h"
#include "platform/sheets/WebSheet.h"
#include "platform/web/WKWebView.h"

namespace platform {

SKStoreProductViewController::SKStoreProductViewController() : webView_(WKWebView::make(CGRectZero)) {
    setModalPresentationStyle(UIModalPresentationStyle::PageSheet);
}

SKStoreProductViewController::~SKStoreProductViewController() { webView_->stopLoading(); }

void SKStoreProductViewController::loadView() {
    // The button holds the controller weakly, so the view does not keep its own controller alive.
    std::weak_ptr<SKStoreProductViewController> weak =
        std::static_pointer_cast<SKStoreProductViewController>(shared_from_this());
    setView(makeWebSheetView(webView_, {{"Done", [weak] {
                                             if (auto self = weak.lock()) self->done();
                                         }}}));
}

void SKStoreProductViewController::loadProductWithParameters(const Value::Dictionary& parameters,
                                                             LoadCompletion completion) {
    // The replaced completion runs here, inside the new call, before the new parameters are
    // stored. With no load pending this does nothing.
    finishLoad(Error::withDescription(SKErrorDomain, static_cast<int>(SKErrorCode::Unknown), "The load was replaced."));
    parameters_ = parameters;
    completion_ = std::move(completion);
    // If load 1 is replaced by load 2, a late callback from load 1 compares 1 with 2 and is
    // ignored, so it cannot complete the second load with the first one's result.
    const unsigned generation = ++loadGeneration_;
    std::weak_ptr<SKStoreProductViewController> weak =
        std::static_pointer_cast<SKStoreProductViewController>(shared_from_this());
    auto it = parameters.find(SKStoreProductParameterITunesItemIdentifier);
    auto item = it == parameters.end() ? std::nullopt : storeItemIdentifier(it->second);
    if (!item) {
        pageLoad_ = nullptr;
        // Posting the failure lets this call return before the completion runs. A newer load
        // started in the meantime raises the generation and cancels this report.
        DispatchQueue::main()->async([weak, generation] {
            auto self = weak.lock();
            if (self && self->loadGeneration_ == generation)
                self->finishLoad(Error::withDescription(SKErrorDomain, static_cast<int>(SKErrorCode::StoreProductNotAvailable),
                                                        "The product identifier is missing or malformed."));
        });
        return;
    }
    pageLoad_ = loadStoreProductPage(webView_, *item, [weak, generation](std::optional<Error> error) {
        auto self = weak.lock();
        if (self && self->loadGeneration_ == generation) self->finishLoad(std::move(error));
    });
}

void SKStoreProductViewController::finishLoad(std::optional<Error> error) {
    if (!completion_) return;
    // The completion is taken out before it is called, so it can start another load without having
    // its new completion cleared afterwards. A moved-from std::function has an unspecified value,
    // hence the explicit null.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    completion(!error, error);
}

void SKStoreProductViewController::done() {
    if (auto d = delegate()) {
        d->productViewControllerDidFinish(*this);
        return;
    }
    dismissViewControllerAnimated(true);
}

}  // namespace platform

/*
 * Shares one loaded script page among the callers in the process and passes Active View units to
 * it. A request is answered from the shared slot if a page is there; otherwise it joins the
 * waiting list, and the first one in starts the load. When the load ends, its result is stored and
 * the whole list is answered with it. An observer on the page's web process empties the slot
 * again, so a later request loads afresh. The slot is read and written under its own lock, and the
 * callbacks run outside that lock.
 */
#include "ads/measure/activeview/GADActiveViewContext.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/measure/analytics/GADAnalyticsEventMonitor.h"
#include "ads/render/web/GADJSContext.h"
#include "ads/render/web/GADJSFunction.h"
#include "ads/render/web/GADWebViewConfiguration.h"
#include "platform/core/DispatchQueue.h"

namespace {

// The lock guards the other fields. A null context with loading false means that the next caller
// must start a load, which is the state both at first use and after a failure.
struct SharedPage {
    std::mutex lock;
    std::shared_ptr<GADActiveViewContext> context;
    // Hears the end of the page's web process.
    std::shared_ptr<GADObserverCollection> observers;
    bool loading = false;
    std::vector<GADActiveViewContext::LoadCompletion> waiting;
};

SharedPage& sharedPage() {
    // Never destroyed: the page lives for the process.
    static SharedPage* page = new SharedPage();
    return *page;
}

}  // namespace

void GADActiveViewContext::loadWithEventContext(std::shared_ptr<GADEventContext> eventContext, LoadCompletion completion) {
    const std::shared_ptr<GADSettings>& settings = GADSettings::sharedInstance();
    std::optional<platform::URL> url = GADURLWithString(settings->stringForKey("av_html_url"));
    if (!url) {
        // The bad URL is reported through the global queue too, so the completion does not run
        // inside this call.
        platform::DispatchQueue::global()->async([completion = std::move(completion)] {
            completion(nullptr, GADErrorWithCode(3, "Invalid Active View page URL."));
        });
        return;
    }
    const GADWebViewConfiguration configuration(settings->dictionaryForKey("sdk_core_wv_config"));
    std::shared_ptr<GADJSContext> jsContext = GADJSContext::make(configuration, std::move(eventContext));
    // The block's own copy of jsContext keeps the page alive until the load answers, as the local
    // pointer is gone by then.
    jsContext->loadWithRequest(platform::URLRequest(*url), [jsContext, completion = std::move(completion)](
                                                               std::optional<platform::Error> error) {
        platform::DispatchQueue::global()->async([jsContext, completion, error] {
            if (error) {
                completion(nullptr, error);
                return;
            }
            // The context is built only once the page has loaded, so a caller does not receive one
            // with a page that failed.
            std::shared_ptr<GADActiveViewContext> context(new GADActiveViewContext());
            context->setJSContext(jsContext);
            completion(context, std::nullopt);
        });
    });
}

void GADActiveViewContext::asyncActiveViewContext(LoadCompletion completion) {
    SharedPage& page = sharedPage();
    {
        std::lock_guard guard(page.lock);
        if (page.context) {
            // Queued rather than called here because the lock is still held: a completion that
            // asked for the page again would block on the same mutex.
            platform::DispatchQueue::global()->async(
                [context = page.context, completion = std::move(completion)] { completion(context, std::nullopt); });
            return;
        }
        // The caller is added before the loading check, so the one that starts the load is
        // answered from the same list as those that join it. With three callers during one load,
        // the first sets loading, the other two return, and all three get the same result.
        page.waiting.push_back(std::move(completion));
        if (page.loading) return;
        page.loading = true;
    }
    loadWithEventContext(GADEventContext::make(GADEventContext::rootContext(), "active_view"),
                         [](std::shared_ptr<GADActiveViewContext> context, std::optional<platform::Error> error) {
                             SharedPage& page = sharedPage();
                             auto observers = context ? forgetWhenItsProcessEnds(context) : nullptr;
                             std::vector<LoadCompletion> waiting;
                             {
                                 std::lock_guard guard(page.lock);
                                 page.context = context;
                                 page.observers = std::move(observers);
                                 page.loading = false;
                                 // The swap empties the shared list under the lock and lets the
                                 // callbacks run after it is released, so they may ask for the
                                 // page again. On failure the stored context is null and each
                                 // waiting caller gets the error.
                                 waiting.swap(page.waiting);
                             }
                             for (const LoadCompletion& callback : waiting) callback(context, error);
                         });
}

// A page whose web process ended answers nothing: the next reporter that asks loads a new one.
std::shared_ptr<GADObserverCollection> GADActiveViewContext::forgetWhenItsProcessEnds(
    const std::shared_ptr<GADActiveViewContext>& context) {
    auto observers = std::make_shared<GADObserverCollection>();
    // A weak reference, so that the observer does not itself keep the page's context alive.
    std::weak_ptr<GADActiveViewContext> weak = context;
    observers->addObserverForName(kGADWebContextTerminateNotification, context->jsContext_, nullptr,
                                  [weak](const GADNotification&) {
                                      SharedPage& page = sharedPage();
                                      std::shared_ptr<GADObserverCollection> ended;
                                      {
                                          std::lock_guard guard(page.lock);
                                          // Only the page this observer was made for may be
                                          // cleared; a late notice about an earlier page must
                                          // leave a newer one in place. The null check comes first
                                          // because an expired weak pointer also yields null and
                                          // would compare equal to an empty slot.
                                          if (!page.context || page.context != weak.lock()) return;
                                          page.context.reset();
                                          ended = std::move(page.observers);
                                      }
                                      // Let go outside the notification that is calling it.
                                      platform::DispatchQueue::global()->async([ended] {});
                                  });
    return observers;
}

void GADActiveViewContext::setJSContext(std::shared_ptr<GADJSContext> context) {
    jsContext_ = std::move(context);
    // The monitor is tied to the page it was made with, so it is replaced together with the page
    // and dropped when the page is null.
    analyticsMonitor_ = jsContext_ ? GADAnalyticsEventMonitor::make(nullptr, jsContext_, std::nullopt) : nullptr;
}

void GADActiveViewContext::updateActiveViewWithSignals(const std::optional<platform::Value::Dictionary>& signals,
                                                       UpdateCompletion completion) {
    // Missing signals are logged and answered with neither a reply nor an error, so a caller that
    // tests only the error must also expect an empty reply.
    if (!signals) {
        GADLogger::sharedInstance().logFeature("", "error", "Parameters passed for reporting Active View status must not be nil");
        completion(std::nullopt, std::nullopt);
        return;
    }
    // The function is looked up for each update. Having no page and having a page without the
    // function end in the same error.
    std::shared_ptr<GADJSFunction> function = jsContext_ ? jsContext_->functionWithName(kGADActiveViewFunctionName) : nullptr;
    if (!function) {
        completion(std::nullopt, GADErrorWithCode(3, "The Active View page is gone."));
        return;
    }
    if (GADSettings::sharedInstance()->boolForKey("active_view_async_js")) {
        function->callFunctionWithName(kGADActiveViewAsyncFunctionName, platform::Value(*signals), std::move(completion));
    } else {
        function->callWithArguments(platform::Value(*signals), std::move(completion));
    }
}

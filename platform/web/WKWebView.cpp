#include "platform/web/WKWebView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/net/URLError.h"
#include "platform/ui/window/EmbeddedWidget.h"
#include "platform/web/WKError.h"
#include "platform/web/extension/WebProcessIdentityMessage.h"
#include "platform/web/gtk/DevelopmentTrust.h"
#include "platform/web/gtk/PageChannel.h"
#include "platform/web/gtk/FrameChannel.h"
#include "platform/web/gtk/JSCValueConversion.h"
#include "platform/web/gtk/JavaScriptLiteral.h"
#include "platform/web/gtk/PointerInput.h"
#include "platform/web/gtk/ProcessProbe.h"
#include "platform/web/gtk/ProcessorTime.h"
#include "platform/web/gtk/RequestConversion.h"
#include "platform/web/gtk/ScriptErrors.h"
#include "platform/web/gtk/WebEngine.h"

namespace platform {

namespace {

const Logger& webLog() {
    static const Logger logger("com.sonvale.platform", "web");
    return logger;
}

// While a UI delegate makes the web view for a page's new window, the engine wants that view
// related to the page that asked for it.
WebKitWebView* openerForNextView = nullptr;

uint64_t nextNavigationIdentifier() {
    static uint64_t counter = 0;
    return ++counter;
}

WKNavigationType navigationType(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return WKNavigationType::LinkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            return WKNavigationType::FormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return WKNavigationType::BackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return WKNavigationType::Reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return WKNavigationType::FormResubmitted;
        default:
            return WKNavigationType::Other;
    }
}

// Which media may start without a user's action: the phone's mask of what needs one, in the
// engine's terms. Audio alone lets silent media start; a video bit stops all media (the engine
// cannot tell video from audio), which is stricter than the phone for audio-only elements.
WebKitWebsitePolicies* autoplayPolicies(uint64_t mediaTypesRequiringUserAction) {
    WebKitAutoplayPolicy policy = mediaTypesRequiringUserAction == WKAudiovisualMediaTypeNone ? WEBKIT_AUTOPLAY_ALLOW
                                  : (mediaTypesRequiringUserAction & WKAudiovisualMediaTypeVideo)
                                      ? WEBKIT_AUTOPLAY_DENY
                                      : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND;
    return webkit_website_policies_new_with_policies("autoplay", policy, nullptr);
}

int pixels(double points) {
    if (!std::isfinite(points)) return 1;
    return std::max(1, static_cast<int>(std::lround(std::min(points, 16384.0))));
}

bool isIdentifier(const std::string& name) {
    if (name.empty()) return false;
    auto head = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; };
    if (!head(name[0])) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) { return head(c) || (c >= '0' && c <= '9'); });
}

// Completes a script call on the main queue, after the call that started it has returned.
void completeLater(WKWebView::JavaScriptCompletion completion, Result<Value> result) {
    if (!completion) return;
    DispatchQueue::main()->async(
        [completion = std::move(completion), result = std::move(result)]() mutable { completion(std::move(result)); });
}

struct ScriptCall;

// What a script call needs to know of its web view when it ends: whether its web process ended
// since the call started.
struct ScriptEnvironment {
    uint64_t processTerminations = 0;
    // Calls the engine has not answered yet, in call order. When the view goes they are completed
    // at once, in that order: the engine may keep a call whose promise never settles for as long
    // as it likes.
    std::vector<ScriptCall*> pending;
};

struct ScriptCall {
    WKWebView::JavaScriptCompletion completion;
    bool asyncFunction;
    std::shared_ptr<ScriptEnvironment> environment;
    uint64_t terminationsAtStart;
};

void scriptFinished(GObject* source, GAsyncResult* asyncResult, gpointer data) {
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    auto& pending = call->environment->pending;
    pending.erase(std::find(pending.begin(), pending.end(), call.get()));
    GError* error = nullptr;
    JSCValue* value =
        call->asyncFunction
            ? webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), asyncResult, &error)
            : webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), asyncResult, &error);
    if (!call->completion) {
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        return;
    }
    if (!value) {
        // The engine fails a call still open when its process ends as one of an unsupported result,
        // before it tells of the end (in the same turn): such a failure is judged a turn later.
        const bool perhapsEnded = error && error->domain == WEBKIT_JAVASCRIPT_ERROR &&
                                  error->code == WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT;
        auto judge = [environment = call->environment, atStart = call->terminationsAtStart,
                      engineError = web::scriptError(error)] {
            return environment->processTerminations != atStart
                       ? makeWKError(WKErrorCode::WebContentProcessTerminated,
                                     "The WKWebView's content process was terminated")
                       : engineError;
        };
        if (error) g_error_free(error);
        if (perhapsEnded) {
            DispatchQueue::main()->async(
                [completion = std::move(call->completion), judge = std::move(judge)] { completion(judge()); });
        } else {
            call->completion(judge());
        }
        return;
    }
    Result<Value> converted = web::valueFromJSC(value);
    g_object_unref(value);
    call->completion(std::move(converted));
}

std::vector<std::string> pemChain(GTlsCertificate* certificate) {
    std::vector<std::string> chain;
    for (GTlsCertificate* c = certificate; c && chain.size() < 10; c = g_tls_certificate_get_issuer(c)) {
        gchar* pem = nullptr;
        g_object_get(c, "certificate-pem", &pem, nullptr);
        if (!pem) break;
        chain.emplace_back(pem);
        g_free(pem);
    }
    return chain;
}

// Where the title is read when a load ends: the page's own scripts cannot stand in for it there.
constexpr const char* kTitleWorld = "sonvale-title";

// How often one navigation is retried after the engine cancelled it on its own.
constexpr int kEngineCancelRetries = 3;

// How much processor time a web process that stopped answering (the engine's notice after an
// unanswered input, or a probe unanswered for a round) may spend so before it is ended, as a
// browser ends a page stuck in a loop; a page busy for less than this keeps its process. Counted
// in the process's own time, not the wall's: on a busy machine a page waiting for its turn is
// slow, not stuck, and only a page that runs without answering uses its grace up. Where the
// process's time cannot be read, the grace runs on the wall's time.
constexpr double kUnresponsiveProcessGrace = 5;
// How often a spell looks at the time its process used.
constexpr unsigned kUnresponsiveCheckMilliseconds = 500;

}  // namespace

struct WKWebView::Impl {
    WKWebView* owner = nullptr;
    WKWebViewConfiguration configuration;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitSettings* settings = nullptr;
    WebKitWebView* relatedView = nullptr;  // only compared, never used: it may be gone
    bool mapped = false;  // the offscreen window is shown: the page is visible
    // How a desktop window showing the view's window finds the engine's widget (see
    // EmbeddedWidget.h); while it holds the widget, the widget is not in `window`.
    std::shared_ptr<EmbeddedWidget> embedding;
    std::string customUserAgent;
    std::weak_ptr<WKNavigationDelegate> navigationDelegate;
    std::weak_ptr<WKUIDelegate> uiDelegate;

    // The navigation the next load start belongs to (set by the load calls), and the one in
    // progress, with what has been reported of it.
    std::shared_ptr<WKNavigation> requestedNavigation;
    std::shared_ptr<WKNavigation> currentNavigation;
    bool committed = false;
    bool failed = false;
    uint64_t loadStarts = 0;
    // Hosts whose certificate we allowed during the current navigation: a second rejection of the
    // same host is final, so a retry can never loop.
    std::set<std::string> allowedHosts;
    // The address to load again once the current load has ended, after a certificate was allowed.
    std::string retryURI;
    bool retrying = false;
    std::string retriedURI;
    // Whether the current load was stopped by us, and how often the engine cancelled it on its own
    // (see onLoadFailed).
    bool stopRequested = false;
    int engineCancels = 0;
    // Whether the requested and the current load show a text of ours rather than a fetched page:
    // loading its base address again would be no retry.
    bool requestedFromText = false;
    bool currentFromText = false;
    std::shared_ptr<ScriptEnvironment> scripts = std::make_shared<ScriptEnvironment>();
    // The frames of the page, for scripts run in a frame that is not the main one; and the
    // engine's content manager the controller made for this view.
    std::unique_ptr<web::FrameChannel> frames = std::make_unique<web::FrameChannel>();
    void* contentManager = nullptr;

    // Whether the web process has stopped answering, and a count bumped at each change, so that
    // the end of a grace acts only if no answer came since it began.
    bool unresponsive = false;
    uint64_t unresponsiveSpells = 0;
    // The process that runs the page, as it told us; 0 until it has.
    pid_t webProcess = 0;
    // Whether the view's web process has answered since it was launched (a load event, or any
    // answer); a process the engine relaunches starts unheard.
    bool processAnswered = false;
    std::unique_ptr<web::ProcessProbe> probe;

    std::optional<platform::URL> url;
    std::string title;
    bool loading = false;
    double progress = 0;
    bool canGoBack = false;
    bool canGoForward = false;

    bool isEngineCancel(const Error& error, const char* uri) const {
        if (!uri || committed || stopRequested || requestedNavigation || currentFromText ||
            engineCancels >= kEngineCancelRetries)
            return false;
        const std::string_view address(uri);
        return error.domain() == kURLErrorDomain && error.code() == URLErrorCancelled &&
               (address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0);
    }

    std::shared_ptr<WKWebView> lockOwner() const {
        return std::static_pointer_cast<WKWebView>(owner->shared_from_this());
    }

    // Our loads. The engine may drop a load that replaces one it has not started yet, and then
    // report nothing of either; so a load asked for while the previous one has not started is
    // held (replacing a load held before, which never reaches the engine) until the engine
    // reports that start, or the start will not come (a refusal, a stop). The replaced load's own
    // events, from its start to the next start, reach nobody.
    struct Load {
        std::shared_ptr<WKNavigation> navigation;
        bool fromText;
        std::function<void(WebKitWebView*)> start;
        // The address of a navigation under way that this load retries; empty for a new load.
        std::string retriedURI = {};
    };
    std::optional<Load> heldLoad;
    bool awaitingStart = false;
    bool releaseScheduled = false;
    bool ignoringLoad = false;

    std::shared_ptr<WKNavigation> requestLoad(bool fromText, std::function<void(WebKitWebView*)> start) {
        Load load{std::make_shared<WKNavigation>(nextNavigationIdentifier()), fromText, std::move(start)};
        auto navigation = load.navigation;
        cancelHeldRetry();
        if (awaitingStart) {
            heldLoad = std::move(load);
        } else {
            issue(std::move(load));
        }
        return navigation;
    }
    void issue(Load load) {
        retrying = !load.retriedURI.empty();
        retriedURI = std::move(load.retriedURI);
        requestedFromText = load.fromText;
        requestedNavigation = std::move(load.navigation);
        awaitingStart = true;
        load.start(view);
    }
    void releaseHeldLoad() {
        releaseScheduled = false;
        awaitingStart = false;
        if (!heldLoad) return;
        Load load = std::move(*heldLoad);
        heldLoad.reset();
        issue(std::move(load));
    }
    // From the main loop, outside the engine's signal that allows it.
    void scheduleRelease() {
        if (releaseScheduled) return;
        releaseScheduled = true;
        std::weak_ptr<WKWebView> weak = lockOwner();
        DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock()) self->impl_->releaseHeldLoad();
        });
    }
    // The same navigation again, once the engine is done with its failed load: a load started
    // from within the engine's report of that failure can be dropped with it, and then nothing
    // more would ever be heard of the navigation. Held like any load, so that one asked for
    // meanwhile, or a stop, replaces it.
    void retryCurrentNavigation(std::string uri) {
        heldLoad = Load{currentNavigation, false,
                        [uri](WebKitWebView* view) { webkit_web_view_load_uri(view, uri.c_str()); }, uri};
        awaitingStart = true;
        scheduleRelease();
    }
    // A retry replaced by another load, or stopped, before it went out: its navigation ends as
    // cancelled, as it would had the retry been under way (its delegate heard of its start).
    void cancelHeldRetry() {
        if (!heldLoad || heldLoad->retriedURI.empty()) return;
        auto navigation = std::move(heldLoad->navigation);
        std::string uri = std::move(heldLoad->retriedURI);
        heldLoad.reset();
        failed = true;
        std::weak_ptr<WKWebView> weak = lockOwner();
        DispatchQueue::main()->async([weak, navigation, uri] {
            auto self = weak.lock();
            if (!self) return;
            if (auto delegate = self->impl_->navigationDelegate.lock())
                delegate->webViewDidFailProvisionalNavigation(*self, navigation, cancellation(uri.c_str()));
        });
    }
    static Error cancellation(const char* uri) {
        GError cancelled{WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, const_cast<char*>("Load request cancelled")};
        return web::navigationError(&cancelled, uri);
    }
    // A navigation was refused: if it was the load awaited, its start will not come.
    void navigationRefused() {
        if (awaitingStart) scheduleRelease();
    }

    void reportFailure(const Error& error) {
        auto navigation = currentNavigation;
        bool provisional = !committed;
        failed = true;
        auto self = lockOwner();
        if (auto delegate = navigationDelegate.lock()) {
            if (provisional) {
                delegate->webViewDidFailProvisionalNavigation(*self, navigation, error);
            } else {
                delegate->webViewDidFailNavigation(*self, navigation, error);
            }
        }
    }

    // Signal handlers. They run on the main thread from the main loop; `data` is the Impl, which
    // outlives every connection (they are cut in ~WKWebView).
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the engine's own choice
        WebKitNavigationAction* engineAction =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        if (impl->retrying && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            // Our own retry of a navigation the delegate allowed already: asking again would tell
            // it of one load twice.
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(engineAction));
            if (uri && impl->retriedURI == uri) {
                webkit_policy_decision_use(decision);
                return TRUE;
            }
        }
        WKNavigationAction action(web::requestFromEngine(webkit_navigation_action_get_request(engineAction)),
                                  navigationType(webkit_navigation_action_get_navigation_type(engineAction)),
                                  type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                                  webkit_navigation_action_is_user_gesture(engineAction));
        impl->describeFrames(action);
        auto delegate = impl->navigationDelegate.lock();
        if (!delegate) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        // The decision may come later; a handler dropped without an answer cancels.
        struct Pending {
            explicit Pending(WebKitPolicyDecision* d) : decision(WEBKIT_POLICY_DECISION(g_object_ref(d))) {}
            Pending(const Pending&) = delete;
            Pending& operator=(const Pending&) = delete;
            WebKitPolicyDecision* decision;
            std::weak_ptr<WKWebView> owner;
            bool answered = false;
            void refuse() {
                webkit_policy_decision_ignore(decision);
                if (auto self = owner.lock()) self->impl_->navigationRefused();
            }
            ~Pending() {
                if (!answered) refuse();
                g_object_unref(decision);
            }
        };
        auto pending = std::make_shared<Pending>(decision);
        auto self = impl->lockOwner();
        pending->owner = self;
        delegate->webViewDecidePolicyForNavigationAction(
            *self, action, [pending](WKNavigationActionPolicy policy) {
                if (pending->answered) {
                    webLog().fault("A navigation decision handler was called more than once");
                    return;
                }
                pending->answered = true;
                if (policy == WKNavigationActionPolicy::Allow) {
                    webkit_policy_decision_use(pending->decision);
                } else {
                    pending->refuse();
                }
            });
        return TRUE;
    }

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        impl->processAnswered = true;
        auto self = impl->lockOwner();
        auto delegate = impl->navigationDelegate.lock();
        if (event == WEBKIT_LOAD_STARTED && impl->heldLoad) {
            impl->ignoringLoad = true;
            impl->scheduleRelease();
            return;
        }
        if (event == WEBKIT_LOAD_STARTED) {
            impl->ignoringLoad = false;
            impl->awaitingStart = false;
        }
        if (impl->ignoringLoad) return;
        switch (event) {
            case WEBKIT_LOAD_STARTED:
                ++impl->loadStarts;
                impl->currentFromText = impl->requestedNavigation && impl->requestedFromText;
                impl->currentNavigation = impl->requestedNavigation
                                              ? std::move(impl->requestedNavigation)
                                              : std::make_shared<WKNavigation>(nextNavigationIdentifier());
                impl->requestedNavigation = nullptr;
                impl->committed = false;
                impl->failed = false;
                impl->stopRequested = false;
                if (impl->retrying) {
                    // The same navigation goes on: the delegate heard of its start already.
                    impl->retrying = false;
                    break;
                }
                impl->allowedHosts.clear();
                impl->engineCancels = 0;
                if (delegate) delegate->webViewDidStartProvisionalNavigation(*self, impl->currentNavigation);
                break;
            case WEBKIT_LOAD_REDIRECTED:
                break;
            case WEBKIT_LOAD_COMMITTED:
                impl->committed = true;
                impl->probe->watch();
                impl->frames->forget(makeWKError(WKErrorCode::JavaScriptInvalidFrameTarget,
                                                 "JavaScript execution targeted a frame that is gone"));
                if (delegate) delegate->webViewDidCommitNavigation(*self, impl->currentNavigation);
                break;
            case WEBKIT_LOAD_FINISHED: {
                if (!impl->retryURI.empty()) {
                    std::string uri = std::move(impl->retryURI);
                    impl->retryURI.clear();
                    if (!impl->stopRequested) {
                        impl->retryCurrentNavigation(std::move(uri));
                        break;
                    }
                    // Stopped while the failed load was ending: the stop, not the retry, ends it.
                    impl->reportFailure(cancellation(uri.c_str()));
                }
                auto navigation = std::move(impl->currentNavigation);
                impl->currentNavigation = nullptr;
                if (!impl->failed) impl->finishWithTitle(std::move(navigation));
                break;
            }
        }
    }

    // The engine tells of a page's title after its load has ended (a title the load handler set,
    // or any title under load): the page is asked for it, and the delegate hears of the end once
    // the title is in hand.
    void finishWithTitle(std::shared_ptr<WKNavigation> navigation) {
        struct TitleRead {
            std::weak_ptr<WKWebView> owner;
            std::shared_ptr<WKNavigation> navigation;
            uint64_t loadStarts;
        };
        auto* read = new TitleRead{lockOwner(), std::move(navigation), loadStarts};
        webkit_web_view_evaluate_javascript(
            view, "document.title", -1, kTitleWorld, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<TitleRead> read(static_cast<TitleRead*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
                std::optional<std::string> title;
                if (value && jsc_value_is_string(value)) {
                    gchar* text = jsc_value_to_string(value);
                    title = text;
                    g_free(text);
                }
                if (value) g_object_unref(value);
                if (error) g_error_free(error);
                auto self = read->owner.lock();
                if (!self) return;
                Impl* impl = self->impl_.get();
                // A load started since shows another page, whose title this is not.
                if (title && impl->loadStarts == read->loadStarts && *title != impl->title)
                    notifyChange(impl, "title", impl->title, std::move(*title));
                if (auto delegate = impl->navigationDelegate.lock())
                    delegate->webViewDidFinishNavigation(*self, read->navigation);
            },
            read);
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        if (impl->failed || impl->ignoringLoad) return TRUE;  // already reported, or replaced
        Error failure = web::navigationError(error, uri);
        if (impl->requestedNavigation && failure.domain() == kWebKitErrorDomain &&
            failure.code() == kWebKitErrorFrameLoadInterruptedByPolicyChange) {
            // A load of ours replaced this one while the engine was checking its response: the
            // engine calls that an interruption, at every other stage a cancellation, which is
            // what it is.
            failure = cancellation(uri);
        }
        if (impl->isEngineCancel(failure, uri)) {
            // Under load the engine can cancel a page load on its own (its speculative connection
            // to the host failed first, a certificate refusal say) and never report the cause:
            // the page's delegate would hear of a cancellation that nobody asked for. A retry of the
            // same navigation gets the real outcome; the retries are bounded.
            ++impl->engineCancels;
            impl->retryURI = uri;
            return TRUE;
        }
        impl->reportFailure(failure);
        return TRUE;  // no engine error page
    }

    static gboolean onTLSError(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                               gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        if (impl->ignoringLoad) return TRUE;
        auto parsed = platform::URL::fromString(uri ? uri : "");
        std::string host = parsed && parsed->host() ? *parsed->host() : "";
        // Brackets of IPv6 literals are not part of the name the certificate carries.
        if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        if (!host.empty() && !impl->allowedHosts.count(host) &&
            web::verifyCertificateChain(pemChain(certificate), web::developmentTrustedCertificates(), host)) {
            impl->allowedHosts.insert(host);
            webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate,
                                                              host.c_str());
            // Retried once this failed load has ended (the engine ignores a load started here).
            impl->retryURI = uri;
            return TRUE;
        }
        Value::Dictionary info;
        info[kLocalizedDescriptionKey] = Value("The certificate for this server is invalid.");
        info[kURLErrorFailingURLStringErrorKey] = Value(std::string(uri ? uri : ""));
        impl->reportFailure(Error(kURLErrorDomain, URLErrorServerCertificateUntrusted, std::move(info)));
        return TRUE;
    }

    static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        impl->probe->pause();
        impl->processAnswers(true);  // nothing left to end
        impl->processAnswered = false;
        impl->webProcess = 0;
        ++impl->scripts->processTerminations;
        impl->frames->forget(
            makeWKError(WKErrorCode::WebContentProcessTerminated, "The WKWebView's content process was terminated"));
        // A load the ended process had not started never will: loads asked for from now on must
        // not wait for it.
        if (impl->awaitingStart) impl->scheduleRelease();
        auto self = impl->lockOwner();
        if (auto delegate = impl->navigationDelegate.lock()) delegate->webViewWebContentProcessDidTerminate(*self);
    }

    // Where the grace falls back on the wall's time, it runs on real time, not on the system's
    // clock: it is about another process's real state, and a clock that skips ahead would end a
    // page that was only slow on a loaded machine.
    struct UnresponsiveSpell {
        std::weak_ptr<WKWebView> owner;
        uint64_t spell;
        pid_t process;
        std::optional<double> processorAtStart;
        gint64 startMicroseconds;
    };

    static gboolean onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
        if (std::string_view(webkit_user_message_get_name(message)) != web::kWebProcessIdentityMessage) return FALSE;
        GVariant* parameters = webkit_user_message_get_parameters(message);
        if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_INT32) && g_variant_get_int32(parameters) > 0)
            static_cast<Impl*>(data)->webProcess = static_cast<pid_t>(g_variant_get_int32(parameters));
        return TRUE;
    }

    static void onResponsiveness(WebKitWebView* view, GParamSpec*, gpointer data) {
        static_cast<Impl*>(data)->processAnswers(webkit_web_view_get_is_web_process_responsive(view));
    }

    // What the engine and the probe report of the web process. A spell begins at the first report
    // that it stopped answering, with its grace; any answer ends it.
    void processAnswers(bool answers) {
        if (answers) processAnswered = true;
        // Until the process has answered once, or has started the load asked of it, it may still
        // be launching, which takes many seconds on a loaded machine: slow, not stuck.
        if (!answers && (!processAnswered || awaitingStart)) return;
        if (answers == !unresponsive) return;
        unresponsive = !answers;
        ++unresponsiveSpells;
        if (answers) return;
        auto* spell = new UnresponsiveSpell{lockOwner(), unresponsiveSpells, webProcess,
                                            web::mainThreadProcessorSeconds(webProcess), g_get_monotonic_time()};
        g_timeout_add_full(G_PRIORITY_DEFAULT, kUnresponsiveCheckMilliseconds, &Impl::onUnresponsiveCheck, spell,
                           [](gpointer p) { delete static_cast<UnresponsiveSpell*>(p); });
    }

    // Whether a spell has used its grace up.
    static bool graceUsed(const UnresponsiveSpell& spell) {
        if (spell.processorAtStart) {
            if (auto now = web::mainThreadProcessorSeconds(spell.process))
                return *now - *spell.processorAtStart >= kUnresponsiveProcessGrace;
        }
        return static_cast<double>(g_get_monotonic_time() - spell.startMicroseconds) / G_USEC_PER_SEC >=
               kUnresponsiveProcessGrace;
    }

    static gboolean onUnresponsiveCheck(gpointer data) {
        auto* spell = static_cast<UnresponsiveSpell*>(data);
        auto self = spell->owner.lock();
        if (!self || self->impl_->unresponsiveSpells != spell->spell) return G_SOURCE_REMOVE;
        if (!graceUsed(*spell)) return G_SOURCE_CONTINUE;
        webLog().notice("Ending a web process that stopped answering.");
        webkit_web_view_terminate_web_process(self->impl_->view);
        return G_SOURCE_REMOVE;
    }

    // With no panel of the application's to show them, a page's alert, confirm and prompt return
    // at once (nothing, false, null) and a page may always be left: the engine's own dialog would
    // hold the page until somebody answers it, in a view that may be nowhere to be seen.
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
        if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return TRUE;
    }

    static GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* engineAction, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        auto delegate = impl->uiDelegate.lock();
        if (!delegate) return nullptr;
        WKNavigationAction action(web::requestFromEngine(webkit_navigation_action_get_request(engineAction)),
                                  navigationType(webkit_navigation_action_get_navigation_type(engineAction)), true,
                                  webkit_navigation_action_is_user_gesture(engineAction));
        impl->describeFrames(action);
        auto self = impl->lockOwner();
        WebKitWebView* previousOpener = openerForNextView;
        openerForNextView = view;
        auto created = delegate->webViewCreateWebViewWithConfiguration(*self, impl->configuration, action);
        openerForNextView = previousOpener;
        if (!created) return nullptr;
        if (created->impl_->relatedView != view) {
            webLog().error("A web view for a new window must be made within the UI delegate's call");
            return nullptr;
        }
        return GTK_WIDGET(created->impl_->view);
    }

    template <typename T>
    static void notifyChange(Impl* impl, const char* key, T& field, T value) {
        auto self = impl->lockOwner();
        self->willChangeValue(key);
        field = std::move(value);
        self->didChangeValue(key);
    }

    static void onURI(WebKitWebView* view, GParamSpec*, gpointer data) {
        const char* uri = webkit_web_view_get_uri(view);
        auto* impl = static_cast<Impl*>(data);
        notifyChange(impl, "URL", impl->url, uri ? platform::URL::fromString(uri) : std::nullopt);
    }
    static void onTitle(WebKitWebView* view, GParamSpec*, gpointer data) {
        const char* title = webkit_web_view_get_title(view);
        auto* impl = static_cast<Impl*>(data);
        if (impl->title == (title ? title : "")) return;  // read from the page already
        notifyChange(impl, "title", impl->title, std::string(title ? title : ""));
    }
    static void onLoading(WebKitWebView* view, GParamSpec*, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        notifyChange(impl, "loading", impl->loading, static_cast<bool>(webkit_web_view_is_loading(view)));
    }
    static void onProgress(WebKitWebView* view, GParamSpec*, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        notifyChange(impl, "estimatedProgress", impl->progress, webkit_web_view_get_estimated_load_progress(view));
    }
    static void onHistory(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        const bool back = webkit_web_view_can_go_back(impl->view);
        const bool forward = webkit_web_view_can_go_forward(impl->view);
        if (back != impl->canGoBack) notifyChange(impl, "canGoBack", impl->canGoBack, back);
        if (forward != impl->canGoForward) notifyChange(impl, "canGoForward", impl->canGoForward, forward);
    }

    // The page's viewport is the view's bounds size. A mapped window allocates its child itself;
    // an unmapped one never does, so the view is allocated here, which is what the engine takes
    // as the viewport while the page is hidden.
    void applySize(CGSize size) {
        if (!offscreen()) return;  // a desktop window sizes and places it
        int width = pixels(size.width);
        int height = pixels(size.height);
        gtk_widget_set_size_request(GTK_WIDGET(view), width, height);
        gtk_window_resize(GTK_WINDOW(window), width, height);
        if (!mapped) {
            gtk_widget_get_preferred_size(GTK_WIDGET(view), nullptr, nullptr);
            GtkAllocation allocation{0, 0, width, height};
            gtk_widget_size_allocate(GTK_WIDGET(view), &allocation);
        }
    }

    bool offscreen() const { return gtk_widget_get_parent(GTK_WIDGET(view)) == window; }

    // Takes the widget back from a desktop window that held it.
    void returnOffscreen(CGSize size) {
        if (offscreen()) return;
        GtkWidget* widget = GTK_WIDGET(view);
        g_object_ref(widget);
        if (GtkWidget* parent = gtk_widget_get_parent(widget)) gtk_container_remove(GTK_CONTAINER(parent), widget);
        gtk_container_add(GTK_CONTAINER(window), widget);
        g_object_unref(widget);
        gtk_widget_show(widget);
        applySize(size);
        // Given back while it is to be seen (its desktop window stopped): seen offscreen.
        if (mapped) gtk_widget_show(window);
    }

    // Mapping the window is what makes the page visible to itself (visibilityState, animation
    // frames); unmapping keeps the page and its layout.
    void applyVisibility(bool visible, CGSize size) {
        // In a desktop window the widget's own visibility stands for the offscreen window's.
        if (!offscreen()) gtk_widget_set_visible(GTK_WIDGET(view), visible);
        if (visible == mapped) return;
        mapped = visible;
        if (visible) {
            // A desktop window showing the view's window takes the widget at its next frame and
            // shows it there: shown offscreen first, a clear page's engine would blend the frame
            // it draws in the window over the one it drew offscreen, dimming it twice.
            auto shownIn = owner->window();
            if (!(offscreen() && shownIn && EmbeddedWidget::shownOnDesktop(*shownIn))) gtk_widget_show(window);
        } else {
            gtk_widget_hide(window);
            applySize(size);
        }
    }

    // The main frame as the navigation delegate sees it, and the frames of a navigation (see
    // WKNavigationAction.h for what the engine leaves out).
    WKFrameInfo mainFrameInfo() const {
        WKSecurityOrigin origin;
        if (url) origin = {url->scheme().value_or(""), url->host().value_or(""), url->port().value_or(0)};
        return WKFrameInfo(true, url ? URLRequest(*url) : URLRequest(), std::move(origin),
                           std::static_pointer_cast<WKWebView>(owner->shared_from_this()));
    }
    void describeFrames(WKNavigationAction& action) const {
        WKFrameInfo main = mainFrameInfo();
        std::optional<WKFrameInfo> target;
        if (!action.targetsNewWindow()) target = main;
        action.setFrames(main, std::move(target), action.request().url());
    }

    // `script` is a program, or with `asyncFunction` an expression whose promise is awaited. The
    // main frame is reached through the engine; other frames through their frame channel.
    void runScript(const std::string& script, const WKFrameInfo* frame, const std::shared_ptr<WKContentWorld>& world,
                   JavaScriptCompletion completion, bool asyncFunction) {
        if (frame && !frame->isMainFrame()) {
            auto w = world ? world : WKContentWorld::pageWorld();
            frames->run(frame->handle(), w, script, asyncFunction, [completion = std::move(completion)](Result<Value> r) {
                if (completion) completion(std::move(r));
            });
            return;
        }
        const char* worldName = world && !world->isPageWorld() ? world->engineName().c_str() : nullptr;
        auto* call = new ScriptCall{std::move(completion), asyncFunction, scripts, scripts->processTerminations};
        scripts->pending.push_back(call);
        if (asyncFunction) {
            std::string body = "return " + script + ";";
            webkit_web_view_call_async_javascript_function(view, body.c_str(), static_cast<gssize>(body.size()),
                                                           nullptr, worldName, nullptr, nullptr, scriptFinished, call);
        } else {
            webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), worldName,
                                                nullptr, nullptr, scriptFinished, call);
        }
    }
};

namespace {

class WebViewWidget : public EmbeddedWidget {
public:
    WebViewWidget(std::weak_ptr<WKWebView> owner, WKWebView::Impl& impl) : owner_(std::move(owner)), impl_(impl) {}
    std::shared_ptr<UIView> embeddedView() const override { return owner_.lock(); }
    void* toolkitWidget() const override;
    void widgetReleased() override;

private:
    std::weak_ptr<WKWebView> owner_;
    WKWebView::Impl& impl_;  // lives as long as the owner, which removes this first
};

}  // namespace

void* WebViewWidget::toolkitWidget() const { return impl_.view; }

void WebViewWidget::widgetReleased() {
    if (auto owner = owner_.lock()) impl_.returnOffscreen(owner->bounds().size);
}

WKWebView::WKWebView(CGRect frame) : UIView(frame), impl_(std::make_shared<Impl>()) {}

std::shared_ptr<WKWebView> WKWebView::make(CGRect frame, const WKWebViewConfiguration& configuration) {
    web::ensureEngine();
    auto webView = std::shared_ptr<WKWebView>(new WKWebView(frame));
    Impl& impl = *webView->impl_;
    impl.owner = webView.get();
    impl.configuration = configuration;

    impl.settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(impl.settings, configuration.preferences().javaScriptEnabled);
    webkit_settings_set_javascript_can_open_windows_automatically(
        impl.settings, configuration.preferences().javaScriptCanOpenWindowsAutomatically);
    webkit_settings_set_media_playback_requires_user_gesture(
        impl.settings, configuration.mediaTypesRequiringUserActionForPlayback != WKAudiovisualMediaTypeNone);
    // Pages draw into offscreen windows, often on a display without a GPU: software drawing only.
    webkit_settings_set_hardware_acceleration_policy(impl.settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    auto* context = static_cast<WebKitWebContext*>(configuration.websiteDataStore()->engineContext());
    WebKitWebView* related =
        openerForNextView ? openerForNextView : web::processPartner(context, configuration.webProcessGroup);
    impl.relatedView = related;
    impl.contentManager = configuration.userContentController()->attachWebView(webView, impl.frames.get());
    auto* manager = static_cast<WebKitUserContentManager*>(impl.contentManager);
    WebKitWebsitePolicies* policies = autoplayPolicies(configuration.mediaTypesRequiringUserActionForPlayback);
    // A related view belongs to its relative's context (its group's, the prepared one, or the opener).
    impl.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                             "web-context", related ? nullptr : context,
                                             "settings", impl.settings, "user-content-manager", manager,
                                             "website-policies", policies, nullptr));
    g_object_unref(policies);
    if (!openerForNextView) web::joinProcessGroup(impl.view, configuration.webProcessGroup);
    webView->page_ = web::PageChannel::make(impl.view, manager);
    impl.window = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(impl.window), GTK_WIDGET(impl.view));
    // A new view is in no window: its page loads hidden, laid out at the frame's size.
    gtk_widget_show(GTK_WIDGET(impl.view));
    impl.applySize(webView->bounds().size);

    Impl* data = &impl;
    impl.probe = std::make_unique<web::ProcessProbe>(impl.view, [data](bool answered) { data->processAnswers(answered); });
    g_signal_connect(impl.view, "decide-policy", G_CALLBACK(Impl::onDecidePolicy), data);
    g_signal_connect(impl.view, "load-changed", G_CALLBACK(Impl::onLoadChanged), data);
    g_signal_connect(impl.view, "load-failed", G_CALLBACK(Impl::onLoadFailed), data);
    g_signal_connect(impl.view, "load-failed-with-tls-errors", G_CALLBACK(Impl::onTLSError), data);
    g_signal_connect(impl.view, "web-process-terminated", G_CALLBACK(Impl::onProcessTerminated), data);
    g_signal_connect(impl.view, "notify::is-web-process-responsive", G_CALLBACK(Impl::onResponsiveness), data);
    g_signal_connect(impl.view, "user-message-received", G_CALLBACK(Impl::onUserMessage), data);
    g_signal_connect(impl.view, "script-dialog", G_CALLBACK(Impl::onScriptDialog), data);
    g_signal_connect(impl.view, "create", G_CALLBACK(Impl::onCreate), data);
    g_signal_connect(impl.view, "notify::uri", G_CALLBACK(Impl::onURI), data);
    g_signal_connect(impl.view, "notify::title", G_CALLBACK(Impl::onTitle), data);
    g_signal_connect(impl.view, "notify::is-loading", G_CALLBACK(Impl::onLoading), data);
    g_signal_connect(impl.view, "notify::estimated-load-progress", G_CALLBACK(Impl::onProgress), data);
    g_signal_connect(webkit_web_view_get_back_forward_list(impl.view), "changed", G_CALLBACK(Impl::onHistory), data);
    impl.embedding = std::make_shared<WebViewWidget>(webView, impl);
    EmbeddedWidget::add(impl.embedding);
    return webView;
}

WKWebView::~WKWebView() {
    EmbeddedWidget::remove(*impl_->embedding);
    impl_->embedding.reset();
    g_signal_handlers_disconnect_by_data(impl_->view, impl_.get());
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(impl_->view), impl_.get());
    impl_->probe.reset();
    page_.reset();
    text_.reset();
    impl_->configuration.userContentController()->detachWebView(impl_->contentManager);
    for (ScriptCall* call : impl_->scripts->pending) {
        completeLater(std::exchange(call->completion, nullptr),
                      makeWKError(WKErrorCode::WebViewInvalidated, "The WKWebView was invalidated"));
    }
    webkit_web_view_stop_loading(impl_->view);
    // The last reference may go inside one of the view's own signals (a delegate letting go of
    // its web view): the engine's objects go once that emission is over.
    // The widget may be in a desktop window then, which lets go of it at its next frame.
    struct Remains {
        GtkWidget* window;
        GtkWidget* view;
        WebKitSettings* settings;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* remains = static_cast<Remains*>(data);
            gtk_widget_destroy(remains->view);
            g_object_unref(remains->view);
            gtk_widget_destroy(remains->window);
            g_object_unref(remains->settings);
            delete remains;
            return G_SOURCE_REMOVE;
        },
        new Remains{impl_->window, GTK_WIDGET(g_object_ref(impl_->view)), impl_->settings}, nullptr);
}

const WKWebViewConfiguration& WKWebView::configuration() const { return impl_->configuration; }

void WKWebView::geometryDidChange() {
    UIView::geometryDidChange();
    impl_->applySize(bounds().size);
}

void WKWebView::setBackgroundColor(std::optional<UIColor> color) {
    UIView::setBackgroundColor(color);
    // The engine knows only opaque and fully transparent backgrounds.
    GdkRGBA rgba{1, 1, 1, 1};
    if (color) rgba = {color->red, color->green, color->blue, color->alpha < 1 ? 0.0 : 1.0};
    webkit_web_view_set_background_color(impl_->view, &rgba);
}

UIScrollView& WKWebView::scrollView() { return page_->scrollView(); }

void WKWebView::hiddenDidChange() {
    UIView::hiddenDidChange();
    impl_->applyVisibility(window() && !isHidden(), bounds().size);
}

void WKWebView::didMoveToWindow() {
    UIView::didMoveToWindow();
    if (!window()) impl_->returnOffscreen(bounds().size);
    impl_->applyVisibility(window() && !isHidden(), bounds().size);
}

std::shared_ptr<WKNavigationDelegate> WKWebView::navigationDelegate() const { return impl_->navigationDelegate.lock(); }
void WKWebView::setNavigationDelegate(std::weak_ptr<WKNavigationDelegate> delegate) {
    impl_->navigationDelegate = std::move(delegate);
}
std::shared_ptr<WKUIDelegate> WKWebView::UIDelegate() const { return impl_->uiDelegate.lock(); }
void WKWebView::setUIDelegate(std::weak_ptr<WKUIDelegate> delegate) { impl_->uiDelegate = std::move(delegate); }

std::shared_ptr<WKNavigation> WKWebView::loadRequest(const URLRequest& request) {
    if (!request.url()) return nullptr;
    // Released also when a later load replaces this one before it reaches the engine.
    std::shared_ptr<WebKitURIRequest> engine(web::engineRequest(request), g_object_unref);
    return impl_->requestLoad(false, [engine](WebKitWebView* view) { webkit_web_view_load_request(view, engine.get()); });
}

std::shared_ptr<WKNavigation> WKWebView::loadHTMLString(const std::string& html,
                                                       const std::optional<platform::URL>& baseURL) {
    std::string base = baseURL ? baseURL->absoluteString() : "about:blank";
    return impl_->requestLoad(/*fromText=*/true, [html, base](WebKitWebView* view) {
        webkit_web_view_load_html(view, html.c_str(), base.c_str());
    });
}

std::shared_ptr<WKNavigation> WKWebView::reload() {
    if (!webkit_web_view_get_uri(impl_->view)) return nullptr;
    return impl_->requestLoad(false, [](WebKitWebView* view) { webkit_web_view_reload(view); });
}

bool WKWebView::canGoBack() const { return impl_->canGoBack; }
bool WKWebView::canGoForward() const { return impl_->canGoForward; }

std::shared_ptr<WKNavigation> WKWebView::goBack() {
    if (!webkit_web_view_can_go_back(impl_->view)) return nullptr;
    return impl_->requestLoad(false, [](WebKitWebView* view) { webkit_web_view_go_back(view); });
}

std::shared_ptr<WKNavigation> WKWebView::goForward() {
    if (!webkit_web_view_can_go_forward(impl_->view)) return nullptr;
    return impl_->requestLoad(false, [](WebKitWebView* view) { webkit_web_view_go_forward(view); });
}

void WKWebView::stopLoading() {
    impl_->stopRequested = true;
    impl_->cancelHeldRetry();
    impl_->heldLoad.reset();
    impl_->awaitingStart = false;
    webkit_web_view_stop_loading(impl_->view);
}

std::optional<platform::URL> WKWebView::URL() const { return impl_->url; }
std::string WKWebView::title() const { return impl_->title; }
bool WKWebView::isLoading() const { return impl_->loading; }
double WKWebView::estimatedProgress() const { return impl_->progress; }

std::string WKWebView::customUserAgent() const { return impl_->customUserAgent; }

void WKWebView::setCustomUserAgent(std::string userAgent) {
    impl_->customUserAgent = std::move(userAgent);
    webkit_settings_set_user_agent(impl_->settings,
                                   impl_->customUserAgent.empty() ? nullptr : impl_->customUserAgent.c_str());
}

bool WKWebView::isInspectable() const { return webkit_settings_get_enable_developer_extras(impl_->settings); }
void WKWebView::setInspectable(bool inspectable) {
    webkit_settings_set_enable_developer_extras(impl_->settings, inspectable);
}

void WKWebView::evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) {
    impl_->runScript(script, nullptr, nullptr, std::move(completion), false);
}

void WKWebView::evaluateJavaScript(const std::string& script, const WKFrameInfo* frame,
                                   const std::shared_ptr<WKContentWorld>& world, JavaScriptCompletion completion) {
    impl_->runScript(script, frame, world, std::move(completion), false);
}

void WKWebView::callAsyncJavaScript(const std::string& functionBody, const Value::Dictionary& arguments,
                                    const WKFrameInfo* frame, const std::shared_ptr<WKContentWorld>& world,
                                    JavaScriptCompletion completion) {
    std::string names;
    std::string values;
    for (const auto& [name, value] : arguments) {
        if (!isIdentifier(name)) {
            completeLater(std::move(completion),
                          makeWKError(WKErrorCode::Unknown, "Argument name \"" + name + "\" is not an identifier"));
            return;
        }
        auto literal = web::javaScriptLiteral(value);
        if (!literal) {
            completeLater(std::move(completion),
                          makeWKError(WKErrorCode::JavaScriptResultTypeIsUnsupported,
                                      "Argument \"" + name + "\" is of a type scripts cannot receive"));
            return;
        }
        if (!names.empty()) {
            names += ",";
            values += ",";
        }
        names += name;
        values += *literal;
    }
    // The body keeps its own scope and `this`; the engine awaits the promise it returns.
    std::string script = "(async function(" + names + ") {\n" + functionBody + "\n}).call(this" +
                         (values.empty() ? "" : "," + values) + ")";
    impl_->runScript(script, frame, world, std::move(completion), true);
}

void WKWebView::terminateWebContentProcess() { webkit_web_view_terminate_web_process(impl_->view); }

namespace {

// A touch that a recognizer took (cancelled) lifts the button outside the page, where its press
// makes no click.
enum class TouchEnd { Lifted, Cancelled };

void sendTouch(WebKitWebView* view, const UIView& webView, const UITouchSet& touches, web::PointerPhase phase,
               TouchEnd end = TouchEnd::Lifted) {
    if (touches.empty()) return;
    const UITouch& touch = *touches.front();
    CGPoint point = touch.locationInView(&webView);
    point = end == TouchEnd::Cancelled
                ? CGPointMake(-1, -1)
                : CGPointMake(point.x - webView.bounds().origin.x, point.y - webView.bounds().origin.y);
    web::sendPointer(view, phase, point.x, point.y, static_cast<uint32_t>(std::llround(touch.timestamp() * 1000)));
}

}  // namespace

void WKWebView::touchesBegan(const UITouchSet& touches, const UIEvent&) {
    sendTouch(impl_->view, *this, touches, web::PointerPhase::Down);
}
void WKWebView::touchesMoved(const UITouchSet& touches, const UIEvent&) {
    sendTouch(impl_->view, *this, touches, web::PointerPhase::Move);
}
void WKWebView::touchesEnded(const UITouchSet& touches, const UIEvent&) {
    sendTouch(impl_->view, *this, touches, web::PointerPhase::Up);
}
void WKWebView::touchesCancelled(const UITouchSet& touches, const UIEvent&) {
    sendTouch(impl_->view, *this, touches, web::PointerPhase::Up, TouchEnd::Cancelled);
}

Value WKWebView::valueForKey(std::string_view key) const {
    if (key == "URL") return impl_->url ? Value(impl_->url->absoluteString()) : Value();
    if (key == "title") return Value(impl_->title);
    if (key == "loading") return Value(impl_->loading);
    if (key == "estimatedProgress") return Value(impl_->progress);
    if (key == "canGoBack") return Value(impl_->canGoBack);
    if (key == "canGoForward") return Value(impl_->canGoForward);
    return UIView::valueForKey(key);
}

}  // namespace platform

/*
 * Turns each request into a name and a user info dictionary and posts them, or holds the request
 * while paused. The serial lock queue guards the pause flag and the buffer, while the setting
 * lists are fixed at construction and read without it. Resuming sends held requests back through
 * the public entry point, so they pass the same checks as new ones.
 */
#include "ads/render/actions/GADActionURLHandler.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADQueryParameters.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/render/actions/GADActionNames.h"
#include "ads/render/actions/GADStatelessActionHandler.h"

namespace {

// Entries that are not strings are skipped. Schemes are lower-cased because URL schemes are
// compared that way; notification names keep their case.
std::set<std::string> stringSetForKey(const char* key, bool lowerCase) {
    std::set<std::string> strings;
    for (const platform::Value& value : GADSettings::sharedInstance()->arrayForKey(key)) {
        const std::string* text = value.asString();
        if (!text) continue;
        strings.insert(lowerCase ? GADLowercasedASCII(*text) : *text);
    }
    return strings;
}

}  // namespace

// Creating the shared stateless handler first registers its observers before this handler can post
// anything. The shared pointer is also required by weak_from_this in pause and resume.
std::shared_ptr<GADActionURLHandler> GADActionURLHandler::make(const std::shared_ptr<platform::Object>& messageSource) {
    GADStatelessActionHandler::sharedInstance();
    return std::shared_ptr<GADActionURLHandler>(new GADActionURLHandler(messageSource));
}

GADActionURLHandler::GADActionURLHandler(const std::shared_ptr<platform::Object>& messageSource)
    : lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.action-url-handler", GADQueueAttribute::Serial,
                                        GADQualityOfService::UserInitiated)),
      messageSource_(messageSource),
      allowlistedURLSchemes_(stringSetForKey("whitelisted_url_schemes", true)),
      notificationsToBuffer_(stringSetForKey("notifications_to_buffer", false)) {}

void GADActionURLHandler::handleActionURLRequest(const platform::URLRequest& request) {
    std::shared_ptr<platform::Object> source = messageSource_.lock();
    post(request, source);
    // The source is often a view, which must end on the main thread: had its owner let go
    // meanwhile, this reference would be the last.
    if (source && !platform::DispatchQueue::isMainThread()) {
        // The block is empty on purpose: it owns the moved reference, which is released when the
        // main queue disposes of the block.
        platform::DispatchQueue::main()->async([source = std::move(source)] {});
    }
}

void GADActionURLHandler::post(const platform::URLRequest& request, const std::shared_ptr<platform::Object>& source) {
    if (!request.url()) {
        GADLogErrorEventWithFormat(GADEventContextForObject(source), "Nil action URL");
        return;
    }
    std::optional<std::string> name = GADActionNotificationNameForURL(*request.url(), allowlistedURLSchemes_);
    if (!name) {
        GADLogErrorEventWithFormat(GADEventContextForObject(source), "Invalid action URL %@",
                                   request.url()->absoluteString());
        return;
    }
    bool held = false;
    // The check and the append form one step on the queue, so a resume cannot slip between them.
    // This waits for the queue and must therefore not be called from it.
    lockQueue_->sync([&] {
        if (bufferActionsPaused_ && notificationsToBuffer_.count(*name)) {
            bufferedURLRequests_.push_back(request);
            held = true;
        }
    });
    if (held) return;
    // Posted after leaving the lock queue: an observer that sends another request through this
    // handler would otherwise wait on the queue it is blocking.
    GADPostNotification(*name, source, userInfoForRequest(request));
}

// The request must have a URL; post checks that before calling.
platform::Value::Dictionary GADActionURLHandler::userInfoForRequest(const platform::URLRequest& request) const {
    platform::Value::Dictionary userInfo;
    userInfo[kGADActionURLKey] = platform::Value(request.url()->absoluteString());
    std::optional<platform::URL> sourceURL;
    // A Referer header takes precedence. If it is present but does not parse, "src_url" is left
    // out, with no fall back to the main document URL.
    if (std::optional<std::string> referer = request.valueForHTTPHeaderField("Referer")) {
        sourceURL = platform::URL::fromString(*referer);
    } else {
        sourceURL = request.mainDocumentURL();
    }
    if (sourceURL) userInfo[kGADActionSourceURLKey] = platform::Value(sourceURL->absoluteString());
    platform::Value::Dictionary parameters;
    for (auto& [key, value] : GADQueryParametersFromURL(request.url(), GADQueryNameCase::LowerCased)) {
        parameters[key] = platform::Value(std::move(value));
    }
    userInfo[kGADActionParametersKey] = platform::Value(std::move(parameters));
    return userInfo;
}

void GADActionURLHandler::pauseBufferedActions() {
    std::weak_ptr<GADActionURLHandler> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf] {
        if (auto self = weakSelf.lock()) self->bufferActionsPaused_ = true;
    });
}

void GADActionURLHandler::resumeBufferedActions() {
    std::weak_ptr<GADActionURLHandler> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->bufferActionsPaused_ = false;
        std::vector<platform::URLRequest> held;
        // Emptying the buffer on the lock queue hands each held request to exactly one resume.
        held.swap(self->bufferedURLRequests_);
        if (held.empty()) return;
        // Must leave the lock queue, because handling a request waits on it and would deadlock
        // here. A new request can overtake the held ones meanwhile, and if the handler is gone by
        // then they are dropped.
        platform::DispatchQueue::global(platform::QoS::Default)->async([weakSelf, held] {
            auto handler = weakSelf.lock();
            if (!handler) return;
            for (const platform::URLRequest& request : held) handler->handleActionURLRequest(request);
        });
    });
}

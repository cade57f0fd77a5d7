#pragma once
// One message source's road from the creative to the SDK's bus: every URL request coming out of
// the creative becomes one notification named after its action (GADActionNames.h), posted with
// the message source as object and the user info "url", "src_url" (when known) and "parameters"
// (query items, lower-cased names, text values).
//
// Contract:
//  - handleActionURLRequest may be called on any thread; the notification is posted on the
//    calling thread, during the call (or not at all, when held or when the source is gone).
//  - While paused, requests whose name is in the setting notifications_to_buffer are held;
//    resume re-dispatches them in arrival order on a global queue, each named again (so a pause
//    in between holds them again). Pause and resume are queued in call order with the requests'
//    buffer checks, so a pause followed at once by a request holds that request.
//  - The handler keeps its message source weakly; off the main thread, the reference it takes for
//    a request is let go on the main queue.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Object.h"
#include "platform/net/URLRequest.h"

inline constexpr const char* kGADActionURLKey = "url";
inline constexpr const char* kGADActionSourceURLKey = "src_url";
inline constexpr const char* kGADActionParametersKey = "parameters";

class GADActionURLHandler : public std::enable_shared_from_this<GADActionURLHandler> {
public:
    static std::shared_ptr<GADActionURLHandler> make(const std::shared_ptr<platform::Object>& messageSource);

    void handleActionURLRequest(const platform::URLRequest& request);
    void pauseBufferedActions();
    void resumeBufferedActions();

    std::shared_ptr<platform::Object> messageSource() const { return messageSource_.lock(); }

private:
    explicit GADActionURLHandler(const std::shared_ptr<platform::Object>& messageSource);
    void post(const platform::URLRequest& request, const std::shared_ptr<platform::Object>& source);
    platform::Value::Dictionary userInfoForRequest(const platform::URLRequest& request) const;

    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    bool bufferActionsPaused_ = false;                       // on lockQueue_
    std::vector<platform::URLRequest> bufferedURLRequests_;  // on lockQueue_
    std::weak_ptr<platform::Object> messageSource_;
    std::set<std::string> allowlistedURLSchemes_;
    std::set<std::string> notificationsToBuffer_;
};

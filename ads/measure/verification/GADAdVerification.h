#pragma once
// The ad SDK's single road into the measurement library: it activates the library once and makes
// the partner, the sessions and the script session services with the SDK's fixed choices. Absent
// (nullptr) when "gads:omid:enabled" is off; every caller treats that as "do not measure".

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ads/measure/omid/GADOMIDAdSession.h"
#include "ads/measure/omid/GADOMIDAdEvents.h"
#include "ads/measure/omid/GADOMIDJavaScriptSessionService.h"
#include "ads/measure/omid/GADOMIDPartner.h"

class GADWebViewController;

inline constexpr const char* kGADAdVerificationPartnerName = "Zivire";
inline constexpr const char* kGADAdVerificationNativeAdType = "native";

class GADAdVerification {
public:
    // Null while measurement is switched off by settings.
    static std::shared_ptr<GADAdVerification> sharedInstance();
    // The library's version for the "omid_v" request signal; none while measurement is off.
    static std::optional<std::string> OMIDVersion();

    std::shared_ptr<GADOMIDPartner> partner() const;
    // Later sessions of every kind carry the new partner.
    void setPartner(std::shared_ptr<GADOMIDPartner> partner);

    // Null (logged) when the library refuses.
    std::shared_ptr<GADOMIDJavaScriptSessionService> javaScriptSessionServiceForWebViewController(
        const GADWebViewController& controller, const std::string& adType) const;
    std::shared_ptr<GADOMIDAdSession> adSessionForWebViewController(const GADWebViewController& controller,
                                                                    int64_t mediaType,
                                                                    const std::optional<std::string>& contentURL,
                                                                    int64_t impressionType,
                                                                    const std::string& adType) const;
    std::shared_ptr<GADOMIDAdEvents> adEventsForSession(const std::shared_ptr<GADOMIDAdSession>& session) const;

    // The configuration of a new session, as the table of media type and ad type gives it.
    static std::shared_ptr<GADOMIDAdSessionConfiguration> sessionConfiguration(int64_t mediaType,
                                                                               int64_t impressionType,
                                                                               const std::string& adType,
                                                                               platform::Error* error);

private:
    GADAdVerification() = default;

    mutable std::mutex lock_;
    std::shared_ptr<GADOMIDPartner> partner_;
};

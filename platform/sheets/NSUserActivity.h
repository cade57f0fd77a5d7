#pragma once
// A user activity: what the system hands an application to continue, here a universal link (a
// web page URL of activity type NSUserActivityTypeBrowsingWeb) that the application claims.
// UIApplication::continueUserActivity delivers it to the scene or application delegate.

#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

namespace platform {

inline constexpr const char* NSUserActivityTypeBrowsingWeb = "NSUserActivityTypeBrowsingWeb";

class NSUserActivity {
public:
    explicit NSUserActivity(std::string activityType) : type_(std::move(activityType)) {}

    const std::string& activityType() const { return type_; }
    const std::optional<URL>& webpageURL() const { return webpageURL_; }
    // Only http and https URLs are web pages; another URL is not kept.
    void setWebpageURL(std::optional<URL> url);
    const Value::Dictionary& userInfo() const { return userInfo_; }
    void setUserInfo(Value::Dictionary userInfo) { userInfo_ = std::move(userInfo); }

private:
    std::string type_;
    std::optional<URL> webpageURL_;
    Value::Dictionary userInfo_;
};

}  // namespace platform

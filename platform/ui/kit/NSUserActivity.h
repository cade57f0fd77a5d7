#pragma once
// A user activity handed to the application or a scene to continue, such as a web page that an
// installed application claims (type NSUserActivityTypeBrowsingWeb with its webpageURL).

#include <optional>
#include <string>

namespace platform {

inline constexpr const char* NSUserActivityTypeBrowsingWeb = "NSUserActivityTypeBrowsingWeb";

class NSUserActivity {
public:
    explicit NSUserActivity(std::string activityType) : activityType_(std::move(activityType)) {}
    const std::string& activityType() const { return activityType_; }
    const std::optional<std::string>& webpageURL() const { return webpageURL_; }
    void setWebpageURL(std::optional<std::string> url) { webpageURL_ = std::move(url); }

private:
    std::string activityType_;
    std::optional<std::string> webpageURL_;
};

}  // namespace platform

#pragma once
// For applications that draw a native ad entirely themselves and send its impression and click
// URLs on their own: rewrites those URLs to carry the SDK's signals, the touch module's opaque
// "ms" value and the native ad page's "nas" signal of the ad view, and can send them itself.
//
// Contract:
//  - Entry points may be called on any thread; the work and every completion run on the main
//    thread, and every update completes exactly once (a missing native ad page included).
//  - A failing update completes with no URLs and internal error 22; nothing is sent.
//  - URLs already updated, or outside the SDK's domains, pass through unchanged.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

namespace platform {
class UIView;
}
class GADNativeAdContext;

class GADReportingInfo : public std::enable_shared_from_this<GADReportingInfo> {
public:
    using URLsCompletion = std::function<void(std::optional<std::vector<platform::URL>> urls, std::optional<platform::Error> error)>;
    using URLCompletion = std::function<void(std::optional<platform::URL> url, std::optional<platform::Error> error)>;

    // The view gets the touch recorder; the asset views (asset name -> view) make the "nas".
    static std::shared_ptr<GADReportingInfo> make(const std::shared_ptr<platform::UIView>& view,
                                                  const std::map<std::string, std::shared_ptr<platform::UIView>>& assetViews);

    std::shared_ptr<platform::UIView> view() const { return view_.lock(); }

    // A null completion is refused with a console line.
    void updateImpressionURLs(const std::vector<platform::URL>& urls, URLsCompletion completion);
    void updateClickURLs(const std::vector<platform::URL>& urls, URLsCompletion completion);
    void updateClickURL(const platform::URL& url, URLCompletion completion);

    void recordImpressionWithURLs(const std::vector<platform::URL>& urls);
    void recordClickWithURLs(const std::vector<platform::URL>& urls);

private:
    enum class Kind { Impression, Click };
    using NASCompletion = std::function<void(std::optional<std::string> nas, std::optional<platform::Error> error)>;

    GADReportingInfo() = default;
    void nativeAdSignal(Kind kind, NASCompletion completion);
    void askPage(Kind kind, const std::shared_ptr<GADNativeAdContext>& context, NASCompletion completion);
    void updateImpressionURLsWithNAS(const std::vector<platform::URL>& urls, const std::string& nas,
                                     const URLsCompletion& completion);
    void updateClickURLsWithNAS(const std::vector<platform::URL>& urls, const std::string& nas,
                                const URLsCompletion& completion);
    platform::Value::Dictionary viewSignalDictionary() const;

    std::weak_ptr<platform::UIView> view_;
    // Asset view -> its name; the views are not kept.
    std::vector<std::pair<std::weak_ptr<platform::UIView>, std::string>> assets_;
};

// The URL with "ms" (the signal) and, when not empty, "nas" appended; none when the signal is empty.
std::optional<platform::URL> GADReportingURLWithSignals(const platform::URL& url, const std::string& signal,
                                                        const std::string& nas);

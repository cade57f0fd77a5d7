#pragma once
// Where a measured ad lives and who measures it: an HTML creative's web view, a native view
// measured by downloaded verification scripts, or a script-only web view beside a native ad;
// with the integrating partner. At session start it becomes the three JSON objects that open
// "startSession".

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/measure/omid/GADOMIDPartner.h"
#include "ads/measure/omid/GADOMIDVerificationScriptResource.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace platform {
class WKWebView;
}

enum class GADOMIDAdSessionContextType : unsigned { HTML = 0, Native = 1, JavaScript = 2 };

class GADOMIDAdSessionContext {
public:
    using Made = platform::Result<std::shared_ptr<GADOMIDAdSessionContext>>;
    static constexpr size_t kMaxCustomReferenceLength = 256;

    // HTML context. Checks: library active (2), web view (1508), partner (1509), reference
    // identifier length (1500).
    static Made makeHTML(std::shared_ptr<GADOMIDPartner> partner, std::shared_ptr<platform::WKWebView> webView,
                         std::optional<std::string> contentUrl, std::optional<std::string> customReferenceIdentifier);
    // Script-only web view context; the same checks.
    static Made makeJavaScript(std::shared_ptr<GADOMIDPartner> partner, std::shared_ptr<platform::WKWebView> webView,
                               std::optional<std::string> contentUrl,
                               std::optional<std::string> customReferenceIdentifier);
    // Native context. Checks: library active (2), resources (1510), partner (1509), an empty
    // script (1501; no script at all passes), reference identifier length (1500). Every resource
    // gets a fresh UUID key in injectedResources.
    static Made makeNative(std::shared_ptr<GADOMIDPartner> partner, std::optional<std::string> script,
                           std::vector<std::shared_ptr<GADOMIDVerificationScriptResource>> resources,
                           std::optional<std::string> contentUrl,
                           std::optional<std::string> customReferenceIdentifier);

    GADOMIDAdSessionContextType type() const { return type_; }
    const std::shared_ptr<platform::WKWebView>& webView() const { return webView_; }
    const std::vector<std::shared_ptr<GADOMIDVerificationScriptResource>>& resources() const { return resources_; }
    const std::map<std::string, std::shared_ptr<GADOMIDVerificationScriptResource>>& injectedResources() const {
        return injectedResources_;
    }
    const std::optional<std::string>& script() const { return script_; }
    const std::shared_ptr<GADOMIDPartner>& partner() const { return partner_; }
    const std::optional<std::string>& contentUrl() const { return contentUrl_; }
    const std::optional<std::string>& identifier() const { return identifier_; }

    // "html", "native" or "javascript".
    const char* typeString() const;
    // The session context object (environment, adSessionType, supports, omidNativeInfo, app,
    // deviceInfo, deviceCategory, and contentUrl and customReferenceData when set).
    platform::Value toJSON() const;
    // Vendor key to verification parameters, later resources replacing earlier ones.
    platform::Value resourcesJSON() const;
    // Injection identifier to {"verificationParameters", "resourceUrl", "vendorKey"}, each when set.
    platform::Value injectedResourcesJSON() const;

private:
    GADOMIDAdSessionContext() = default;
    static Made makeWebViewContext(GADOMIDAdSessionContextType type, std::shared_ptr<GADOMIDPartner> partner,
                                   std::shared_ptr<platform::WKWebView> webView, std::optional<std::string> contentUrl,
                                   std::optional<std::string> customReferenceIdentifier);

    GADOMIDAdSessionContextType type_ = GADOMIDAdSessionContextType::HTML;
    std::shared_ptr<platform::WKWebView> webView_;
    std::vector<std::shared_ptr<GADOMIDVerificationScriptResource>> resources_;
    std::map<std::string, std::shared_ptr<GADOMIDVerificationScriptResource>> injectedResources_;
    std::optional<std::string> script_;
    std::shared_ptr<GADOMIDPartner> partner_;
    std::optional<std::string> contentUrl_;
    std::optional<std::string> identifier_;
};

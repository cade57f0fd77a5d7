/*
 * Builds the description of a measured ad and renders it as JSON for the session's start event.
 * Two web view factories share one builder and the native factory has its own; all of them refuse
 * to work until the library is active, and stop at the first failed check. Native contexts keep
 * the same resource objects twice, in a list in the caller's order and in a map under generated
 * keys, and each container feeds its own JSON object. The JSON is assembled anew on each call, not
 * stored.
 */
#include "ads/measure/omid/GADOMIDAdSessionContext.h"

#include "ads/measure/omid/GADOMIDDevice.h"
#include "ads/measure/omid/GADOMIDError.h"
#include "ads/measure/omid/GADOMIDSDK.h"
#include "platform/util/UUID.h"

namespace {

// The length as the platform counts characters: UTF-16 code units.
std::optional<platform::Error> referenceIdentifierError(const std::optional<std::string>& identifier) {
    // An absent identifier is valid, and no length is measured for it.
    if (!identifier) return std::nullopt;
    // UTF-16 units differ from both bytes and visible characters: an emoji outside the basic plane
    // counts as 2, so 128 of them make 256 and pass, while 129 make 258 and are refused.
    const size_t length = platform::utf16Length(*identifier);
    if (length > GADOMIDAdSessionContext::kMaxCustomReferenceLength) return GADOMIDError::customReferenceTooLong(length);
    return std::nullopt;
}

}  // namespace

GADOMIDAdSessionContext::Made GADOMIDAdSessionContext::makeHTML(std::shared_ptr<GADOMIDPartner> partner,
                                                                std::shared_ptr<platform::WKWebView> webView,
                                                                std::optional<std::string> contentUrl,
                                                                std::optional<std::string> customReferenceIdentifier) {
    return makeWebViewContext(GADOMIDAdSessionContextType::HTML, std::move(partner), std::move(webView),
                              std::move(contentUrl), std::move(customReferenceIdentifier));
}

GADOMIDAdSessionContext::Made GADOMIDAdSessionContext::makeJavaScript(
    std::shared_ptr<GADOMIDPartner> partner, std::shared_ptr<platform::WKWebView> webView,
    std::optional<std::string> contentUrl, std::optional<std::string> customReferenceIdentifier) {
    return makeWebViewContext(GADOMIDAdSessionContextType::JavaScript, std::move(partner), std::move(webView),
                              std::move(contentUrl), std::move(customReferenceIdentifier));
}

// Leaves script and both resource containers empty, so resourcesJSON and injectedResourcesJSON
// give empty dictionaries for a web view context. The context shares ownership of the web view and
// keeps it alive.
GADOMIDAdSessionContext::Made GADOMIDAdSessionContext::makeWebViewContext(
    GADOMIDAdSessionContextType type, std::shared_ptr<GADOMIDPartner> partner,
    std::shared_ptr<platform::WKWebView> webView, std::optional<std::string> contentUrl,
    std::optional<std::string> customReferenceIdentifier) {
    if (!GADOMIDSDK::sharedInstance()->isActive()) return GADOMIDError::make(GADOMIDErrorCode::NotActivated);
    if (!webView) return GADOMIDError::make(GADOMIDErrorCode::NilWebView);
    if (!partner) return GADOMIDError::make(GADOMIDErrorCode::NilPartner);
    if (auto error = referenceIdentifierError(customReferenceIdentifier)) return *error;
    // Plain new is used because the constructor is private and std::make_shared could not reach
    // it.
    std::shared_ptr<GADOMIDAdSessionContext> context(new GADOMIDAdSessionContext());
    context->type_ = type;
    context->partner_ = std::move(partner);
    context->webView_ = std::move(webView);
    context->contentUrl_ = std::move(contentUrl);
    context->identifier_ = std::move(customReferenceIdentifier);
    return context;
}

GADOMIDAdSessionContext::Made GADOMIDAdSessionContext::makeNative(
    std::shared_ptr<GADOMIDPartner> partner, std::optional<std::string> script,
    std::vector<std::shared_ptr<GADOMIDVerificationScriptResource>> resources, std::optional<std::string> contentUrl,
    std::optional<std::string> customReferenceIdentifier) {
    if (!GADOMIDSDK::sharedInstance()->isActive()) return GADOMIDError::make(GADOMIDErrorCode::NotActivated);
    // A null entry has nothing to download or report.
    std::erase(resources, nullptr);
    // Tested after the null entries are erased, so a list holding nothing but nulls is reported as
    // empty too.
    if (resources.empty()) return GADOMIDError::make(GADOMIDErrorCode::EmptyResources);
    if (!partner) return GADOMIDError::make(GADOMIDErrorCode::NilPartner);
    // An absent script and an empty one are different cases: std::nullopt passes, an empty string
    // does not.
    if (script && script->empty()) return GADOMIDError::make(GADOMIDErrorCode::EmptyScript);
    if (auto error = referenceIdentifierError(customReferenceIdentifier)) return *error;
    std::shared_ptr<GADOMIDAdSessionContext> context(new GADOMIDAdSessionContext());
    context->type_ = GADOMIDAdSessionContextType::Native;
    context->partner_ = std::move(partner);
    for (auto& resource : resources) {
        // The pointer is copied into the map before the next line moves it into the list; swapping
        // the two lines would store null in the map. A resource listed twice gets two keys and so
        // two injected entries.
        context->injectedResources_[platform::UUID().UUIDString()] = resource;
        context->resources_.push_back(std::move(resource));
    }
    context->script_ = std::move(script);
    context->contentUrl_ = std::move(contentUrl);
    context->identifier_ = std::move(customReferenceIdentifier);
    return context;
}

const char* GADOMIDAdSessionContext::typeString() const {
    switch (type_) {
        case GADOMIDAdSessionContextType::HTML: return "html";
        case GADOMIDAdSessionContextType::Native: return "native";
        case GADOMIDAdSessionContextType::JavaScript: return "javascript";
    }
    // Covers a type value outside the enumerators, so callers can count on a non-null text.
    return "html";
}

platform::Value GADOMIDAdSessionContext::toJSON() const {
    // App and device details are read when this runs, so they reflect the moment of the call
    // rather than the creation of the context. Without a partner, omidNativeInfo is still present
    // but holds a default Value.
    platform::Value json = platform::Value::dictionary({
        {"environment", "app"},
        {"adSessionType", typeString()},
        {"supports", platform::Value::array({"clid", "vlid"})},
        {"omidNativeInfo", partner_ ? partner_->toJSON() : platform::Value()},
        {"app", GADOMIDSDK::sharedInstance()->appInfo()},
        {"deviceInfo", GADOMIDDevice::toJSON()},
        {"deviceCategory", GADOMIDDeviceCategory::deviceCategory()},
    });
    // Unset optionals leave their key out altogether instead of adding an empty value.
    if (contentUrl_) json.set("contentUrl", *contentUrl_);
    if (identifier_) json.set("customReferenceData", *identifier_);
    return json;
}

platform::Value GADOMIDAdSessionContext::resourcesJSON() const {
    platform::Value json = platform::Value::dictionary();
    for (const auto& resource : resources_) {
        // Both parts are needed, one as key and one as value. A resource with a vendor key but no
        // parameters is left out here and still appears in injectedResourcesJSON.
        if (resource->vendorKey() && resource->parameters()) json.set(*resource->vendorKey(), *resource->parameters());
    }
    return json;
}

platform::Value GADOMIDAdSessionContext::injectedResourcesJSON() const {
    platform::Value json = platform::Value::dictionary();
    // The map iterates in order of its random UUID keys, so the order of entries says nothing
    // about the order in which the resources were given.
    for (const auto& [injectionId, resource] : injectedResources_) {
        platform::Value entry = platform::Value::dictionary();
        if (resource->parameters()) entry.set("verificationParameters", *resource->parameters());
        // The URL is written for every resource, unlike the parameters and vendor key around it,
        // which are added when present.
        entry.set("resourceUrl", resource->URL().absoluteString());
        if (resource->vendorKey()) entry.set("vendorKey", *resource->vendorKey());
        json.set(injectionId, std::move(entry));
    }
    return json;
}

/*
 * Creates script resources through factories that check their input, so an object with an empty
 * URL text is never handed out.
 */
#include "ads/measure/omid/GADOMIDVerificationScriptResource.h"

std::shared_ptr<GADOMIDVerificationScriptResource> GADOMIDVerificationScriptResource::make(
    const platform::URL& url, std::string vendorKey, std::string parameters) {
    if (url.absoluteString().empty() || vendorKey.empty() || parameters.empty()) return nullptr;
    // The constructor is private, which std::make_shared could not reach.
    return std::shared_ptr<GADOMIDVerificationScriptResource>(
        new GADOMIDVerificationScriptResource(url, std::move(vendorKey), std::move(parameters)));
}

std::shared_ptr<GADOMIDVerificationScriptResource> GADOMIDVerificationScriptResource::make(const platform::URL& url) {
    if (url.absoluteString().empty()) return nullptr;
    // Absent values are nullopt, so they cannot be confused with empty text.
    return std::shared_ptr<GADOMIDVerificationScriptResource>(
        new GADOMIDVerificationScriptResource(url, std::nullopt, std::nullopt));
}

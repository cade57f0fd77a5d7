#pragma once
// One verification script of a native session: where to download it and, when the vendor gave
// them, its vendor key and verification parameters (passed on as the vendor wrote them).

#include <memory>
#include <optional>
#include <string>

#include "platform/net/URL.h"

class GADOMIDVerificationScriptResource {
public:
    // nullptr unless the URL's text, the vendor key and the parameters are all non-empty.
    static std::shared_ptr<GADOMIDVerificationScriptResource> make(const platform::URL& url, std::string vendorKey,
                                                                   std::string parameters);
    // A script without vendor key or parameters; nullptr for a URL with empty text.
    static std::shared_ptr<GADOMIDVerificationScriptResource> make(const platform::URL& url);

    const platform::URL& URL() const { return url_; }
    const std::optional<std::string>& vendorKey() const { return vendorKey_; }
    const std::optional<std::string>& parameters() const { return parameters_; }

private:
    GADOMIDVerificationScriptResource(platform::URL url, std::optional<std::string> vendorKey,
                                      std::optional<std::string> parameters)
        : url_(std::move(url)), vendorKey_(std::move(vendorKey)), parameters_(std::move(parameters)) {}
    platform::URL url_;
    std::optional<std::string> vendorKey_;
    std::optional<std::string> parameters_;
};

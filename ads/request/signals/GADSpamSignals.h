#pragma once
// The touch and click signal module's click entry on click URLs of the ad server's hosts,
// added by the click and action handlers before a click URL is pinged or opened.

#include <memory>

#include "platform/net/URL.h"

namespace platform {
class Object;
class UIView;
}  // namespace platform

// True when the URL's host text ends with an entry of "as_domains": a plain suffix test on the
// text, no label boundary, so a host that merely ends with the same letters matches too.
bool GADIsHostInDomainList(const platform::URL& url);
// The click URL tagged with the analytics parameters (when the application has analytics), then,
// for listed hosts, with the module's click entry for its "ai" value added as a parameter name.
platform::URL GADSpamSignalsForAdEvent(const platform::URL& clickURL, const std::shared_ptr<platform::UIView>& view,
                                       const std::shared_ptr<platform::Object>& ad);

#pragma once
// The ad server's measured creatives: every ad of an answer with "enable_omid" carries the Open
// Measurement service script ahead of its own scripts, put in by the SDK's own injector, in its
// HTML ("ad" . "ad_html") and in its native measurement page ("omid_settings" . "omid_html").

#include <string>
#include <string_view>

#include "platform/foundation/Error.h"

namespace devserver::adserver {

// The answer document with the script put in; an error when it is not a JSON object.
platform::Result<std::string> withOMIDServiceScript(std::string_view answerJSON, const std::string& serviceScript);

}  // namespace devserver::adserver

#pragma once
// The network-log records of an exchange, as the developer tools' network logger and the
// safe-browsing report show them: dictionaries whose strings are standard base64. Header fields
// whose lower-cased name is in the excluded set are left out.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"

using GADExcludedHeaderNames = std::set<std::string>;

// [{"name", "value"}] in the fields' order.
platform::Value::Array GADNetworkLogHeaderArray(const platform::HTTPHeaderFields& fields,
                                                const GADExcludedHeaderNames& excluded);
// {"firstline": {"uri", "verb"}, "headers"} and, with a body, "body", "bodydigest", "bodylength".
platform::Value::Dictionary GADNetworkLogRequestDictionary(const platform::URLRequest& request,
                                                           const GADExcludedHeaderNames& excluded);
// {"firstline": {"code"}, "headers"}.
platform::Value::Dictionary GADNetworkLogResponseDictionary(const platform::HTTPURLResponse& response,
                                                            const GADExcludedHeaderNames& excluded);
// {"bodydigest", "bodylength", "body"}.
platform::Value::Dictionary GADNetworkLogBodyDictionary(std::span<const uint8_t> body);
// {"bodydigest", "bodylength"} of a 16-byte digest and a length.
platform::Value::Dictionary GADNetworkLogBodySummaryDictionary(std::span<const uint8_t> digest, int64_t length);

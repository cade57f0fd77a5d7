#pragma once
// The query of a URL as a dictionary, read by one of two parsers chosen once per process by the
// setting "components_query_parsing" (default on). Both take query text from outside.

#include <map>
#include <optional>
#include <string>

#include "platform/net/URL.h"

enum class GADQueryNameCase { AsWritten, LowerCased };

// Name -> decoded value; a later parameter of the same name replaces an earlier one. Empty for
// no URL.
std::map<std::string, std::string> GADQueryParametersFromURL(const std::optional<platform::URL>& url,
                                                             GADQueryNameCase nameCase);

// The two parsers. By URL-components query items: items without a value are skipped.
std::map<std::string, std::string> GADQueryParametersFromQueryItems(const platform::URL& url,
                                                                    GADQueryNameCase nameCase);
// By splitting the query (or, without one, what follows the first "?" of the resource
// specifier) on "&" and ";": pieces that are not exactly "name=value" or do not decode are skipped.
std::map<std::string, std::string> GADQueryParametersFromQueryText(const platform::URL& url,
                                                                   GADQueryNameCase nameCase);

#pragma once
// One ad request built on the device: base URL, query parameters, the cookie choice and an
// optional error, filled by the actions of the server's pattern-matching rules
// (GADApplyPatternMatchingRequest) and assembled into URL components, a parameter string or an
// encrypted parameter string. Parameters marked for the blob leave the query and travel
// encrypted in one item named by "blob_key". Owned by one client-side build; not thread-safe.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLComponents.h"

class GADAdRequest {
public:
    // Reads "arr_params" and "csrb_enc_str" from the settings.
    GADAdRequest();

    const std::string& baseURLString() const { return baseURLString_; }
    // Only while the base URL is empty; a second value is reported and dropped.
    void setBaseURLString(const std::string& baseURLString);
    // Replaces the base URL while "enable_debug_query_url" is on.
    void setDebugBaseURLString(const std::string& baseURLString);

    // A key listed in "arr_params" collects its values; any other key holds one value, the
    // latest (a replaced value is reported).
    void addURLKey(const std::string& key, const std::optional<std::string>& value);
    void addURLKey(const std::string& key, bool value);
    void addBlobURLParameter(const std::optional<std::string>& key);
    void addAllowedURLParameter(const std::optional<std::string>& key);

    // Single-valued parameters, then multi-valued ones (values joined by their separator), each
    // name and value percent-encoded; outside the allowed keys (when there are any), sampled
    // out ("log_param_list", "log_param_ratio") or with an empty name: left out.
    std::vector<platform::URLQueryItem> queryItems() const;
    // The base URL with the query: blob parameters replaced by the blob item. None when the base
    // URL does not parse.
    std::optional<platform::URLComponents> URLComponents() const;
    // The query text of every item, no blob; percent-encoded unless "csrb_enc_scar" is off.
    // None without items.
    std::optional<std::string> parameters() const;
    // The blob of `parameters()`.
    std::optional<std::string> encryptedParameters() const;

    const std::optional<platform::Error>& error() const { return error_; }
    void setError(std::optional<platform::Error> error) { error_ = std::move(error); }
    bool allowCookies() const { return allowCookies_; }
    void setAllowCookies(bool allowCookies) { allowCookies_ = allowCookies; }

private:
    std::string baseURLString_;
    std::map<std::string, std::string> URLParameters_;
    std::map<std::string, std::vector<std::string>> arrayURLParameters_;
    std::set<std::string> URLParametersToAddToBlob_;
    std::set<std::string> allowedURLParameters_;
    platform::Value::Dictionary arrayURLParametersMap_;
    std::string characterSetToNotEncode_;
    bool allowCookies_ = false;
    std::optional<platform::Error> error_;
};

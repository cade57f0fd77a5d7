#pragma once
// Makes the query info an application forwards to its own server: the same targeting, server
// request and signals an ordinary load builds, encrypted by the SDK Core page that was handed
// over for this request (never whichever page is current by the time it answers). The completion
// runs on the main queue with a query info, or with a public error (0 "Invalid ad format (%ld).",
// 4 on an unsupported system, else the page's error in the public domain, 11 when it has none
// there).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

class GADQueryInfo;
class GADRequest;
class GADTargeting;

using GADQueryInfoCompletion =
    std::function<void(std::shared_ptr<GADQueryInfo> queryInfo, std::optional<platform::Error> error)>;

void GADCreateQueryInfoWithRequest(const std::shared_ptr<const GADRequest>& request, int64_t adFormat,
                                   GADQueryInfoCompletion completion);
void GADCreateQueryInfoWithRequest(const std::shared_ptr<const GADRequest>& request, int64_t adFormat,
                                   const std::optional<std::string>& adUnitID, GADQueryInfoCompletion completion);
void GADCreateQueryInfoHelper(const std::shared_ptr<const GADRequest>& request, int64_t adFormat,
                              const std::optional<std::string>& adUnitID, GADQueryInfoCompletion completion);

// How a query info is asked for: the event context's "scar_context", the requester type whose
// presence in "update_adapters_requester_type_allow_list" updates the adapters first, and whether
// the query info is kept whatever "should_store_queryinfos" says.
struct GADQueryInfoRoad {
    std::string scarContext;
    std::optional<std::string> requesterType;
    bool alwaysStore = false;
};
// The shared road from a prepared targeting: the common per-request sources and {"rmr": "1",
// "scar": true} under "ortb" are added, the signals collected and handed to the page.
void GADEncryptSignalsForQueryInfo(const std::shared_ptr<GADTargeting>& targeting, GADQueryInfoRoad road,
                                   GADQueryInfoCompletion completion);

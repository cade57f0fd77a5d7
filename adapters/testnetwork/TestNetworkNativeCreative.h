#pragma once
// The test network's native ad as its server answers it: GET <"ad_url">?unit=<"placement">
// (TestNetworkCreative.h) answering {"headline", "body", "call_to_action", "advertiser",
// "icon_url", "image_url", "impression_url", "click_url"}. The headline and every URL are
// required; the URLs must be http(s).

#include <optional>
#include <string>
#include <string_view>

namespace testnetwork {

struct NativeCreative {
    std::string headline;
    std::optional<std::string> body;
    std::optional<std::string> callToAction;
    std::optional<std::string> advertiser;
    std::string iconURL;
    std::string imageURL;
    std::string impressionURL;
    std::string clickURL;
};

std::optional<NativeCreative> nativeCreativeFromAnswer(std::string_view body);

}  // namespace testnetwork

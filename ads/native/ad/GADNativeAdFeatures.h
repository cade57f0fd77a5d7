/*
 * Carries one ad's permissions and options as plain values behind read-only getters. An object
 * gets its values at construction and has no setters; new values mean assigning a whole new
 * object.
 */
#pragma once
// What the server allows the publisher to do with one native ad, and what the request's native
// options asked for. Read once from the ad configuration C and the "native" options O.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

class GADNativeAdFeatures {
public:
    // Grants nothing: the flags are false, both optionals empty and both numbers 0.
    GADNativeAdFeatures() = default;
    // Values are copied out during the call, so the dictionaries need not outlive it.
    GADNativeAdFeatures(const platform::Value::Dictionary& adConfiguration, const platform::Value::Dictionary& nativeOptions);

    // The three reporting permissions are independent of each other: clicks may be allowed while
    // touches are not.
    bool publisherClickReportingAllowed() const { return publisherClickReportingAllowed_; }
    bool publisherTouchReportingAllowed() const { return publisherTouchReportingAllowed_; }
    bool publisherImpressionReportingAllowed() const { return publisherImpressionReportingAllowed_; }
    bool publisherRenderAdChoicesAllowed() const { return publisherRenderAdChoicesAllowed_; }
    bool publisherOwnedAdViewAllowed() const { return publisherOwnedAdViewAllowed_; }
    bool customOnePointFiveClickAllowlisted() const { return customOnePointFiveClickAllowlisted_; }
    bool customClickGestureAllowed() const { return customClickGestureAllowed_; }
    // Comes from the request's options and not from the ad configuration, so true tells what was
    // asked for, not what the server permits.
    bool customMuteThisAdRequested() const { return customMuteThisAdRequested_; }
    // This and the format ID are returned by reference and live only as long as this object; copy
    // them to keep them longer.
    const std::optional<platform::URL>& nativeAdValidatorURL() const { return nativeAdValidatorURL_; }
    const std::optional<std::string>& customFormatID() const { return customFormatID_; }
    int64_t preferredAdChoicesPosition() const { return preferredAdChoicesPosition_; }
    // 1: video.
    int64_t mediaType() const { return mediaType_; }

private:
    // The defaulted constructor relies on these initialisers. A new flag or number added without
    // one could be read uninitialised.
    bool publisherClickReportingAllowed_ = false;
    bool publisherTouchReportingAllowed_ = false;
    bool publisherImpressionReportingAllowed_ = false;
    bool publisherRenderAdChoicesAllowed_ = false;
    bool publisherOwnedAdViewAllowed_ = false;
    bool customOnePointFiveClickAllowlisted_ = false;
    bool customClickGestureAllowed_ = false;
    bool customMuteThisAdRequested_ = false;
    std::optional<platform::URL> nativeAdValidatorURL_;
    std::optional<std::string> customFormatID_;
    int64_t preferredAdChoicesPosition_ = 0;
    int64_t mediaType_ = 0;
};

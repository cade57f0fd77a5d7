#pragma once
// The per-use configuration of one of the SDK's web views: read from a dictionary (a per-use
// "*_wv_config" setting, possibly with an ad's own keys added), with the settings filling what
// the dictionary leaves out, plus the fields that only code sets. A copyable value.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

// One extra user script. Never empty: entries without a script are dropped when read.
struct GADWKScriptConfiguration {
    std::string script;
    int64_t injectionTime = 0;  // 0 at document start, 1 at document end
    bool forMainFrameOnly = false;
    bool operator==(const GADWKScriptConfiguration&) const = default;
};

// Entries of "script_configuration_array": dictionaries with a non-empty "script" string,
// "injection_time" (default 0) and "for_main_frame_only" (default NO); other entries are skipped.
std::vector<GADWKScriptConfiguration> GADWKScriptConfigurationsFromArray(const platform::Value::Array& array);

class GADWebViewConfiguration {
public:
    GADWebViewConfiguration() : GADWebViewConfiguration(platform::Value::Dictionary{}) {}
    explicit GADWebViewConfiguration(const platform::Value::Dictionary& configuration);

    const std::vector<GADWKScriptConfiguration>& scriptConfigurations() const { return scriptConfigurations_; }
    void addScriptConfigurations(const std::vector<GADWKScriptConfiguration>& configurations);

    bool collectDynamicContentSize() const { return collectDynamicContentSize_; }
    void setCollectDynamicContentSize(bool value) { collectDynamicContentSize_ = value; }
    bool scrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool value) { scrollEnabled_ = value; }
    bool resizeScriptEnabled() const { return resizeScriptEnabled_; }
    bool loadOnIframeScriptEnabled() const { return loadOnIframeScriptEnabled_; }
    bool suppressIncrementalRendering() const { return suppressIncrementalRendering_; }
    bool mediaVisibilityControlsEnabled() const { return mediaVisibilityControlsEnabled_; }
    bool omidJsSessionServiceEnabled() const { return omidJsSessionServiceEnabled_; }
    void setOmidJsSessionServiceEnabled(bool value) { omidJsSessionServiceEnabled_ = value; }
    uint64_t dataDetectorType() const { return dataDetectorType_; }
    int64_t preferredContentMode() const { return preferredContentMode_; }
    uint64_t mediaTypesRequiringUserAction() const { return mediaTypesRequiringUserAction_; }
    const std::string& MRAIDURLString() const { return MRAIDURLString_; }
    void setMRAIDURLString(std::string value) { MRAIDURLString_ = std::move(value); }
    const std::optional<std::string>& customUserAgent() const { return customUserAgent_; }
    void setCustomUserAgent(std::optional<std::string> value) { customUserAgent_ = std::move(value); }
    int64_t inactiveSchedulingPolicy() const { return inactiveSchedulingPolicy_; }
    const std::optional<std::string>& contentURL() const { return contentURL_; }
    void setContentURL(std::optional<std::string> value) { contentURL_ = std::move(value); }
    const std::optional<std::string>& omidCreativeType() const { return omidCreativeType_; }
    void setOmidCreativeType(std::optional<std::string> value) { omidCreativeType_ = std::move(value); }
    // The SDK's own pages (the SDK Core page, the Active View and native-ad contexts) need no
    // isolation from each other: they share one web process. Creatives keep one each.
    bool sharesSDKPagesProcess() const { return sharesSDKPagesProcess_; }
    void setSharesSDKPagesProcess(bool value) { sharesSDKPagesProcess_ = value; }

private:
    std::vector<GADWKScriptConfiguration> scriptConfigurations_;
    bool collectDynamicContentSize_ = false;
    bool scrollEnabled_ = false;
    bool resizeScriptEnabled_ = false;
    bool loadOnIframeScriptEnabled_ = false;
    bool suppressIncrementalRendering_ = false;
    bool mediaVisibilityControlsEnabled_ = false;
    bool omidJsSessionServiceEnabled_ = false;
    uint64_t dataDetectorType_ = 0;
    int64_t preferredContentMode_ = 0;
    uint64_t mediaTypesRequiringUserAction_ = 0;
    std::string MRAIDURLString_;
    std::optional<std::string> customUserAgent_;
    int64_t inactiveSchedulingPolicy_ = -1;
    std::optional<std::string> contentURL_;
    std::optional<std::string> omidCreativeType_;
    bool sharesSDKPagesProcess_ = false;
};

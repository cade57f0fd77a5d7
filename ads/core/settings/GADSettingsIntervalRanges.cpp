#include "ads/core/settings/GADSettingsIntervalRanges.h"

#include <map>
#include <string>

namespace {

using NonPositive = GADIntervalRange::NonPositive;

constexpr double kMinute = 60;
constexpr double kHour = 3600;
constexpr double kDay = 86400;

// Seconds unless the key names another unit. Ranges with NonPositive::Raise belong to repeating
// work for which zero would mean "as fast as possible" rather than "off".
const std::map<std::string, GADIntervalRange, std::less<>>& ranges() {
    static const auto* table = new std::map<std::string, GADIntervalRange, std::less<>>{
        // Repeating network work: at most every 30 s (banner refresh) or a few minutes.
        {"refresh_interval", {30, kHour}},
        {"sdk_core_refresh_interval", {5 * kMinute, 7 * kDay}},
        {"sdk_core_min_retry_interval", {kMinute, kDay}},
        {"native_js_refresh_interval", {5 * kMinute, 7 * kDay}},
        {"gads:app_settings_stale_time", {5 * kMinute, 30 * kDay}},
        {"logger_flush_events_interval", {10, kHour}},
        {"logger_minimum_flush_interval", {1, kHour}},
        {"gads:adapter_init:metrics_interval", {1, kHour}},
        // The preload back-off counts these in seconds despite their names.
        {"gads:preload_ad_default_refresh_interval:millis", {1, kHour, NonPositive::Raise}},
        {"gads:preload_ad_default_refresh_max_interval:millis", {1, kDay, NonPositive::Raise}},
        // Sampling on the main thread: no faster than a display frame.
        {"visibility_monitor_sampling_interval", {0.05, 5, NonPositive::Raise}},
        {"scroll_monitor_sampling_interval", {0.016, 1, NonPositive::Raise}},
        {"mraid_position_update_interval", {0.1, 5, NonPositive::Raise}},
        {"inspector_accelerometer_interval", {0.016, 1, NonPositive::Raise}},
        {"inspector_gyroscope_interval", {0.016, 1, NonPositive::Raise}},
        {"gads:memory_pressure_interval", {0.1, kHour, NonPositive::Raise}},
        {"gads:dropped_frame_interval", {0.1, kHour}},
        {"app_metrics_interval", {1, kHour}},
        {"gads:cpu_time_interval", {1, kHour}},
        {"gads:time_per_interval", {0, 0.1}},
        // Time-outs: long enough for a slow network or page, short enough to end a stuck step.
        {"jsti", {1, 2 * kMinute}},
        {"csrb_to", {1, 2 * kMinute}},
        {"sclti", {1, 5 * kMinute}},
        {"active_view_untrack_ti", {1, 5 * kMinute}},
        {"scfasti", {5, 10 * kMinute}},
        {"server_transaction_source_timeout", {5, 5 * kMinute}},
        {"network_ad_loader_request_timeout", {5, 5 * kMinute}},
        {"network_ad_loader_resource_timeout", {10, 10 * kMinute}},
        {"max_cld_wait_secs", {0, kMinute}},
        {"delay_page_close_timeout", {1, kMinute}},
        {"gads:adapter_init:timeout", {1, 2 * kMinute}},
        {"gads:adapter_init:cld_timeout", {1, 2 * kMinute}},
        {"gads:rtb_signal_timeout", {0.1, kMinute}},
        // "signal_source_timeout_secs" is left to its reader, which keeps its default for a value
        // outside (0 s, 1 day].
        {"paw:signal_cache_timeout", {1, 2 * kMinute}},
        {"gads:omid:native_timeout", {1, 2 * kMinute}},
        {"gads:omid:webview_deallocate_timeout", {0.1, kMinute}},
        {"media_content_load_timeout_sec", {1, 2 * kMinute}},
        {"native_image_asset_load_timeout_interval", {1, 5 * kMinute}},
        {"player_action_timeout_ms", {10, 10000}},
        {"recent_failed_queries_timeout_ms", {0, kDay * 1000}},
        {"recent_failed_queries_timespan_ms", {0, kDay * 1000}},
        {"gads:app_activity_tracker:app_session_timeout_sec", {10, kDay}},
        // Lifetimes: bounded so that a deadline stays a finite point in time.
        {"query_info_ttl", {kMinute, kDay}},
        {"gads:preload_ad:ttl_sec", {kMinute, kDay}},
        {"gads:offline_buffered_pings_ttl", {0, 30 * kDay}},
        {"paw:signal_cache_ttl:success", {0, kDay}},
        {"paw:signal_cache_ttl:fail", {0, kDay}},
        {"sdk_core_signataure_max_age", {kHour, 30 * kDay}},
        {"pauid_ttl", {0, 400 * kDay}},
        {"pauid_ttl_v2", {0, 400 * kDay}},
    };
    return *table;
}

}  // namespace

const GADIntervalRange* GADSettingsIntervalRange(std::string_view key) {
    auto it = ranges().find(key);
    return it == ranges().end() ? nullptr : &it->second;
}

std::optional<platform::Value> GADSettingsBoundedValue(std::string_view key, const platform::Value& value) {
    const GADIntervalRange* range = GADSettingsIntervalRange(key);
    if (!range) return value;
    return GADBoundedServerIntervalValue(key, value, *range, GADIntervalText::Read);
}

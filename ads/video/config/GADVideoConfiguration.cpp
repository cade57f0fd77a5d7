/*
 * Resolves named settings into typed fields and can write them out again as a dictionary. make
 * reduces the per-ad dictionary to the known names, then loadStatic fills the fixed fields and
 * loadDynamic the four buffer intervals. Later updates go through loadDynamic alone, as tasks on
 * the serial lock queue that the interval getters also wait on. The read helpers leave a field
 * untouched when its value is unusable, so whatever was assigned before them serves as the
 * default.
 */
#include "ads/video/config/GADVideoConfiguration.h"

#include <string_view>
#include <vector>

#include "ads/core/settings/GADSettings.h"
#include "ads/video/config/GADVideoParameters.h"

using platform::Value;

namespace {

// A new name also has to go into allNames, or make drops it from the per-ad dictionary before
// loading, and into dictionary(), or it is lost when a snapshot is made into a configuration
// again.
constexpr std::string_view kMinBufferMs = "minBufferMs";
constexpr std::string_view kMaxBufferMs = "maxBufferMs";
constexpr std::string_view kBufferForPlaybackMs = "bufferForPlaybackMs";
constexpr std::string_view kBufferForPlaybackAfterRebufferMs = "bufferForPlaybackAfterRebufferMs";
constexpr std::string_view kEnableAVPlayerPlaybackBuffering = "enableAVPlayerPlaybackBuffering";
constexpr std::string_view kEnableAdvanceBufferingControl = "enableAdvanceBufferingControl";
constexpr std::string_view kEnableInMemoryVideoBuffer = "enableInMemoryVideoBuffer";
constexpr std::string_view kVideoBufferShouldIgnoreCanPlayThrough = "videoBufferShouldIgnoreCanPlayThrough";
constexpr std::string_view kMaxBufferBytes = "maxBufferBytes";
constexpr std::string_view kDownloadWaitMs = "videoAssetLoaderMaxDownloadWaitTimeMs";
constexpr std::string_view kMaxContentSize = "videoAssetLoaderMaxContentSizeInBytes";
constexpr std::string_view kMaxChunkSize = "videoAssetMaxLoadableChunkSizeInBytes";
constexpr std::string_view kContentAttempts = "assetLoadingPlayerItemMaxContentLoadingFailedAttempts";
constexpr std::string_view kDataAttempts = "assetLoadingPlayerItemMaxDataLoadingFailedAttempts";
constexpr std::string_view kRefreshMs = "assetLoadingPlayerItemRefreshTimeMs";
constexpr std::string_view kNoBufferUpdateMaxSize = "assetLoadingPlayerItemNoBufferUpdateMaxContentSize";
constexpr std::string_view kPrecacheUpdateCheckMs = "precacheUpdateCheckMs";
constexpr std::string_view kPlayerID = "playerId";

const std::vector<std::string_view>& allNames() {
    // Built once on first use, which C++ makes thread-safe for a local static. The views point at
    // string literals, so they stay valid for the whole run.
    static const std::vector<std::string_view> names{
        kMinBufferMs,    kMaxBufferMs,     kBufferForPlaybackMs, kBufferForPlaybackAfterRebufferMs,
        kEnableAVPlayerPlaybackBuffering,  kEnableAdvanceBufferingControl, kEnableInMemoryVideoBuffer,
        kVideoBufferShouldIgnoreCanPlayThrough, kMaxBufferBytes, kDownloadWaitMs, kMaxContentSize, kMaxChunkSize,
        kContentAttempts, kDataAttempts,   kRefreshMs,           kNoBufferUpdateMaxSize,
        kPrecacheUpdateCheckMs, kPlayerID};
    return names;
}

// Numbers and texts answer the numeric conversions (texts as "2500" arrive from creatives).
const Value* number(const Value::Dictionary& dictionary, std::string_view key) {
    // The result points into the dictionary, so it is good only while that dictionary lives and
    // the entry stays in place. Null stands for both a missing key and a value of another type.
    auto found = dictionary.find(key);
    if (found == dictionary.end()) return nullptr;
    return found->second.isNumber() || found->second.isString() ? &found->second : nullptr;
}

// Any value counts, a null one too (a JSON null is an object, not a missing one).
bool present(const Value::Dictionary& dictionary, std::string_view key) { return dictionary.contains(key); }

// Does not reset the field when there is no usable value; loadStatic relies on this to keep the
// defaults it derives just before the call.
void readBool(const Value::Dictionary& dictionary, std::string_view key, bool& field) {
    if (const Value* value = number(dictionary, key)) field = value->boolValue();
}

void readInteger(const Value::Dictionary& dictionary, std::string_view key, int64_t& field) {
    if (const Value* value = number(dictionary, key)) field = value->integerValue();
}

void readMilliseconds(const Value::Dictionary& dictionary, std::string_view key, double& seconds) {
    // Example: 2500, as a number or as text, becomes 2.5 seconds.
    if (const Value* value = number(dictionary, key)) seconds = value->doubleValue() / 1000.0;
}

}  // namespace

std::shared_ptr<GADVideoConfiguration> GADVideoConfiguration::make(const Value::Dictionary& perAd) {
    std::shared_ptr<GADVideoConfiguration> configuration(new GADVideoConfiguration());
    // After this step the values sit under the exact names above, so the loaders need no
    // lower-case handling of their own.
    const Value::Dictionary named = GADVideoParametersWithNames(perAd, allNames());
    configuration->loadStatic(named);
    configuration->loadDynamic(named);
    return configuration;
}

// The queue is serial, so a read made after an update from the same thread waits behind it and
// sees the new intervals.
GADVideoConfiguration::GADVideoConfiguration()
    : lockQueue_(platform::DispatchQueue::makeSerial("com.zivire.vorov.n.video-configuration",
                                                     platform::QoS::Background)) {}

void GADVideoConfiguration::loadStatic(const Value::Dictionary& perAd) {
    Value::Dictionary merged = GADSettings::sharedInstance()->dictionaryForKey("video_configuration");
    // The per-ad value wins even when it is unusable. Example: a setting of 1000 for
    // maxBufferBytes overlaid with a per-ad null leaves the null in merged, so the field keeps its
    // default of -1 and not 1000.
    for (const auto& [key, value] : perAd) merged[key] = value;

    // Each flag here first gets a default from which names are present, then an explicit value may
    // replace it. Example: bufferForPlaybackMs alone turns this flag off, but together with
    // enableAVPlayerPlaybackBuffering set to 1 it ends up on.
    enableAVPlayerPlaybackBuffering_ = !present(merged, kBufferForPlaybackMs);
    readBool(merged, kEnableAVPlayerPlaybackBuffering, enableAVPlayerPlaybackBuffering_);
    // Has to follow the explicit read above, because it builds on the final flag. Example: with
    // nothing configured, player buffering is on and so this is on too; with only
    // bufferForPlaybackMs present, both are off.
    videoBufferShouldIgnoreCanPlayThrough_ = present(merged, kMaxBufferMs) || enableAVPlayerPlaybackBuffering_;
    readBool(merged, kVideoBufferShouldIgnoreCanPlayThrough, videoBufferShouldIgnoreCanPlayThrough_);
    // Either bound is enough to turn this on, whatever its value, unless the explicit name says
    // otherwise.
    enableAdvanceBufferingControl_ = present(merged, kMinBufferMs) || present(merged, kMaxBufferMs);
    readBool(merged, kEnableAdvanceBufferingControl, enableAdvanceBufferingControl_);
    readBool(merged, kEnableInMemoryVideoBuffer, enableInMemoryVideoBuffer_);

    // Values are stored as given, with no range check; a name without a usable value keeps the
    // default from the member declaration.
    readInteger(merged, kMaxBufferBytes, precacheMaxBufferBytes_);
    readInteger(merged, kMaxContentSize, videoAssetLoaderMaxContentSizeInBytes_);
    readInteger(merged, kMaxChunkSize, videoAssetMaxLoadableChunkSizeInBytes_);
    readInteger(merged, kContentAttempts, assetLoadingPlayerItemMaxContentLoadingFailedAttempts_);
    readInteger(merged, kDataAttempts, assetLoadingPlayerItemMaxDataLoadingFailedAttempts_);
    readInteger(merged, kNoBufferUpdateMaxSize, assetLoadingPlayerItemNoBufferUpdateMaxContentSize_);
    readInteger(merged, kPlayerID, videoPlayerID_);

    readMilliseconds(merged, kDownloadWaitMs, videoAssetLoaderMaxDownloadWaitTimeInterval_);
    readMilliseconds(merged, kRefreshMs, assetLoadingPlayerItemRefreshInterval_);
    readMilliseconds(merged, kPrecacheUpdateCheckMs, precacheUpdateCheckIntervals_);
}

void GADVideoConfiguration::loadDynamic(const Value::Dictionary& dictionary) {
    readMilliseconds(dictionary, kMinBufferMs, minBufferTimeInterval_);
    readMilliseconds(dictionary, kMaxBufferMs, maxBufferTimeInterval_);
    readMilliseconds(dictionary, kBufferForPlaybackMs, bufferForPlaybackTimeInterval_);
    readMilliseconds(dictionary, kBufferForPlaybackAfterRebufferMs, bufferForPlaybackAfterRebufferTimeInterval_);
}

void GADVideoConfiguration::updateDynamicConfigurationWithDictionary(const Value::Dictionary& dictionary) {
    // Picks out the names on the caller's thread, so the task owns its copy and the argument need
    // not outlive the call. Other names are ignored here, and the flags derived in loadStatic are
    // not worked out again: a minBufferMs that first arrives now does not switch on
    // enableAdvanceBufferingControl.
    Value::Dictionary named = GADVideoParametersWithNames(
        dictionary, {kMinBufferMs, kMaxBufferMs, kBufferForPlaybackMs, kBufferForPlaybackAfterRebufferMs});
    // The weak capture lets the configuration go away with an update still pending; the update is
    // then dropped.
    lockQueue_->async([weak = weak_from_this(), named = std::move(named)] {
        if (auto self = weak.lock()) self->loadDynamic(named);
    });
}

double GADVideoConfiguration::minBufferTimeInterval() const {
    double value = 0;
    // Blocks until the updates queued earlier have run. Each getter waits separately, so two calls
    // in a row may straddle an update; dictionary() reads all four together.
    lockQueue_->sync([&] { value = minBufferTimeInterval_; });
    return value;
}

double GADVideoConfiguration::maxBufferTimeInterval() const {
    double value = 0;
    lockQueue_->sync([&] { value = maxBufferTimeInterval_; });
    return value;
}

double GADVideoConfiguration::bufferForPlaybackTimeInterval() const {
    double value = 0;
    lockQueue_->sync([&] { value = bufferForPlaybackTimeInterval_; });
    return value;
}

double GADVideoConfiguration::bufferForPlaybackAfterRebufferTimeInterval() const {
    double value = 0;
    lockQueue_->sync([&] { value = bufferForPlaybackAfterRebufferTimeInterval_; });
    return value;
}

Value::Dictionary GADVideoConfiguration::dictionary() const {
    Value::Dictionary snapshot;
    // One task copies all four intervals, so the snapshot cannot mix values from before and after
    // an update.
    lockQueue_->sync([&] {
        snapshot = {
            {std::string(kBufferForPlaybackMs), Value(bufferForPlaybackTimeInterval_ * 1000)},
            {std::string(kBufferForPlaybackAfterRebufferMs), Value(bufferForPlaybackAfterRebufferTimeInterval_ * 1000)},
            {std::string(kMinBufferMs), Value(minBufferTimeInterval_ * 1000)},
            {std::string(kMaxBufferMs), Value(maxBufferTimeInterval_ * 1000)},
        };
    });
    // From here on the fields no longer change after make, so they are read outside the queue.
    snapshot[std::string(kDownloadWaitMs)] = Value(videoAssetLoaderMaxDownloadWaitTimeInterval_ * 1000);
    snapshot[std::string(kRefreshMs)] = Value(assetLoadingPlayerItemRefreshInterval_ * 1000);
    snapshot[std::string(kPrecacheUpdateCheckMs)] = Value(precacheUpdateCheckIntervals_ * 1000);
    // The flags must be written out, because the snapshot always holds the buffer names, even at
    // 0, and their presence alone would change the derived defaults. Example: a default
    // configuration writes bufferForPlaybackMs as 0, which on reloading would turn this flag off
    // if its own value did not follow.
    snapshot[std::string(kEnableAVPlayerPlaybackBuffering)] = Value(enableAVPlayerPlaybackBuffering_);
    snapshot[std::string(kEnableAdvanceBufferingControl)] = Value(enableAdvanceBufferingControl_);
    snapshot[std::string(kEnableInMemoryVideoBuffer)] = Value(enableInMemoryVideoBuffer_);
    snapshot[std::string(kVideoBufferShouldIgnoreCanPlayThrough)] = Value(videoBufferShouldIgnoreCanPlayThrough_);
    // A limit of -1 is written too, so on reloading it overrides any SDK-wide setting.
    snapshot[std::string(kMaxBufferBytes)] = Value(precacheMaxBufferBytes_);
    snapshot[std::string(kMaxContentSize)] = Value(videoAssetLoaderMaxContentSizeInBytes_);
    snapshot[std::string(kMaxChunkSize)] = Value(videoAssetMaxLoadableChunkSizeInBytes_);
    snapshot[std::string(kContentAttempts)] = Value(assetLoadingPlayerItemMaxContentLoadingFailedAttempts_);
    snapshot[std::string(kDataAttempts)] = Value(assetLoadingPlayerItemMaxDataLoadingFailedAttempts_);
    snapshot[std::string(kNoBufferUpdateMaxSize)] = Value(assetLoadingPlayerItemNoBufferUpdateMaxContentSize_);
    snapshot[std::string(kPlayerID)] = Value(videoPlayerID_);
    return snapshot;
}

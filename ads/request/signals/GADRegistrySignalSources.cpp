/*
 * Makes four signal sources out of blocks. Three build a new signal whenever their block runs on
 * the main queue, so they report the application's state at that moment. The fourth captures one
 * signal built at first use and answers with it from a global queue.
 */
#include "ads/request/signals/GADRegistrySignalSources.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/crash/GADCrashReporterPersistedCount.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/measure/analytics/GADAnalytics.h"
#include "ads/measure/analytics/GADAnalyticsURLs.h"
#include "ads/request/signals/GADBlockSignalSource.h"
#include "ads/request/signals/GADStaticSignal.h"
#include "platform/core/DispatchQueue.h"

using platform::Value;

std::shared_ptr<GADSignalSource> GADAnalyticsSignalSource() {
    return GADBlockSignalSource::make(platform::DispatchQueue::main(), [] {
        // Without an analytics instance the signal is made from an empty dictionary, so the source
        // still answers.
        return GADStaticSignal::make(GADAnalytics::sharedInstance() ? GADAnalyticsIdentifierParameters() : Value::Dictionary{});
    });
}

std::shared_ptr<GADSignalSource> GADMultipleScenesSignalSource() {
    return GADBlockSignalSource::make(platform::DispatchQueue::main(), [] {
        return GADStaticSignal::make({{"multi_scene", Value(GADApplication::sharedInstance()->supportsMultipleScenes())}});
    });
}

std::shared_ptr<GADSignalSource> GADConsentFormActionSignalSource() {
    return GADBlockSignalSource::make(platform::DispatchQueue::main(), [] {
        return GADStaticSignal::make(
            {{"consent_form_action_identifier", Value(GADApplication::sharedInstance()->consentFormActionIdentifier())}});
    });
}

std::shared_ptr<GADSignalSource> GADPersistentStateSignalSource() {
    // The static initializer runs the lambda once, even with concurrent first callers. Storage and
    // settings are therefore read on the first caller's thread, not on the source's queue.
    static const auto* source = new std::shared_ptr<GADSignalSource>([] {
        std::shared_ptr<const GADSignal> signal = GADStaticSignal::make({
            {"sessions_without_flags", Value(GADSQLStorage::sharedInstance()->integerForKey("app_starts_no_flags"))},
            {"crashes_without_flags", Value(static_cast<int64_t>(GADCrashReporterPersistedCount()))},
            {"did_reset", Value(GADApplication::shouldResetPersistentStateWithSettings(*GADSettings::sharedInstance()))},
        });
        // The block holds the finished signal, so running it touches neither storage nor settings.
        return GADBlockSignalSource::make(platform::DispatchQueue::global(platform::QoS::Default),
                                          [signal] { return signal; });
    }());
    return *source;
}

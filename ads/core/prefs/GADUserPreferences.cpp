/*
 * Holds the consent configuration, derives from it whether identifiers may be stored, and builds
 * the privacy part of the request signals. The configuration fields are filled in the constructor
 * and afterwards change on the serial lock queue; an accepted change is saved to SQL storage and
 * its verdict passed to the identifier manager on the main thread. Changes of the watched user
 * defaults and of the default setting both end in lockQueueSetPreferencesConfiguration without a
 * configuration, which brings the default back. Signals are gathered in two steps, first on the
 * calling thread and then on the main thread, where the identifiers are read.
 */
#include "ads/core/prefs/GADUserPreferences.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/dispatch/GADKeyValueObserverController.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADCookies.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/prefs/GADPAIDManager.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/core/util/GADJSON.h"
#include "ads/devtools/debug/GADDebugSignals.h"
#include "ads/request/load/GADRequestConfiguration.h"
#include "ads/request/signals/GADOSSignals.h"
#include "ads/request/signals/GADStaticSignal.h"
#include "ads/request/signals/GADTouchSignals.h"
#include "platform/foundation/UserDefaults.h"

namespace {

constexpr const char* kConfigurationStorageKey = "pr_config";
constexpr const char* kCachedDefaultsStorageKey = "cached_defaults";
constexpr const char* kPublisherEnabledStorageKey = "pauid_v2_pub_enabled";
// Seconds between 1970-01-01 and 2001-01-01, the epoch the identifiers' time stamps are sent in.
constexpr double kReferenceDateOffset = 978307200;

// None when the stored text does not parse to a dictionary; the default configuration then
// applies.
std::optional<platform::Value::Dictionary> storedConfiguration() {
    return GADJSONDictionaryFromString(GADSQLStorage::sharedInstance()->stringForKey(kConfigurationStorageKey));
}

// For example, 978307260 seconds since 1970 is sent as 60.
double sinceReferenceDate(const platform::Value::Date& date) { return date.secondsSince1970 - kReferenceDateOffset; }

// Whether the identifier substitutes handed out are recorded in the touch and click signals.
bool recordsIdentifierGestures() {
    const platform::Value::Dictionary flags = GADSettings::sharedInstance()->dictionaryForKey("gesture_flags");
    auto entry = flags.find("key_1");
    return entry != flags.end() && entry->second.boolValue();
}

// Both generations are reported on every call, so passing none for one replaces nothing silently:
// its event is still recorded, without an identifier.
void recordIdentifierGestures(const std::optional<std::string>& first, const std::optional<std::string>& second) {
    GADTouchSignals& signals = GADTouchSignals::sharedInstance();
    signals.recordUserPreferenceEvent(first, GADUserPreferenceEventType::IdentifierSubstitute);
    signals.recordUserPreferenceEvent(second, GADUserPreferenceEventType::IdentifierSubstituteV2);
}

// Reads an identifier kept in SQL storage, for the migrations below. The stored stamp counts from
// 2001 while the manager compares with a clock counting from 1970, so the offset is added: a
// stored 60 becomes 978307260. Without an identifier the stamp is not read at all.
std::optional<GADPAIDIdentifier> storedIdentifier(const char* key, const char* timestampKey) {
    const auto& storage = GADSQLStorage::sharedInstance();
    std::string identifier = storage->stringForKey(key);
    if (identifier.empty()) return std::nullopt;
    double timestamp = storage->doubleForKey(timestampKey);
    return GADPAIDIdentifier{identifier, platform::Value::Date{timestamp + kReferenceDateOffset}};
}

}  // namespace

const std::shared_ptr<GADUserPreferences>& GADUserPreferences::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADUserPreferences>([] {
        std::shared_ptr<GADUserPreferences> preferences(new GADUserPreferences());
        // Has to wait until the shared pointer exists: start() calls weak_from_this(), which gives
        // an empty pointer while no shared_ptr owns the object, and its callbacks would then do
        // nothing. That is why this work is not in the constructor.
        preferences->start();
        GADStatelessActionHandler::sharedInstance().setPersonalizationPreferences(preferences);
        return preferences;
    }());
    return *instance;
}

GADUserPreferences::GADUserPreferences()
    : lockQueue_(platform::DispatchQueue::makeSerial("com.zivire.vorov.n.user-preferences")) {
    const auto& settings = GADSettings::sharedInstance();
    defaultPreferencesConfiguration_ = settings->dictionaryForKey("default_pr_config");
    // Entries that are not strings are skipped. The list is filled only here and never changed
    // afterwards, which is why other methods read it without the lock queue.
    for (const platform::Value& key : settings->arrayForKey("prefs_config_defaults_array")) {
        if (key.isString()) observedPreferencesConfigurationKeys_.push_back(*key.asString());
    }
    perAppIdentifierTTL_ = settings->doubleForKey("pauid_ttl");
    perAppIdentifierV2TTL_ = settings->doubleForKey("pauid_ttl_v2");
    // With nothing stored the cached configuration stays unset and the default applies. The fields
    // are set without the lock queue because no other thread can reach the object yet.
    if (!GADSQLStorage::sharedInstance()->stringForKey(kConfigurationStorageKey).empty()) {
        cachedPreferencesConfiguration_ = storedConfiguration();
    }
}

GADUserPreferences::~GADUserPreferences() = default;

void GADUserPreferences::start() {
    // The callbacks below hold only this weak pointer. The object owns its observers, so a strong
    // capture in them would form a cycle.
    std::weak_ptr<GADUserPreferences> weakSelf = weak_from_this();
    observers_.addObserverForName("com.zivire.settings.update.did", GADObserverCollection::allObjects(), nullptr,
                                  [weakSelf](const GADNotification&) {
                                      if (auto self = weakSelf.lock()) self->updateDefaultAppMeasurementConfiguration();
                                  });
    GADRunOnMainThread([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::standard();
        for (const std::string& key : self->observedPreferencesConfigurationKeys_) {
            self->userDefaultsObservers_.push_back(std::make_unique<GADKeyValueObserverController>(defaults, key, [weakSelf] {
                if (auto s = weakSelf.lock()) s->handleAppMeasurementConfigurationUserDefaultsDidChange();
            }));
        }
        if (!self->observedPreferencesConfigurationKeys_.empty()) {
            // Reading a key after every change makes the defaults deliver pending changes.
            self->userDefaultsDidChangeToken_ = platform::NotificationCenter::defaultCenter()->addObserver(
                platform::UserDefaults::kDidChangeNotification, nullptr, platform::OperationQueue::mainQueue(),
                [](const platform::Notification&) {
                    static_cast<void>(platform::UserDefaults::standard()->objectForKey("gad_flush_defaults"));
                });
        }
        // Finds changes made while the application was not running, which the observers above
        // cannot report.
        if (GADSettings::sharedInstance()->boolForKey("defaults_on_app_start")) self->checkForUserDefaultsChange();
        // Comes before the migrations on purpose. A refusal drops the identifiers held in memory,
        // so a later call would discard freshly imported ones, and once storage is allowed the
        // imports are saved at once.
        GADPAIDManager::sharedInstance().setStorageAllowed(self->identifiersAllowed());
        migratePAUID();
        migratePAUIDV2();
    });
}

// Returns a copy taken on the lock queue, so the caller's dictionary does not change under it. Do
// not call this from a block on that queue: the synchronous call would wait for itself.
platform::Value::Dictionary GADUserPreferences::preferencesConfiguration() {
    platform::Value::Dictionary configuration;
    lockQueue_->sync([&] { configuration = cachedPreferencesConfiguration_.value_or(defaultPreferencesConfiguration_); });
    return configuration;
}

void GADUserPreferences::setPreferencesConfiguration(std::optional<platform::Value::Dictionary> configuration,
                                                     double timestamp) {
    std::weak_ptr<GADUserPreferences> weakSelf = weak_from_this();
    // The call returns before the change is applied. A read made afterwards from the same thread
    // still sees the result, because the serial queue runs its blocks in order. Passing no
    // configuration puts the default back in force.
    lockQueue_->async([weakSelf, configuration = std::move(configuration), timestamp] {
        if (auto self = weakSelf.lock()) self->lockQueueSetPreferencesConfiguration(configuration, timestamp, false);
    });
}

void GADUserPreferences::lockQueueSetPreferencesConfiguration(std::optional<platform::Value::Dictionary> configuration,
                                                              double timestamp, bool defaultPreferencesUpdated) {
    // Keeps a slow, older answer from replacing a newer one: after an update stamped 50, one
    // stamped 40 is dropped, while another stamped 50 is accepted.
    if (configurationLastUpdatedTimestamp_ > timestamp) return;
    configurationLastUpdatedTimestamp_ = timestamp;
    // When the default has changed, the cached value may be none both before and after, yet the
    // configuration in force differs. The flag makes the steps below run in that case too.
    if (configuration == cachedPreferencesConfiguration_ && !defaultPreferencesUpdated) return;
    // Stays empty when there is no configuration; the constructor takes empty text as nothing
    // stored.
    std::string text;
    if (configuration) {
        platform::Error error;
        std::optional<std::string> json = GADJSONStringFromObject(platform::Value(*configuration), &error);
        if (!json) {
            GADLogErrorEventWithFormat(nullptr, "Failed to serialize app measurement configuration. Error: %@",
                                       error.localizedDescription());
            return;
        }
        text = *json;
    }
    GADSQLStorage::sharedInstance()->setString(text, kConfigurationStorageKey);
    cachedPreferencesConfiguration_ = std::move(configuration);
    // Must follow the assignment above, since the verdict is read from the configuration now in
    // force. It is captured by value, so the main thread does not have to come back to the lock
    // queue for it.
    bool allowed = lockQueueIdentifiersAllowed();
    GADRunOnMainThread([allowed] { GADPAIDManager::sharedInstance().setStorageAllowed(allowed); });
    if (allowed) return;
    // A refusal also reaches what was recorded earlier: the gesture events are cleared and cookies
    // deleted for the configured addresses. This runs on a global queue so that readers waiting on
    // the lock queue are not held up by it.
    platform::DispatchQueue::global()->async([] {
        clearPAUIDGestures();
        for (const platform::Value& address : GADSettings::sharedInstance()->arrayForKey("clear_cookies_url_array")) {
            if (!address.isString()) continue;
            if (std::optional<platform::URL> url = GADURLWithString(*address.asString())) GADDeleteCookiesForURL(url);
        }
    });
}

// For callers outside the lock queue. Code already running on it uses lockQueueIdentifiersAllowed,
// because a synchronous call from there would wait for itself.
bool GADUserPreferences::identifiersAllowed() {
    bool allowed = false;
    lockQueue_->sync([&] { allowed = lockQueueIdentifiersAllowed(); });
    return allowed;
}

bool GADUserPreferences::lockQueueIdentifiersAllowed() const {
    const platform::Value::Dictionary& configuration =
        cachedPreferencesConfiguration_ ? *cachedPreferencesConfiguration_ : defaultPreferencesConfiguration_;
    // Only an entry that reads as true forbids identifiers; a missing or false one allows them.
    auto idless = configuration.find("gad_idless");
    return idless == configuration.end() || !idless->second.boolValue();
}

void GADUserPreferences::updateDefaultAppMeasurementConfiguration() {
    std::weak_ptr<GADUserPreferences> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        platform::Value::Dictionary configuration = GADSettings::sharedInstance()->dictionaryForKey("default_pr_config");
        // Settings updates that leave this entry as it was must not disturb the configuration in
        // force, which may have come from the page.
        if (configuration == self->defaultPreferencesConfiguration_) return;
        self->defaultPreferencesConfiguration_ = std::move(configuration);
        // Passing none discards a configuration set earlier, so the new default takes effect at
        // once. The current time as stamp also shuts out answers computed for an earlier moment.
        self->lockQueueSetPreferencesConfiguration(std::nullopt, GADSecondsSinceBoot(), true);
    });
}

platform::Value::Dictionary GADUserPreferences::observedUserDefaults() const {
    std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::standard();
    platform::Value::Dictionary observed;
    for (const std::string& key : observedPreferencesConfigurationKeys_) {
        platform::Value value = defaults->objectForKey(key);
        // The placeholder gives an absent key an entry in the cache. If the key is set later,
        // checkForUserDefaultsChange finds "gad_empty" against the new value and sees a change;
        // without an entry it would skip the key.
        observed[key] = value.isNull() ? platform::Value("gad_empty") : std::move(value);
    }
    return observed;
}

void GADUserPreferences::checkForUserDefaultsChange() {
    platform::Value::Dictionary current = observedUserDefaults();
    platform::Value::Dictionary cached = GADCachedDefaults();
    for (const std::string& key : observedPreferencesConfigurationKeys_) {
        auto was = cached.find(key);
        // A key with no cached value has nothing to be compared with, as on a first launch or when
        // the key has just been added to the list. It does not count as a change and is recorded
        // by the update at the end.
        if (was == cached.end()) continue;
        auto now = current.find(key);
        if (!GADObjectsEqual(was->second, now == current.end() ? std::nullopt : std::optional(now->second))) {
            // One difference is enough. The handler refreshes the cache itself, so the update
            // below is left out.
            handleAppMeasurementConfigurationUserDefaultsDidChange();
            return;
        }
    }
    updateCachedUserDefaults();
}

void GADUserPreferences::updateCachedUserDefaults() {
    platform::Value::Dictionary current = observedUserDefaults();
    if (current.empty()) {
        GADSQLStorage::sharedInstance()->setString("", kCachedDefaultsStorageKey);
        return;
    }
    platform::Error error;
    std::optional<std::string> json = GADJSONStringFromObject(platform::Value(current), &error);
    if (json && !json->empty()) {
        GADSQLStorage::sharedInstance()->setString(*json, kCachedDefaultsStorageKey);
    } else {
        GADLogErrorEventWithFormat(nullptr, "Error serializing JSON from user defaults. Error: %@",
                                   error.localizedDescription());
    }
}

void GADUserPreferences::handleAppMeasurementConfigurationUserDefaultsDidChange() {
    std::weak_ptr<GADUserPreferences> weakSelf = weak_from_this();
    GADRunOnMainThread([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        // The flag merges changes that arrive close together. If three keys change before the
        // posted block runs, three blocks are queued: the first clears the flag and does the work,
        // and the other two find it cleared and return. A change after that sets the flag again
        // and leads to a new request.
        self->preferencesUpdateInProgress_ = true;
        platform::DispatchQueue::main()->async([weakSelf] {
            auto s = weakSelf.lock();
            if (!s || !s->preferencesUpdateInProgress_) return;
            s->preferencesUpdateInProgress_ = false;
            GADJSContextController::sharedInstance()->asyncSDKCoreContext(
                [](std::shared_ptr<GADSDKCoreContext> context, std::optional<platform::Error>) {
                    if (context) context->requestSDKCoreConstantsUpdateWithRequestOrigin("eco");
                });
            s->updateCachedUserDefaults();
            // Stamped with the present, so an answer the page computed for an earlier moment is
            // dropped: after a change at 125, one stamped 120 no longer counts.
            s->setPreferencesConfiguration(std::nullopt, GADSecondsSinceBoot());
        });
    });
}

// Collects what does not need the identifier manager on the calling thread, then finishes on the
// main thread, where the completion is called. The dictionary is shared because both steps fill
// it. The lock queue is read synchronously on the way, so this must not be called from that queue.
void GADUserPreferences::signalsWithCompletionHandler(GADSignalCompletion completion) {
    auto signals = std::make_shared<platform::Value::Dictionary>();
    (*signals)["eco"] = platform::Value(preferencesConfiguration());
    const auto& settings = GADSettings::sharedInstance();
    // Read once and used for both the status signal and the device string, so the two agree within
    // a request.
    const long status = GADTrackingAuthorizationStatus();
    (*signals)["auth_status"] = platform::Value(static_cast<int64_t>(status));
    const std::string deviceString = GADOSSignals::sharedInstance()->deviceStringWithATTStatus(status);
    GADTestMode mode = GADApplication::sharedInstance()->testModeWithDeviceIdentifier(deviceString);
    if (mode.testModeEnabled) (*signals)["test_mode"] = platform::Value("1");
    if (std::optional<std::string> extras = GADInspectorNetworkExtras(mode.testModeEnabled)) {
        (*signals)["inspector_extras"] = platform::Value(*extras);
    }
    if (mode.configuredTestDevice) {
        if (settings->boolForKey("gads:realTestRequest:enabled")) (*signals)["test_request"] = platform::Value(true);
        (*signals)["adtest"] = platform::Value("on");
    }
    platform::Value::Dictionary pii;
    if (settings->boolForKey("gads:idfa_lat_in_adrequest:enabled")) {
        pii["rdid"] = platform::Value(deviceString);
        pii["is_lat"] = platform::Value(GADLimitAdTrackingSignalValue());
        pii["idtype"] = platform::Value("idfa");
    }
    if (settings->boolForKey("idfv_in_adrequest_enabled")) {
        if (std::optional<std::string> vendor = GADOSSignals::sharedInstance()->vendorString()) pii["vid"] = platform::Value(*vendor);
    }
    // The group is left out when neither setting contributed a value.
    if (!pii.empty()) (*signals)["pii"] = platform::Value(std::move(pii));
    // Taken before the hop to the main thread and carried along, so the signal sent and the
    // decision to record gestures rest on the same answer.
    const bool allowed = identifiersAllowed();
    (*signals)["client_purpose_one"] = platform::Value(allowed);
    std::weak_ptr<GADUserPreferences> weakSelf = weak_from_this();
    platform::DispatchQueue::main()->async([weakSelf, signals, allowed, completion = std::move(completion)] {
        auto self = weakSelf.lock();
        if (self) {
            const auto& settings = GADSettings::sharedInstance();
            GADPAIDManager& manager = GADPAIDManager::sharedInstance();
            std::optional<std::string> firstIdentifier;
            std::optional<std::string> secondIdentifier;
            if (settings->boolForKey("enable_pauid")) {
                // Reading may itself change state: an expired or missing identifier is replaced by
                // a new one here, so the identifier and its time stamp are taken from one returned
                // pair.
                GADPAIDIdentifier first = manager.PAIDV1WithTTL(self->perAppIdentifierTTL_);
                firstIdentifier = first.identifier;
                (*signals)["pauid"] = platform::Value(first.identifier);
                (*signals)["pauid_tm"] = platform::Value(sinceReferenceDate(first.timestamp));
            }
            if (settings->boolForKey("enable_pauid_v2")) {
                std::optional<bool> publisher = self->PAUIDEnabledByPublisher();
                // An unset publisher choice counts as enabled: the identifier is sent, but
                // "pauid_pub_enabled" is not. With a stored refusal it is the other way round.
                if (publisher.value_or(true)) {
                    GADPAIDIdentifier second = manager.PAIDV2WithTTL(self->perAppIdentifierV2TTL_);
                    secondIdentifier = second.identifier;
                    (*signals)["pauid_v2"] = platform::Value(second.identifier);
                    (*signals)["pauid_tm_v2"] = platform::Value(sinceReferenceDate(second.timestamp));
                }
                (*signals)["pauid_user_enabled"] = platform::Value(manager.PAIDV2UserEnabled());
                if (publisher) (*signals)["pauid_pub_enabled"] = platform::Value(*publisher);
            }
            if (recordsIdentifierGestures() && allowed) {
                platform::DispatchQueue::global()->async([firstIdentifier, secondIdentifier] {
                    recordIdentifierGestures(firstIdentifier, secondIdentifier);
                });
            }
        }
        // Reached even when the object is gone; the caller then receives the signals from the
        // first step.
        completion(GADStaticSignal::make(std::move(*signals)));
    });
}

bool GADUserPreferences::getAsynchronousSignalCreationBlock(GADAsynchronousSignalCreationBlock& signalCreationBlock) {
    std::weak_ptr<GADUserPreferences> weakSelf = weak_from_this();
    signalCreationBlock = [weakSelf](GADSignalCompletion completion) {
        // Moves the work off the caller's thread, since collecting the signals waits for the lock
        // queue.
        platform::DispatchQueue::global()->async([weakSelf, completion = std::move(completion)] {
            if (auto self = weakSelf.lock()) {
                self->signalsWithCompletionHandler(completion);
            } else {
                // The completion is called in this case too, so that the requester is not left
                // waiting for an answer.
                completion(nullptr);
            }
        });
    };
    return true;
}

void GADUserPreferences::setPAUIDEnabledByUser(bool enabled) {
    GADRunOnMainThread([enabled] { GADPAIDManager::sharedInstance().setPAIDV2UserEnabled(enabled); });
}

void GADUserPreferences::setPAUIDEnabledByPublisher(bool enabled) {
    std::weak_ptr<GADUserPreferences> weakSelf = weak_from_this();
    GADRunOnMainThread([weakSelf, enabled] {
        auto self = weakSelf.lock();
        if (!self) return;
        // The old choice has to be read before the new one is stored. Only the step from enabled
        // or unset to disabled drops the identifier; repeating a refusal resets nothing.
        if (self->PAUIDEnabledByPublisher().value_or(true) && !enabled) GADPAIDManager::sharedInstance().resetPAIDV2();
        GADSQLStorage::sharedInstance()->setString(enabled ? "1" : "0", kPublisherEnabledStorageKey);
    });
}

// Three answers are possible: enabled, disabled, or none while no choice has been stored. Callers
// treat none as enabled but can still tell it apart.
std::optional<bool> GADUserPreferences::PAUIDEnabledByPublisher() const {
    std::string stored = GADSQLStorage::sharedInstance()->stringForKey(kPublisherEnabledStorageKey);
    if (stored.empty()) return std::nullopt;
    return platform::Value(stored).boolValue();
}

// Only forgets the identifiers; new ones are made when the signals next ask for them.
void GADUserPreferences::resetPAUID() {
    GADRunOnMainThread([] {
        GADPAIDManager::sharedInstance().resetPAIDV1();
        GADPAIDManager::sharedInstance().resetPAIDV2();
    });
}

void GADUserPreferences::clearPAUIDGestures() {
    if (recordsIdentifierGestures()) recordIdentifierGestures(std::nullopt, std::nullopt);
}

void GADUserPreferences::migratePAUID() {
    std::optional<GADPAIDIdentifier> identifier = storedIdentifier("pauid", "pauid_timestamp");
    if (!identifier) return;
    // Runs on the main thread, as the manager requires. If the manager already holds an
    // identifier, the import changes nothing, and the SQL entry is overwritten all the same.
    GADPAIDManager::sharedInstance().importPAIDDataWithV1Identifier(identifier);
    GADSQLStorage::sharedInstance()->setString("", "pauid");
}

void GADUserPreferences::migratePAUIDV2() {
    const auto& storage = GADSQLStorage::sharedInstance();
    std::string userEnabled = storage->stringForKey("pauid_v2_user_enabled");
    std::optional<GADPAIDIdentifier> identifier = storedIdentifier("pauid_v2", "pauid_timestamp_v2");
    // Either value alone is worth importing: a stored user choice is passed on even when there is
    // no identifier with it.
    if (!identifier && userEnabled.empty()) return;
    // The identifier was copied out above, so overwriting its entry before the import loses
    // nothing.
    if (identifier) storage->setString("", "pauid_v2");
    // A missing choice is passed as true, which the import ignores; only false changes the
    // manager's setting.
    GADPAIDManager::sharedInstance().importPAIDDataWithV2Identifier(
        identifier, userEnabled.empty() ? true : platform::Value(userEnabled).boolValue());
}

// Text that does not parse gives an empty dictionary, which checkForUserDefaultsChange treats as
// nothing to compare with.
platform::Value::Dictionary GADCachedDefaults() {
    return GADJSONDictionaryFromString(GADSQLStorage::sharedInstance()->stringForKey(kCachedDefaultsStorageKey))
        .value_or(platform::Value::Dictionary{});
}

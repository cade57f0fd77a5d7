/*
 * Runs a consent update from request to stored result and answers the state getters.
 * requestConsentInfoUpdateWithParameters hops to the main queue, sendRequest starts the transfer,
 * handleInfoUpdateResponseData parses the body, and handleInfoUpdateResponseWithInfo applies it
 * back on the main queue. One finish callback travels down that chain, so failures and success
 * report through the same path. Consent, privacy and request-history values sit in atomics with a
 * copy in user defaults, while the tracked key set, form HTML and cached form share mutex_. The
 * tracked key set is what lets reset remove keys the service asked to write.
 */
#include "consent/UMPConsentInformation.h"

#include "consent/UMPConsentForm.h"
#include "consent/UMPError.h"
#include "consent/UMPRequestSignals.h"
#include "consent/UMPTelemetry.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/device/IdentifierForVendor.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URLSession.h"
#include "platform/util/Locale.h"

using platform::Value;

namespace {

// Merged into the tracked key set by initializeUserDefaultsKeys, so reset covers these keys even
// when no key list was stored.
const char* const kOwnKeys[] = {UMPConsentInformation::kStatusKey, UMPConsentInformation::kPrivacyOptionsKey,
                                UMPConsentInformation::kKeysKey, UMPConsentInformation::kInfoKeysKey,
                                UMPConsentInformation::kRequestHistoryKey};

// Used by forwardedUserInfoKeys when the service has not supplied a usable list of its own.
const char* const kDefaultForwardedKeys[] = {"IABTCF_TCString", "IABGPP_HDR_GppString", "IABGPP_GppSID",
                                             "IABUSPrivacy_String"};

std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standard(); }

// The logger is allocated once and never deleted, so it stays usable while other static objects
// are destroyed at exit.
const platform::Logger& logger() {
    static const platform::Logger* log = new platform::Logger("com.zivire.user_messaging_platform", "Default");
    return *log;
}

struct Shared {
    std::mutex mutex;
    std::shared_ptr<UMPConsentInformation> instance;
};

// Never deleted, for the same reason as the logger: the mutex and instance outlive static
// destruction.
Shared& shared() {
    static Shared* s = new Shared();
    return *s;
}

}  // namespace

// Signals outside the listed ones map to Unknown, including the publisher misconfiguration signal,
// which handleInfoUpdateResponseWithInfo handles separately through a flag.
UMPConsentStatus UMPConsentStatusForSignal(const std::string& signal) {
    if (signal == "CONSENT_SIGNAL_NON_PERSONALIZED_ADS" || signal == "CONSENT_SIGNAL_PERSONALIZED_ADS" ||
        signal == "CONSENT_SIGNAL_SUFFICIENT") {
        return UMPConsentStatus::Obtained;
    }
    if (signal == "CONSENT_SIGNAL_NOT_REQUIRED") return UMPConsentStatus::NotRequired;
    if (signal == "CONSENT_SIGNAL_COLLECT_CONSENT") return UMPConsentStatus::Required;
    return UMPConsentStatus::Unknown;
}

std::shared_ptr<UMPConsentInformation> UMPConsentInformation::sharedInstance() {
    std::lock_guard lock(shared().mutex);
    // The constructor is private, so std::make_shared cannot reach it. Ownership by a shared_ptr
    // is still required, because the asynchronous methods rely on weak_from_this.
    if (!shared().instance) shared().instance.reset(new UMPConsentInformation());
    return shared().instance;
}

void UMPConsentInformation::resetSharedInstanceForTesting() {
    // Declared outside the locked block so that the old instance, if this was its last reference,
    // is destroyed after the mutex is released.
    std::shared_ptr<UMPConsentInformation> previous;
    {
        std::lock_guard lock(shared().mutex);
        previous = std::move(shared().instance);
        shared().instance.reset(new UMPConsentInformation());
    }
}

// Restores the values saved by an earlier launch. The form HTML, form status and request flag are
// not persisted, so they start empty, 0 and false.
UMPConsentInformation::UMPConsentInformation() {
    auto store = defaults();
    status_ = store->integerForKey(kStatusKey);
    privacyOptionsRequirementStatus_ = store->integerForKey(kPrivacyOptionsKey);
    requestHistoryStatus_ = store->integerForKey(kRequestHistoryKey);
    initializeUserDefaultsKeys();
}

UMPConsentInformation::~UMPConsentInformation() {
    // A cached form holds views, which belong to the main thread.
    if (cachedForm_ && !platform::DispatchQueue::isMainThread()) {
        // The empty block exists to carry the reference: the form is released with the block on
        // the main queue instead of on this thread.
        platform::DispatchQueue::main()->async([form = std::move(cachedForm_)] {});
    }
}

// Rebuilds the tracked set from the stored list plus the SDK's own keys, skipping entries that are
// not strings. The set is built in a local and swapped in under the lock, so readers never see it
// half filled.
void UMPConsentInformation::initializeUserDefaultsKeys() {
    std::set<std::string> keys;
    const Value stored = defaults()->objectForKey(kKeysKey);
    if (const Value::Array* array = stored.asArray()) {
        for (const Value& key : *array) {
            if (const std::string* s = key.asString()) keys.insert(*s);
        }
    }
    for (const char* key : kOwnKeys) keys.insert(key);
    std::lock_guard lock(mutex_);
    userDefaultsKeys_ = std::move(keys);
}

// Takes mutex_ itself, and std::mutex is not recursive, so callers must not hold it. The defaults
// are written after the lock is released.
void UMPConsentInformation::writeUserDefaultsKeys() {
    Value keys = Value::array();
    {
        std::lock_guard lock(mutex_);
        for (const std::string& key : userDefaultsKeys_) keys.push(Value(key));
    }
    defaults()->setObject(kKeysKey, std::move(keys));
}

std::set<std::string> UMPConsentInformation::userDefaultsKeys() const {
    std::lock_guard lock(mutex_);
    return userDefaultsKeys_;
}

UMPConsentStatus UMPConsentInformation::consentStatus() const {
    // A status restored from an earlier launch stays hidden until an update is requested in this
    // process. With 3 stored, this gives Unknown after launch and Obtained as soon as a request
    // starts, before its answer arrives.
    if (!hasRequestedConsentInfoUpdate_) return UMPConsentStatus::Unknown;
    return static_cast<UMPConsentStatus>(status_.load());
}

UMPPrivacyOptionsRequirementStatus UMPConsentInformation::privacyOptionsRequirementStatus() const {
    if (!hasRequestedConsentInfoUpdate_) return UMPPrivacyOptionsRequirementStatus::Unknown;
    return static_cast<UMPPrivacyOptionsRequirementStatus>(privacyOptionsRequirementStatus_.load());
}

UMPFormStatus UMPConsentInformation::formStatus() const { return static_cast<UMPFormStatus>(formStatus_.load()); }

// Allows ads when consent is not required or obtained, or when the last applied answer reported a
// publisher misconfiguration.
bool UMPConsentInformation::canRequestAds() const {
    if (!hasRequestedConsentInfoUpdate_) return false;
    if (hasPublisherMisconfiguration_) return true;
    const int64_t status = status_.load();
    if (status == 2 || status == 3) return true;
    // Fallback for the CN region: the status is still Unknown and the history is 1, meaning a
    // transfer failed and none has completed since the history began. A later completed transfer
    // raises the history to 2 and closes this path.
    return requestHistoryStatus_.load() == 1 && status == 0 && platform::Locale::regionCode() == "CN";
}

std::string UMPConsentInformation::wallHTML() const {
    std::lock_guard lock(mutex_);
    return wallHTML_;
}

std::string UMPConsentInformation::baseURLString() const {
    std::lock_guard lock(mutex_);
    return baseURLString_;
}

std::shared_ptr<UMPConsentForm> UMPConsentInformation::cachedForm() const {
    std::lock_guard lock(mutex_);
    return cachedForm_;
}

std::vector<std::string> UMPConsentInformation::forwardedUserInfoKeys() const {
    std::vector<std::string> keys;
    const Value stored = defaults()->objectForKey(kInfoKeysKey);
    if (const Value::Array* array = stored.asArray()) {
        for (const Value& key : *array) {
            if (const std::string* s = key.asString()) keys.push_back(*s);
        }
    }
    // An empty stored array counts as no list, so an answer with an empty key list also leads to
    // the defaults.
    if (keys.empty()) keys.assign(std::begin(kDefaultForwardedKeys), std::end(kDefaultForwardedKeys));
    return keys;
}

Value::Dictionary UMPConsentInformation::storedInfos() const {
    Value::Dictionary infos;
    auto store = defaults();
    for (const std::string& key : forwardedUserInfoKeys()) {
        Value value = store->objectForKey(key);
        if (!value.isNull()) infos[key] = std::move(value);
    }
    return infos;
}

void UMPConsentInformation::logDebugHintOnce(const std::shared_ptr<UMPRequestParameters>& parameters) {
    // The first call uses up the hint even if debug mode then suppresses it; later calls in this
    // instance log nothing.
    if (debugHintDone_.exchange(true)) return;
    if (UMPDebugModeEnabled(parameters ? parameters->debugSettings() : nullptr)) return;
    if (auto identifier = platform::IdentifierForVendor::current(); identifier && !identifier->empty()) {
        logger().notice("<UMP SDK> To enable debug mode for this device, set: UMPDebugSettings.testDeviceIdentifiers = @[ @\"" +
                        *identifier + "\" ];");
        logger().notice("<UMP SDK> Note that test device identifiers may be reset when uninstalling and reinstalling the application.");
    } else {
        logger().notice("<UMP SDK> Test device identifier unavailable. Please restart the application and try again.");
    }
}

void UMPConsentInformation::requestConsentInfoUpdateWithParameters(
    const std::shared_ptr<UMPRequestParameters>& parameters, CompletionHandler completion) {
    const double start = platform::Clock::current().monotonic();
    // Set before anything is sent, so the getters open up at once and stay open even if this
    // request fails.
    hasRequestedConsentInfoUpdate_ = true;
    // The request works on a copy, so changes the caller makes to its parameters after this call
    // do not reach it or a later retry.
    std::shared_ptr<UMPRequestParameters> copy = parameters ? parameters->copy() : nullptr;
    {
        std::lock_guard lock(mutex_);
        lastRequestParameters_ = copy;
    }
    logDebugHintOnce(parameters);

    // The failure paths and the answer can finish on different queues: the first one wins.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Copies of this function share one flag through the shared_ptr; a plain captured bool would
    // be copied with each std::function and let the completion run twice. Telemetry is posted even
    // when the completion is empty. The completion is queued, so it never runs inside the request
    // call itself.
    CompletionHandler finish = [start, done, completion = std::move(completion)](std::optional<platform::Error> error) {
        if (done->exchange(true)) return;
        UMPPostTelemetry("fc_request", error, UMPMillisecondsSince(start));
        if (completion) platform::DispatchQueue::main()->async([completion, error] { completion(error); });
    };

    std::weak_ptr<UMPConsentInformation> weakSelf = weak_from_this();
    platform::DispatchQueue::main()->async([weakSelf, copy, finish] {
        auto self = weakSelf.lock();
        // If the instance is gone by now, the caller still gets an error instead of waiting for a
        // completion that never comes.
        if (!self) return finish(UMPErrorWithCode(UMPRequestErrorCodeInternal));
        self->sendRequest(copy, finish);
    });
}

// Both building steps can fail before any traffic; those failures go to finish and leave the
// request history unchanged.
void UMPConsentInformation::sendRequest(const std::shared_ptr<UMPRequestParameters>& parameters,
                                        const CompletionHandler& finish) {
    auto signals = UMPRequestSignals(parameters, storedInfos());
    if (!signals.ok()) return finish(signals.error());
    auto request = UMPInfoUpdateRequest(*signals);
    if (!request.ok()) return finish(request.error());

    std::weak_ptr<UMPConsentInformation> weakSelf = weak_from_this();
    auto task = platform::URLSession::shared()->dataTask(
        *request, [weakSelf, finish](std::optional<std::vector<uint8_t>> data,
                                     std::shared_ptr<const platform::HTTPURLResponse>, std::optional<platform::Error> error) {
            auto self = weakSelf.lock();
            if (!self) return finish(UMPErrorWithCode(UMPRequestErrorCodeInternal));
            if (error) {
                // Only a transfer error records 1. A completed transfer records 2 below, before
                // its body is parsed, so an unreadable body still counts as completed.
                self->maybeSetRequestHistoryStatus(1);
                return finish(UMPErrorWithCode(UMPRequestErrorCodeNetwork, error->localizedDescription()));
            }
            self->maybeSetRequestHistoryStatus(2);
            self->handleInfoUpdateResponseData(data, finish);
        });
    // The limit has to be in place before resume starts the transfer; 4 << 20 is 4194304 bytes.
    task->setMaximumBodyLength(kMaximumAnswerBytes);
    task->resume();
}

void UMPConsentInformation::handleInfoUpdateResponseData(const std::optional<std::vector<uint8_t>>& data,
                                                         const CompletionHandler& finish) {
    // A missing body is passed on as an empty span, leaving the parser to report the error.
    auto info = UMPParseInfoUpdateBody(data ? std::span<const uint8_t>(*data) : std::span<const uint8_t>());
    if (!info.ok()) return finish(info.error());
    UMPInfoUpdateResponse response = UMPInfoUpdateResponse::fromDictionary(*info);
    std::weak_ptr<UMPConsentInformation> weakSelf = weak_from_this();
    // The history update was queued on the main queue earlier, so it takes effect before this
    // answer is applied.
    platform::DispatchQueue::main()->async([weakSelf, response = std::move(response), finish] {
        auto self = weakSelf.lock();
        if (!self) return finish(UMPErrorWithCode(UMPRequestErrorCodeInternal));
        self->handleInfoUpdateResponseWithInfo(response, finish);
    });
}

void UMPConsentInformation::handleInfoUpdateResponseWithInfo(const UMPInfoUpdateResponse& response,
                                                             const CompletionHandler& finish) {
    const std::string signal = response.consentSignal.value_or("");
    // Returns before anything is touched: the earlier status, stored keys and form HTML survive an
    // error answer.
    if (signal.empty() || signal == "CONSENT_SIGNAL_ERROR") {
        return finish(UMPErrorWithCode(UMPRequestErrorCodeInternal,
                                       response.errorMessage && !response.errorMessage->empty()
                                           ? *response.errorMessage
                                           : std::string(ump_text::kUnableToUpdate)));
    }
    receivedValidResponse_ = true;
    setConsentStatusFromString(signal);
    // Actions run in the order given, so a WRITE of a key followed by a CLEAR of it leaves the key
    // removed. Other action types are ignored.
    for (const UMPResponseAction& action : response.actions) {
        if (action.actionType == "WRITE") {
            handleWriteAction(action.arguments);
        } else if (action.actionType == "CLEAR") {
            handleClearAction(action.arguments);
        }
    }
    if (response.requestInfoKeys) {
        Value keys = Value::array();
        for (const std::string& key : *response.requestInfoKeys) keys.push(Value(key));
        defaults()->setObject(kInfoKeysKey, std::move(keys));
    } else {
        // Without a list in the answer the stored one is dropped, and forwarding goes back to the
        // default keys.
        defaults()->removeObject(kInfoKeysKey);
    }
    const std::string html = response.consentFormPayload.value_or("");
    {
        std::lock_guard lock(mutex_);
        wallHTML_ = html;
        baseURLString_ = response.consentFormBaseURL.value_or("");
    }
    // Must follow the HTML update and precede loadCachedFormAsync, which does nothing unless the
    // status is 1.
    formStatus_ = html.empty() ? 2 : 1;
    writeUserDefaultsKeys();
    setPrivacyOptionsRequirementStatusFromString(response.privacyOptionsRequired);
    loadCachedFormAsync();

    // The answer has already been applied here, although the completion receives an error. The
    // flag is set before finish so that canRequestAds is already true when the completion runs.
    if (signal == "CONSENT_SIGNAL_PUBLISHER_MISCONFIGURATION") {
        hasPublisherMisconfiguration_ = true;
        return finish(UMPErrorWithCode(UMPRequestErrorCodeMisconfiguration,
                                       response.errorMessage && !response.errorMessage->empty()
                                           ? *response.errorMessage
                                           : std::string(ump_text::kMisconfiguration)));
    }
    hasPublisherMisconfiguration_ = false;
    finish(std::nullopt);
}

void UMPConsentInformation::setConsentStatusFromString(const std::string& signal) {
    setConsentStatus(UMPConsentStatusForSignal(signal));
}

// Unknown is stored as the absence of the key, not as 0.
void UMPConsentInformation::setConsentStatus(UMPConsentStatus status) {
    status_ = static_cast<int64_t>(status);
    if (status == UMPConsentStatus::Unknown) {
        defaults()->removeObject(kStatusKey);
    } else {
        defaults()->setObject(kStatusKey, Value(static_cast<int64_t>(status)));
    }
}

// An absent text equals neither literal, so it gives 0 and removes the stored value, as an
// unrecognized text does.
void UMPConsentInformation::setPrivacyOptionsRequirementStatusFromString(const std::optional<std::string>& text) {
    int64_t status = 0;
    if (text == "REQUIRED") status = 1;
    if (text == "NOT_REQUIRED") status = 2;
    privacyOptionsRequirementStatus_ = status;
    if (status == 0) {
        defaults()->removeObject(kPrivacyOptionsKey);
    } else {
        defaults()->setObject(kPrivacyOptionsKey, Value(status));
    }
}

// The history only moves up here: after 2, a network failure passing 1 is ignored. Running on the
// main queue keeps the comparison and the write of one call from interleaving with another's.
void UMPConsentInformation::maybeSetRequestHistoryStatus(int64_t status) {
    std::weak_ptr<UMPConsentInformation> weakSelf = weak_from_this();
    platform::DispatchQueue::main()->async([weakSelf, status] {
        auto self = weakSelf.lock();
        if (!self || status <= self->requestHistoryStatus_.load()) return;
        self->requestHistoryStatus_ = status;
        defaults()->setObject(kRequestHistoryKey, Value(status));
    });
}

void UMPConsentInformation::handleWriteAction(const std::optional<Value::Dictionary>& arguments) {
    if (arguments) {
        auto store = defaults();
        for (const auto& [key, value] : *arguments) {
            {
                std::lock_guard lock(mutex_);
                // Tracking the key is what makes a later reset remove the value written below.
                userDefaultsKeys_.insert(key);
            }
            store->setObject(key, value);
        }
    }
    writeUserDefaultsKeys();
}

void UMPConsentInformation::handleClearAction(const std::optional<Value::Dictionary>& arguments) {
    if (arguments) {
        auto it = arguments->find("keys");
        if (it != arguments->end() && it->second.isArray()) {
            auto store = defaults();
            for (const Value& key : *it->second.asArray()) {
                const std::string* name = key.asString();
                // Entries that are not strings are skipped: for ["a", 5, "b"], the keys a and b
                // are removed.
                if (!name) continue;
                store->removeObject(*name);
                std::lock_guard lock(mutex_);
                userDefaultsKeys_.erase(*name);
            }
        }
    }
    writeUserDefaultsKeys();
}

void UMPConsentInformation::retryConsentInfoUpdateAsync() {
    // The request check comes first, so a call made before any update does not set the in-progress
    // flag, which nothing would then clear.
    if (!hasRequestedConsentInfoUpdate_ || retryConsentInfoUpdateInProgress_.exchange(true)) return;
    std::shared_ptr<UMPRequestParameters> parameters;
    {
        std::lock_guard lock(mutex_);
        parameters = lastRequestParameters_;
    }
    std::weak_ptr<UMPConsentInformation> weakSelf = weak_from_this();
    requestConsentInfoUpdateWithParameters(parameters, [weakSelf](std::optional<platform::Error>) {
        // Runs on success and on failure alike, so a failed retry does not block the next one.
        if (auto self = weakSelf.lock()) self->retryConsentInfoUpdateInProgress_ = false;
    });
}

void UMPConsentInformation::revokeWallHTML() {
    std::lock_guard lock(mutex_);
    // With no HTML held, the form status is left as it is, so Unknown does not turn into
    // Unavailable.
    if (wallHTML_.empty()) return;
    wallHTML_.clear();
    formStatus_ = 2;
}

void UMPConsentInformation::loadCachedFormAsync() {
    if (formStatus_.load() != 1) return;
    std::weak_ptr<UMPConsentInformation> weakSelf = weak_from_this();
    // The callback may run at once on this thread and locks mutex_, so callers must not hold it. A
    // failed load that passes a null form empties the cache.
    UMPConsentForm::loadWithOrigin("c", [weakSelf](std::shared_ptr<UMPConsentForm> form, std::optional<platform::Error>) {
        auto self = weakSelf.lock();
        if (!self) return;
        std::lock_guard lock(self->mutex_);
        self->cachedForm_ = std::move(form);
    });
}

void UMPConsentInformation::reset() {
    std::shared_ptr<UMPConsentForm> droppedForm;
    std::set<std::string> keys;
    {
        std::lock_guard lock(mutex_);
        baseURLString_.clear();
        wallHTML_.clear();
        lastRequestParameters_.reset();
        // Moved out so that the form is not destroyed while mutex_ is held.
        droppedForm = std::move(cachedForm_);
        keys = userDefaultsKeys_;
    }
    receivedValidResponse_ = false;
    formStatus_ = 0;
    privacyOptionsRequirementStatus_ = 0;
    setConsentStatus(UMPConsentStatus::Unknown);
    hasRequestedConsentInfoUpdate_ = false;
    requestHistoryStatus_ = 0;
    auto store = defaults();
    for (const std::string& key : keys) store->removeObject(key);
    // Runs after the removals: once the stored list is gone, this leaves just the SDK's own keys
    // tracked.
    initializeUserDefaultsKeys();
    // On the main thread the form is simply released when this method returns.
    if (droppedForm && !platform::DispatchQueue::isMainThread()) {
        platform::DispatchQueue::main()->async([form = std::move(droppedForm)] {});
    }
}

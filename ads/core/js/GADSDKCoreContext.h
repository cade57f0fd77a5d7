#pragma once
// One loaded SDK Core page: the hidden script context that runs it, and the operations native code
// calls on it. Every operation names one page function and hands the page's answer back unchanged.
//
// Contract:
//  - Loading (GADSDKCoreLoader.cpp) may start on any thread; its completion runs on the queue the
//    answer arrives on (the URL session's, or the main thread), with a context or an error, never
//    both. Every failure of the signed road is internal error 8 "SDK Core signature was invalid.".
//  - Calls may be made from any thread and may overlap: each takes a fresh one-shot script
//    function. Completions run on the main thread (GADJSFunction): a result, internal error 2
//    after the setting jsti (seconds) without an answer, or internal error 3 when the page fails.
//  - A call uses the named form ("VIRA_...") when its switch setting is on and the system is 14
//    or later, the plain form (a "result" action answers) otherwise.
//  - A context lives as long as someone holds it; callers keep the one they were handed alive
//    while they call it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/core/logging/GADEventLogger.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

class GADEventContext;
class GADJSContext;
class GADCacheMonitor;
class GADLocalStorageMonitor;
class GADPersistentStateMonitor;

inline constexpr const char* kGADSDKCoreSettingsUpdateNotification = "com.zivire.sdk-core-settings.update.did";
inline constexpr const char* kGADSDKCoreExperimentIDUpdateNotification =
    "com.zivire.sdk-core-settings.experiment-id.update.did";

// What the normalisation request takes from the server request.
struct GADSDKCoreNormalizationSource {
    std::optional<platform::Value::Dictionary> signals;
    std::optional<platform::URL> baseURL;
    std::optional<platform::URL> requestURL;
    std::optional<std::string> postBodyString;
};

class GADSDKCoreContext : public platform::Object, public GADEventLogPosting {
public:
    using Completion =
        std::function<void(std::optional<platform::Value::Dictionary> result, std::optional<platform::Error> error)>;
    using LoadCompletion =
        std::function<void(std::shared_ptr<GADSDKCoreContext> context, std::optional<platform::Error> error)>;

    // The road of this process: the signed one when GADApplication enables it, else the standard.
    static void loadWithEventContext(std::shared_ptr<GADEventContext> eventContext, LoadCompletion completion);
    static void loadWithSSLVerification(std::shared_ptr<GADEventContext> eventContext, LoadCompletion completion);

    static std::shared_ptr<GADSDKCoreContext> make();
    ~GADSDKCoreContext() override;

    void setJSContext(std::shared_ptr<GADJSContext> context);
    // The script context: the sender of every action the page posts.
    std::shared_ptr<platform::Object> messageSource() const;
    const std::shared_ptr<GADJSContext>& jsContext() const { return context_; }
    const std::shared_ptr<GADPersistentStateMonitor>& persistentStateMonitor() const { return persistentStateMonitor_; }

    void normalizeAdBody(std::optional<std::string> body,
                         const std::optional<platform::Value::Dictionary>& headers, int64_t statusCode,
                         const GADSDKCoreNormalizationSource& serverRequest, Completion completion);
    void adDictionaryFromSignals(const platform::Value::Dictionary& signals, Completion completion);
    void patchClientSideRequestBuildingOutput(const platform::Value::Dictionary& output, Completion completion);
    void encryptSignalDictionary(const platform::Value::Dictionary& signals, Completion completion);
    void runGcacheWithArguments(const platform::Value::Dictionary& arguments, Completion completion);
    void fetchRemoteConfigurationWithSignals(const platform::Value::Dictionary& signals, Completion completion);
    void postEventLogs(const platform::Value::Dictionary& payload) override;
    // `origin`: none at activation, "eco" from the user preferences.
    void requestSDKCoreConstantsUpdateWithRequestOrigin(const std::optional<std::string>& origin);
    void notifyBlockedOpenActionWithParameters(const platform::Value::Dictionary& parameters);
    void reloadSavedState();
    // Applies the page's constants as live settings: "adapter:" keys to the adapter settings, the
    // others to the settings (text as is, numbers as decimal text, other values as JSON text).
    // With `updateExperimentIDs`, "experiment_ids" becomes the JSON list of the comma-separated
    // pieces of every text under a settings key ending "experiment_id", even when there are none.
    void updateSDKCoreConstants(const platform::Value::Dictionary& constants, bool updateExperimentIDs);
    // Hands the page its saved state, then asks for its constants. Once, when it becomes active.
    void activate();

    // The signal dictionary of the constants request (set by the signal collection; without one,
    // the page is asked with an empty dictionary).
    using ConstantsSignalsProvider =
        std::function<void(const std::optional<std::string>& origin,
                           std::function<void(std::optional<platform::Value::Dictionary>)> completion)>;
    static void setConstantsSignalsProvider(ConstantsSignalsProvider provider);

private:
    GADSDKCoreContext() = default;
    void call(const char* plainName, const char* namedName, bool named, platform::Value argument,
              Completion completion);

    std::shared_ptr<GADJSContext> context_;
    std::shared_ptr<GADPersistentStateMonitor> persistentStateMonitor_;
    std::shared_ptr<GADCacheMonitor> cacheMonitor_;
    std::shared_ptr<GADLocalStorageMonitor> localStorageMonitor_;
};

// The live settings a constants answer of the page makes (see updateSDKCoreConstants); keys whose
// value has no JSON text are left out and named in `invalidKeys`.
struct GADSDKCoreConstantsUpdate {
    platform::Value::Dictionary adapterSettings;
    platform::Value::Dictionary settings;
    std::vector<std::string> invalidKeys;
};
GADSDKCoreConstantsUpdate GADSDKCoreConstantsUpdateFromAnswer(const platform::Value::Dictionary& constants,
                                                              bool updateExperimentIDs);

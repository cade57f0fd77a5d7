#pragma once
// The user's privacy choices as the SDK sees them: the consent configuration the SDK Core page
// computes (persisted under "pr_config", the "default_pr_config" setting until it sets one), the
// observed consent keys of the standard user defaults (a change asks the page for new constants
// with origin "eco" and puts the default back until the page answers), whether device
// identifiers may be used and stored, and the "up" signal of every request.
//
// Contract: configuration fields live on the serial queue "com.zivire.vorov.n.user-preferences"
// (reads synchronous, writes asynchronous); updates older than the last accepted one are
// dropped. User-defaults handling and the identifier manager run on the main thread; several
// key changes in one turn of the main loop make one request to the page.

#include <memory>
#include <optional>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/render/actions/GADStatelessActionHandler.h"
#include "ads/request/signals/GADSignalSource.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

class GADKeyValueObserverController;

class GADUserPreferences : public GADSignalSource,
                           public GADPersonalizationPreferences,
                           public std::enable_shared_from_this<GADUserPreferences> {
public:
    static const std::shared_ptr<GADUserPreferences>& sharedInstance();
    ~GADUserPreferences() override;

    platform::Value::Dictionary preferencesConfiguration();
    void setPreferencesConfiguration(std::optional<platform::Value::Dictionary> configuration, double timestamp);
    bool identifiersAllowed();
    void updateDefaultAppMeasurementConfiguration();

    // Each observed key with its value in the standard user defaults, "gad_empty" when absent.
    platform::Value::Dictionary observedUserDefaults() const;
    void checkForUserDefaultsChange();
    void updateCachedUserDefaults();
    void handleAppMeasurementConfigurationUserDefaultsDidChange();

    void signalsWithCompletionHandler(GADSignalCompletion completion);
    bool getAsynchronousSignalCreationBlock(GADAsynchronousSignalCreationBlock& signalCreationBlock) override;

    // The creatives' personalization actions arrive here (installed with the shared instance).
    void setPAUIDEnabledByUser(bool enabled) override;
    void setPAUIDEnabledByPublisher(bool enabled);
    std::optional<bool> PAUIDEnabledByPublisher() const;
    void resetPAUID() override;
    static void migratePAUID();
    static void migratePAUIDV2();
    // Withdraws the identifier substitutes from the touch and click signals (when they record them).
    static void clearPAUIDGestures();

private:
    GADUserPreferences();
    void start();
    void lockQueueSetPreferencesConfiguration(std::optional<platform::Value::Dictionary> configuration,
                                              double timestamp, bool defaultPreferencesUpdated);
    bool lockQueueIdentifiersAllowed() const;

    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    GADObserverCollection observers_;
    std::vector<std::unique_ptr<GADKeyValueObserverController>> userDefaultsObservers_;  // main thread
    std::optional<platform::NotificationCenter::ObserverToken> userDefaultsDidChangeToken_;  // main thread
    std::optional<platform::Value::Dictionary> cachedPreferencesConfiguration_;  // lock queue
    platform::Value::Dictionary defaultPreferencesConfiguration_;                 // lock queue
    double configurationLastUpdatedTimestamp_ = 0;                                 // lock queue
    std::vector<std::string> observedPreferencesConfigurationKeys_;
    bool preferencesUpdateInProgress_ = false;  // main thread
    double perAppIdentifierTTL_ = 0;
    double perAppIdentifierV2TTL_ = 0;
};

// The observed user-defaults values last seen, from the JSON text under "cached_defaults" (the
// settings readers forward some of them to logging).
platform::Value::Dictionary GADCachedDefaults();

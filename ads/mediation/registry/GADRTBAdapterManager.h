#pragma once
// Which bidding adapters take part in a request for an ad unit and formats, and the credentials
// the server configured for each; built from the configuration cache's "ad_unit_id_settings"
// and "signal_adapters" at creation and after every configuration update or cache expiry.
//
// Contract:
//  - Every table is replaced as a whole by each update, on the serial queue
//    "com.zivire.vorov.n.adapter-manager" (asynchronously); lookups read synchronously there,
//    so a lookup sees the tables of the last update queued before it, or older ones.
//  - Credentials are those of the last configuration: a refresh neither repeats them nor keeps
//    those of networks it no longer lists.
//  - With "gads:rtb_mediation_enabled" off, name lookups answer none and updates leave the
//    ad unit tables as they are.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/mediation/registry/GADRTBRequestParameters.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Value.h"

class GADRTBAdapterManager {
public:
    using CredentialsList = std::vector<std::shared_ptr<const GADMediationCredentials>>;

    static GADRTBAdapterManager& sharedInstance();
    // A manager of its own, for tests; it reads the same cache and observes the same bus.
    static std::unique_ptr<GADRTBAdapterManager> makeForTesting();
    ~GADRTBAdapterManager();

    // Class names without order or repeats; none when bidding mediation is off.
    std::optional<std::vector<std::string>> registeredAdapterNamesForAdUnitID(
        const std::optional<std::string>& adUnitID, const std::vector<std::string>& adTypes);
    // The "signal_adapters" array of the last update; none when there was none.
    std::optional<platform::Value::Array> registeredSignalAdapterBundles();
    // None when no format's lookup found anything.
    std::shared_ptr<GADRTBMediationSignalsConfiguration> credentialsForAdapterClass(
        const std::string& className, const std::string& adUnitID, const std::vector<std::string>& adTypes);

    void updateAdapters();
    // Blocks until the updates queued so far have run.
    void flush();

    // ad unit ID → format name → class names.
    using TypedNames = std::map<std::string, std::map<std::string, std::set<std::string>>>;
    // class name → ad unit ID → format name → credentials.
    using TypedCredentials = std::map<std::string, std::map<std::string, std::map<std::string, CredentialsList>>>;
    struct AdUnitTables {
        TypedNames names;
        TypedCredentials credentials;
    };
    // The tables of "ad_unit_id_settings"; malformed members are reported as error events and
    // skipped. Without `keepUnusableClasses`, classes that are no bidding adapters are left out.
    static AdUnitTables readAdUnitSettings(const platform::Value::Array& adUnitSettings, bool keepUnusableClasses);

private:
    GADRTBAdapterManager();
    void start();
    void updateRTBAdapters();
    void updateGlobalAdapters();
    void updateAdUnitAdapterConfiguration(const platform::Value::Array& adUnitSettings);
    std::set<std::string> registeredAdapterNamesForAdType(const std::string& adUnitID, const std::string& adType);
    std::optional<CredentialsList> credentialsForAdType(const std::string& className, const std::string& adUnitID,
                                                       const std::string& adType);
    std::optional<CredentialsList> untypedCredentials(const std::string& className, const std::string& adType);
    std::optional<CredentialsList> typedCredentials(const std::string& className, const std::string& adUnitID,
                                                    const std::string& adType);

    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::optional<platform::Value::Array> signalAdapterBundles_;
    TypedNames typedAdapterNames_;
    GADObserverCollection observers_;
    TypedCredentials mediationCredentials_;
    std::map<std::string, platform::Value::Dictionary> untypedCredentials_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

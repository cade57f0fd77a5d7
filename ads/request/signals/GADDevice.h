#pragma once
// Facts about the device, the operating system and the application that every request carries:
// the registry's source "d", which answers the device itself as its signal.
//
// Contract:
//  - The main-thread facts (model, system name, machine, idiom, screen scale, portrait screen
//    bounds) are read once when the object is made: at once on the main thread, else queued to
//    the main queue (a signal written before then lacks them).
//  - The background facts (Info.plist, languages, store metadata, device integrity, distributor)
//    are read once, at the first collection, on the serial lock queue; the signal reads them
//    synchronously on the same queue, so even the first request carries them. Only the
//    distributor, which the platform answers later, may first reach a later request.
//  - The localized Info.plist is read once per process, at the first signal while
//    "local_plist_enabled" is on.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ads/request/signals/GADSignalSource.h"
#include "platform/foundation/Value.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/util/Geometry.h"

class GADDevice : public GADSignalSource, public GADSignal, public std::enable_shared_from_this<GADDevice> {
public:
    static const std::shared_ptr<GADDevice>& sharedInstance();
    static std::shared_ptr<GADDevice> make();

    std::string systemVersion() const { return systemVersion_; }
    std::string deviceSubmodel() const;
    platform::UIUserInterfaceIdiom userInterfaceIdiom() const;
    double mainScreenDensity() const;
    platform::CGRect standardizedMainScreenPortraitBounds() const;

    // The default global queue and a block that reads the background facts once and answers the
    // device.
    bool getSignalUpdateQueue(std::shared_ptr<platform::DispatchQueue>& queue,
                              GADSignalCreationBlock& signalCreationBlock) override;
    void addSignalEntriesToMutableDictionary(platform::Value::Dictionary& dictionary) const override;

    // Each text maps to whether it parses, its scheme is listed under Info.plist
    // "LSApplicationQueriesSchemes" and the application can open it.
    std::map<std::string, bool> canOpenURLStrings(const std::vector<std::string>& strings) const;

    void cacheBackgroundParametersOnce();

private:
    GADDevice();
    void readMainThreadFacts();

    std::shared_ptr<platform::DispatchQueue> signalsLockQueue_;
    std::string systemVersion_;

    // Main-thread facts, written once.
    mutable std::mutex mainThreadLock_;
    std::optional<std::string> deviceModel_;
    std::optional<std::string> systemName_;
    std::optional<std::string> deviceSubmodel_;
    std::optional<platform::UIUserInterfaceIdiom> userInterfaceIdiom_;
    std::optional<double> mainScreenDensity_;
    platform::CGRect standardizedMainScreenPortraitBounds_{};

    // Background facts, on the lock queue.
    std::optional<platform::Value::Dictionary> infoPlist_;
    mutable std::optional<platform::Value::Dictionary> localizedPlist_;
    mutable bool localizedPlistRead_ = false;
    std::optional<std::vector<std::string>> languagesArray_;
    std::optional<platform::Value::Dictionary> iTunesMetadata_;
    std::optional<std::string> appDistributor_;
    bool isIOSOnMac_ = false;
    bool deviceModified_ = false;
    std::atomic<bool> backgroundSignalsCached_{false};
};

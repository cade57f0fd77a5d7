/*
 * Tracks the current and last known network state and copies it into ad request signals.
 * Reachability flags and radio notifications come in through callbacks, are turned into values,
 * and reach the state through setters that queue their writes on one serial lock queue. Readers
 * use a synchronous call on that queue, so they must not be called from a block already running
 * there. The queued blocks and callbacks hold the instance weakly and do nothing once it is gone.
 */
#include "ads/core/network/GADNetwork.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "platform/net/NetworkReachability.h"
#include "platform/system/DeviceSignals.h"

namespace {

// Unknown and NotReachable both give no text, so "net" has a value only while a network is
// reachable.
std::optional<platform::Value> netText(GADNetworkType type) {
    switch (type) {
        case GADNetworkType::ReachableNotCellular: return platform::Value("wi");
        case GADNetworkType::Cellular: return platform::Value("ed");
        default: return std::nullopt;
    }
}

std::optional<platform::Value> valueOf(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return platform::Value(*text);
}

std::optional<platform::Value> valueOf(const std::optional<std::map<std::string, std::string>>& map) {
    if (!map) return std::nullopt;
    platform::Value::Dictionary dictionary;
    for (const auto& [service, technology] : *map) dictionary[service] = platform::Value(technology);
    return platform::Value(std::move(dictionary));
}

}  // namespace

const std::shared_ptr<GADNetwork>& GADNetwork::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADNetwork>([] {
        std::shared_ptr<GADNetwork> network = make();
        // The checks start on a global queue, so the first caller does not wait for them. The
        // block holds a strong reference, and enableRadioAccessTechnologyChecking needs an
        // instance already owned by a shared_ptr for its weak_from_this.
        platform::DispatchQueue::global()->async([network] { network->enableRadioAccessTechnologyChecking(); });
        return network;
    }());
    return *instance;
}

// The constructor is private, which rules out make_shared.
std::shared_ptr<GADNetwork> GADNetwork::make() { return std::shared_ptr<GADNetwork>(new GADNetwork()); }

GADNetwork::GADNetwork()
    : lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.network", GADQueueAttribute::Serial,
                                        GADQualityOfService::Default)),
      observers_(std::make_unique<GADObserverCollection>()) {}

GADNetwork::~GADNetwork() {
    // Detaches the callback before the members go. It captures only a weak pointer, so one that
    // still runs finds no instance.
    if (reachability_) reachability_->setCallback(nullptr, nullptr);
}

bool GADNetwork::isNetworkReachable() const {
    bool reachable = false;
    lockQueue_->sync([&] { reachable = isNetworkReachable_; });
    return reachable;
}

std::optional<std::string> GADNetwork::userAgentString() const {
    // The setting is read at each call and wins over the stored agent, even one reported earlier.
    // The stored agent is none until a web view has reported one.
    std::string forced = GADSettings::sharedInstance()->stringForKey("session_user_agent");
    if (!forced.empty()) return forced;
    std::optional<std::string> userAgent;
    lockQueue_->sync([&] { userAgent = userAgentString_; });
    return userAgent;
}

void GADNetwork::setUserAgentString(const std::optional<std::string>& userAgent) {
    if (!userAgent || userAgent->empty()) return;
    std::weak_ptr<GADNetwork> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf, userAgent] {
        auto self = weakSelf.lock();
        // The first report stays: after "A" is stored, a later "B" is dropped. Checking inside the
        // queued block makes test and write one step, so two concurrent callers cannot both store.
        if (self && !self->userAgentString_) self->userAgentString_ = userAgent;
    });
}

void GADNetwork::addSignalEntriesToMutableDictionary(platform::Value::Dictionary& signals) const {
    // All six values are collected in one block on the lock queue, so they belong to the same
    // moment. They are merged into the caller's dictionary afterwards, replacing entries of the
    // same key.
    GADDictionary entries;
    lockQueue_->sync([&] {
        GADDictionarySetObject(&entries, "net", netText(networkType_));
        GADDictionarySetObject(&entries, "net_last", netText(lastKnownNetworkType_));
        GADDictionarySetObject(&entries, "ios_radio", valueOf(radioAccessTechnology_));
        GADDictionarySetObject(&entries, "ios_radio_last", valueOf(lastKnownRadioAccessTechnology_));
        GADDictionarySetObject(&entries, "service_radio", valueOf(serviceRadioAccessTechnology_));
        GADDictionarySetObject(&entries, "service_radio_last", valueOf(lastKnownServiceRadioAccessTechnology_));
    });
    for (auto& [key, value] : entries) signals[key] = std::move(value);
}

void GADNetwork::enableRadioAccessTechnologyChecking() {
    enableCheckingQueue_ = GADCreateDispatchQueue("com.zivire.vorov.n.network-enable", GADQueueAttribute::Serial,
                                                  GADQualityOfService::Default);
    // The callbacks are stored by members of this object, so a strong capture would form a cycle
    // and keep the destructor from running.
    std::weak_ptr<GADNetwork> weakSelf = weak_from_this();
    reachability_ = platform::NetworkReachability::forInternet();
    if (reachability_) {
        reachability_->setCallback(
            [weakSelf](uint32_t flags) {
                if (auto self = weakSelf.lock()) self->setNetworkTypeFromFlags(flags);
            },
            enableCheckingQueue_);
    }
    // Takes a first reading of both technologies, then registers for changes. The update methods
    // may run on the lock queue because their setters only queue a write; a synchronous one would
    // wait for itself.
    lockQueue_->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->updateRadioAccessTechnology();
        self->updateServiceRadioAccessTechnology();
        self->observers_->addObserverForName("CTRadioAccessTechnologyDidChangeNotification",
                                             GADObserverCollection::allObjects(), nullptr,
                                             [weakSelf](const GADNotification&) {
                                                 if (auto s = weakSelf.lock()) s->updateRadioAccessTechnology();
                                             });
        self->observers_->addObserverForName("CTServiceRadioAccessTechnologyDidChangeNotification",
                                             GADObserverCollection::allObjects(), nullptr,
                                             [weakSelf](const GADNotification&) {
                                                 if (auto s = weakSelf.lock()) s->updateServiceRadioAccessTechnology();
                                             });
    });
}

void GADNetwork::updateRadioAccessTechnology() {
    // With the setting off nothing is written, so a value stored earlier stays in the signals. The
    // setting is read again at each change notification.
    if (GADSettings::sharedInstance()->boolForKey("enable_radio_signals")) {
        setRadioAccessTechnology(platform::DeviceSignals::radioAccessTechnology());
    }
}

void GADNetwork::updateServiceRadioAccessTechnology() {
    if (GADSettings::sharedInstance()->boolForKey("enable_service_signals")) {
        std::map<std::string, std::string> technologies = platform::DeviceSignals::serviceRadioAccessTechnologies();
        // An empty map becomes none, so the setter clears the current value but keeps the last
        // known one.
        setServiceRadioAccessTechnology(technologies.empty() ? std::nullopt
                                                             : std::optional<std::map<std::string, std::string>>(technologies));
    }
}

GADNetworkType GADNetwork::networkTypeFromFlags(uint32_t flags) {
    // Reachability is tested before the interface: flags with IsWWAN but without Reachable give
    // NotReachable, not Cellular.
    if (!(flags & platform::kNetworkReachabilityFlagsReachable)) return GADNetworkType::NotReachable;
    if (flags & platform::kNetworkReachabilityFlagsIsWWAN) return GADNetworkType::Cellular;
    return GADNetworkType::ReachableNotCellular;
}

void GADNetwork::setNetworkTypeFromFlags(uint32_t flags) { setNetworkType(networkTypeFromFlags(flags)); }

void GADNetwork::setNetworkType(GADNetworkType type) {
    std::weak_ptr<GADNetwork> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf, type] {
        auto self = weakSelf.lock();
        // Compared on the lock queue, after earlier queued changes have been applied, so a
        // repeated type is dropped against the state it would really replace.
        if (!self || type == self->networkType_) return;
        bool wasReachable = self->isNetworkReachable_;
        // Relies on the order of the enum values: 2 and 3 are reachable, 0 and 1 are not. After
        // Cellular then NotReachable, the last known type is still Cellular, so "net" has no value
        // while "net_last" says "ed".
        bool reachable = type >= GADNetworkType::ReachableNotCellular;
        if (reachable) self->lastKnownNetworkType_ = type;
        self->networkType_ = type;
        self->isNetworkReachable_ = reachable;
        // Only a flip is announced. Unknown to Cellular posts true, Cellular to
        // ReachableNotCellular posts nothing, and Unknown to NotReachable posts nothing either, as
        // the flag starts out false.
        if (reachable == wasReachable) return;
        // Posted off the lock queue, so that observers may call back in.
        platform::DispatchQueue::global()->async([reachable] {
            GADPostNotification("com.zivire.network.reachability.changed", GADApplication::sharedInstance(),
                                platform::Value::Dictionary{{"networkReachable", platform::Value(reachable)}});
        });
    });
}

void GADNetwork::setRadioAccessTechnology(const std::optional<std::string>& technology) {
    std::weak_ptr<GADNetwork> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf, technology] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->radioAccessTechnology_ = technology;
        // None clears the current technology but not the last known one, which then tells what was
        // in use before the loss.
        if (technology) self->lastKnownRadioAccessTechnology_ = technology;
    });
}

void GADNetwork::setServiceRadioAccessTechnology(
    const std::optional<std::map<std::string, std::string>>& technologies) {
    std::weak_ptr<GADNetwork> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf, technologies] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->serviceRadioAccessTechnology_ = technologies;
        // Same rule as for the single technology: the last known map is replaced only by another
        // map, never by none.
        if (technologies) self->lastKnownServiceRadioAccessTechnology_ = technologies;
    });
}

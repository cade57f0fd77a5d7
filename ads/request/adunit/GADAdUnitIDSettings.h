#pragma once
// The remote configuration's settings per ad unit and ad format, and the inheritance patterns
// that let an ad unit without settings of its own use an ancestor's. Rebuilt from the
// configuration cache at creation, after every configuration update and when the cache expires
// (an expired cache empties both maps). Bad entries are reported as error events and skipped.
//
// Contract: callable from any thread; rebuilds publish whole maps on the serial queue
// "com.zivire.vorov.n.ad-unit-settings" and lookups read them synchronously there (never look up
// from that queue).

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/request/adunit/GADAdUnitInheritancePattern.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Value.h"

class GADAdUnitIDSettings {
public:
    static GADAdUnitIDSettings& sharedInstance();

    void updateValues();
    // The effective ad unit of the format's first pattern, in configuration order, that includes
    // the identifier; none when no pattern does.
    std::optional<std::string> nearestAncestorOfAdUnitID(const std::string& adUnitID, const std::string& adType);
    // The ad unit's own settings for the format, else its nearest ancestor's (none when that
    // ancestor has none for the format, even when a later pattern's ancestor has).
    std::optional<platform::Value::Dictionary> settingsForAdUnitID(const std::string& adUnitID, const std::string& adType);

private:
    using Patterns = std::map<std::string, std::vector<GADAdUnitInheritancePattern>>;
    using Settings = std::map<std::string, std::map<std::string, platform::Value::Dictionary>>;

    GADAdUnitIDSettings();
    void updateAdUnitPatterns();
    void updateAdUnitSettings();

    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    GADObserverCollection observers_;
    Patterns adUnitPatterns_;     // lock queue
    Settings adUnitIDSettings_;   // lock queue
};

#pragma once
// A server-defined rule naming which ad unit identifiers inherit the settings of an effective ad
// unit: an identifier is a descendant when an inclusion expression matches somewhere in it and
// no exclusion expression does. Immutable; usable from any thread.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/util/RegularExpression.h"

class GADAdUnitInheritancePattern {
public:
    // None when "effective_ad_unit_id" is no string, "including" no array, or any expression of
    // either list (texts only) does not compile. A missing "excluding" excludes nothing.
    static std::optional<GADAdUnitInheritancePattern> fromDictionary(const platform::Value& dictionary);

    bool isAncestorOfAdUnitID(const std::string& adUnitID) const;
    const std::string& adUnitID() const { return adUnitID_; }

private:
    GADAdUnitInheritancePattern() = default;

    std::vector<platform::RegularExpression> inclusionPatterns_;
    std::vector<platform::RegularExpression> exclusionPatterns_;
    std::string adUnitID_;
};

/*
 * Parses one inheritance rule from configuration and tests ad unit identifiers against it. Parsing
 * is all or nothing: both expression lists are compiled up front, so matching later has no failure
 * case to handle.
 */
#include "ads/request/adunit/GADAdUnitInheritancePattern.h"

namespace {

// False when the list is not an array or one of its entries is no compilable text.
bool compileAll(const platform::Value& list, std::vector<platform::RegularExpression>& into) {
    const platform::Value::Array* entries = list.asArray();
    if (!entries) return false;
    for (const platform::Value& entry : *entries) {
        if (!entry.isString()) return false;
        auto expression = platform::RegularExpression::make(*entry.asString());
        if (!expression.ok()) return false;
        // Expressions compiled before a bad entry stay in the output list, so a caller must
        // discard it when the result is false.
        into.push_back(std::move(expression).value());
    }
    return true;
}

bool anyMatches(const std::vector<platform::RegularExpression>& expressions, const std::string& text) {
    for (const auto& expression : expressions) {
        if (expression.numberOfMatches(text) != 0) return true;
    }
    return false;
}

}  // namespace

std::optional<GADAdUnitInheritancePattern> GADAdUnitInheritancePattern::fromDictionary(const platform::Value& dictionary) {
    const platform::Value* effective = dictionary.find("effective_ad_unit_id");
    const platform::Value* including = dictionary.find("including");
    if (!effective || !effective->isString() || !including) return std::nullopt;
    GADAdUnitInheritancePattern pattern;
    pattern.adUnitID_ = *effective->asString();
    if (!compileAll(*including, pattern.inclusionPatterns_)) return std::nullopt;
    // A malformed exclusion list rejects the whole rule; ignoring it would let the rule cover
    // identifiers it was meant to leave out.
    if (const platform::Value* excluding = dictionary.find("excluding")) {
        if (!compileAll(*excluding, pattern.exclusionPatterns_)) return std::nullopt;
    }
    return pattern;
}

bool GADAdUnitInheritancePattern::isAncestorOfAdUnitID(const std::string& adUnitID) const {
    // Exclusion beats inclusion. An empty "including" array parses, but such a rule matches no
    // identifier.
    return anyMatches(inclusionPatterns_, adUnitID) && !anyMatches(exclusionPatterns_, adUnitID);
}

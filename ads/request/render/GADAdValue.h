#pragma once
// The money one impression earned, as the application's paid-event handler receives it: an
// exact decimal amount in currency units, the currency code as given and how precise the
// amount is. Immutable.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ads/request/render/GADDecimalNumber.h"
#include "platform/foundation/Value.h"

enum GADAdValuePrecision : int64_t {
    GADAdValuePrecisionUnknown = 0,
    GADAdValuePrecisionEstimated = 1,
    GADAdValuePrecisionPublisherProvided = 2,
    GADAdValuePrecisionPrecise = 3,
};

class GADAdValue {
public:
    GADAdValue(GADDecimalNumber value, std::string currencyCode, int64_t precision);
    // {"precision": text, "currency": text, "value": number of micro-units}; nullptr (and the
    // error event "Unrecognized ad value dictionary: %@") when the currency is not text or the
    // value not a number.
    static std::shared_ptr<GADAdValue> fromDictionary(const platform::Value::Dictionary& dictionary);

    // Public getters: each reports its public call first.
    int64_t precision() const;
    GADDecimalNumber value() const;
    std::string currencyCode() const;

    std::shared_ptr<GADAdValue> copy() const { return std::make_shared<GADAdValue>(*this); }
    bool operator==(const GADAdValue& other) const;
    size_t hash() const;
    std::string description() const;

private:
    int64_t precision_;
    GADDecimalNumber value_;
    std::string currencyCode_;
};

// The dictionary of a paid event, whose "value" counts thousandths of micro-units: nullptr for
// none; otherwise "value" is divided by 1000 (0 when absent or not a number) and a missing or
// non-text "precision" reads as "INVALID" before fromDictionary.
std::shared_ptr<GADAdValue> GADAdValueFromDictionary(const std::optional<platform::Value::Dictionary>& dictionary);

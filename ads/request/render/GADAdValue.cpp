/*
 * Builds money amounts out of loosely typed dictionaries. GADAdValueFromDictionary takes a paid
 * event, scales its value to micro-units, fills gaps and passes the copy to fromDictionary, which
 * checks the types, maps the precision text and scales to whole currency units. The finished
 * object has no setters, so its getters need no lock.
 */
#include "ads/request/render/GADAdValue.h"

#include <cstdlib>
#include <functional>

#include "ads/core/logging/GADEventLog.h"
#include "platform/util/Locale.h"

namespace {

// Whole numbers skip the conversion to double, which holds all integers exactly only up to 2^53.
GADDecimalNumber exactDecimal(const platform::Value& number) {
    if (number.type() == platform::Value::Type::UInt) return GADDecimalNumber(number.unsignedIntegerValue(), 0, false);
    if (number.type() == platform::Value::Type::Int) {
        const int64_t value = number.integerValue();
        // Negating in unsigned arithmetic avoids signed overflow for the smallest int64_t, whose
        // magnitude 9223372036854775808 does not fit the signed type. A value of -5 gives 5, with
        // the sign passed separately.
        const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        return GADDecimalNumber(magnitude, 0, value < 0);
    }
    return GADDecimalNumber::fromDouble(number.doubleValue());
}

}  // namespace

GADAdValue::GADAdValue(GADDecimalNumber value, std::string currencyCode, int64_t precision)
    : precision_(precision), value_(value), currencyCode_(std::move(currencyCode)) {}

std::shared_ptr<GADAdValue> GADAdValue::fromDictionary(const platform::Value::Dictionary& dictionary) {
    auto currency = dictionary.find("currency");
    auto value = dictionary.find("value");
    // A bool is refused separately so that true cannot pass as an amount of 1.
    if (currency == dictionary.end() || !currency->second.isString() || value == dictionary.end() ||
        !value->second.isNumber() || value->second.isBool()) {
        GADLogErrorEventWithFormat(nullptr, "Unrecognized ad value dictionary: %@", dictionary);
        return nullptr;
    }
    // Stays unknown for "INVALID", and also for a missing or unfamiliar text, which raises an
    // error event but does not stop the value from being made.
    int64_t precision = GADAdValuePrecisionUnknown;
    auto text = dictionary.find("precision");
    const std::string* name = text == dictionary.end() ? nullptr : text->second.asString();
    if (name && *name == "ESTIMATED") {
        precision = GADAdValuePrecisionEstimated;
    } else if (name && *name == "PUBLISHER_PROVIDED") {
        precision = GADAdValuePrecisionPublisherProvided;
    } else if (name && *name == "PRECISE") {
        precision = GADAdValuePrecisionPrecise;
    } else if (!name || *name != "INVALID") {
        GADLogErrorEventWithFormat(nullptr, "Unrecognized ad value precision.\nPrecision: %@\nConfiguration: %@",
                                   text == dictionary.end() ? platform::Value() : text->second, dictionary);
    }
    // 1500000 micro-units become 1.5; scaling by a power of ten in decimal avoids the rounding of
    // a binary division.
    return std::make_shared<GADAdValue>(exactDecimal(value->second).multiplyingByPowerOf10(-6),
                                        *currency->second.asString(), precision);
}

int64_t GADAdValue::precision() const {
    GADLogPublicAPICall("-[GADAdValue precision]", nullptr);
    return precision_;
}

GADDecimalNumber GADAdValue::value() const {
    GADLogPublicAPICall("-[GADAdValue value]", nullptr);
    return value_;
}

std::string GADAdValue::currencyCode() const {
    GADLogPublicAPICall("-[GADAdValue currencyCode]", nullptr);
    return currencyCode_;
}

bool GADAdValue::operator==(const GADAdValue& other) const {
    return value_ == other.value_ && currencyCode_ == other.currencyCode_ && precision_ == other.precision_;
}

size_t GADAdValue::hash() const {
    // Precision is left out, so values that differ only in it share a hash though they compare
    // unequal, which hashing permits.
    return std::hash<std::string>()(currencyCode_) + std::hash<std::string>()(value_.stringValue());
}

std::string GADAdValue::description() const {
    // The amount is written as the person reads numbers: with the current locale's separator.
    std::string amount = value_.stringValue();
    // A whole amount has no point and stays as it is; where the separator is a comma, "1.5"
    // becomes "1,5".
    if (const size_t point = amount.find('.'); point != std::string::npos) {
        amount.replace(point, 1, platform::Locale::decimalSeparator());
    }
    return GADStringWithFormat("<%@: %p; %@ %@>", "GADAdValue", static_cast<const void*>(this), amount, currencyCode_);
}

std::shared_ptr<GADAdValue> GADAdValueFromDictionary(const std::optional<platform::Value::Dictionary>& dictionary) {
    if (!dictionary) return nullptr;
    platform::Value::Dictionary copy = *dictionary;
    auto value = copy.find("value");
    const bool number = value != copy.end() && value->second.isNumber() && !value->second.isBool();
    // A value of 2500000 becomes 2500 micro-units, which fromDictionary turns into 0.0025. With 0
    // filled in, a missing value no longer causes a rejection, though a missing currency still
    // does.
    copy["value"] = platform::Value(number ? value->second.doubleValue() / 1000 : 0.0);
    auto precision = copy.find("precision");
    // Filling in "INVALID" spares a missing precision the error event that fromDictionary would
    // raise.
    if (precision == copy.end() || !precision->second.isString()) copy["precision"] = platform::Value("INVALID");
    return GADAdValue::fromDictionary(copy);
}

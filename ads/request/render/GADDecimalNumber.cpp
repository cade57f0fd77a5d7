/*
 * Keeps a decimal as an integer mantissa, a power of ten and a sign, so that moving the decimal
 * point changes the exponent and rounds nothing. Values built from parts pass through normalize(),
 * on which the member-by-member operator== depends. Doubles enter and leave through decimal text,
 * not through arithmetic with powers of ten.
 */
#include "ads/request/render/GADDecimalNumber.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

GADDecimalNumber::GADDecimalNumber(uint64_t mantissa, int exponent, bool negative)
    : mantissa_(mantissa), exponent_(exponent), negative_(negative) {
    normalize();
}

// Infinities and NaN become zero. 0.0025 prints as "2.5e-03": the digits give 25 with one fraction
// digit, and the exponent is -3 - 1 = -4.
GADDecimalNumber GADDecimalNumber::fromDouble(double value) {
    if (!std::isfinite(value)) return {};
    char buffer[64];
    // Without a precision the shortest round-trip digits are written, at most 17, so the mantissa
    // fits in 64 bits.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (ec != std::errc()) return {};
    // "-d.ddde±x": digits before the 'e' form the mantissa, the point moves the exponent.
    std::string_view text(buffer, static_cast<size_t>(end - buffer));
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    const size_t e = text.find('e');
    uint64_t mantissa = 0;
    int fractionDigits = 0;
    bool afterPoint = false;
    for (char c : text.substr(0, e)) {
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
        if (afterPoint) ++fractionDigits;
    }
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    return GADDecimalNumber(mantissa, exponent - fractionDigits, negative);
}

GADDecimalNumber GADDecimalNumber::multiplyingByPowerOf10(int power) const {
    return GADDecimalNumber(mantissa_, exponent_ + power, negative_);
}

double GADDecimalNumber::doubleValue() const {
    double value = 0;
    const std::string text = (negative_ ? "-" : "") + std::to_string(mantissa_) + "e" + std::to_string(exponent_);
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string GADDecimalNumber::stringValue() const {
    std::string digits = std::to_string(mantissa_);
    if (exponent_ >= 0) {
        if (mantissa_ != 0) digits.append(static_cast<size_t>(exponent_), '0');
    } else {
        // Widened before the negation, because the lowest int has no positive counterpart.
        const size_t fraction = static_cast<size_t>(-static_cast<int64_t>(exponent_));
        // Keeps a digit before the point: 25 with exponent -4 gets 4 - 2 + 1 = 3 zeros, "00025",
        // and then reads "0.0025".
        if (digits.size() <= fraction) digits.insert(0, fraction - digits.size() + 1, '0');
        digits.insert(digits.size() - fraction, ".");
    }
    return (negative_ ? "-" : "") + digits;
}

bool GADDecimalNumber::operator==(const GADDecimalNumber& other) const {
    return mantissa_ == other.mantissa_ && exponent_ == other.exponent_ && negative_ == other.negative_;
}

void GADDecimalNumber::normalize() {
    // Zero must leave here, since 0 % 10 is 0 and the loop below would not end.
    if (mantissa_ == 0) {
        exponent_ = 0;
        negative_ = false;
        return;
    }
    while (mantissa_ % 10 == 0) {
        mantissa_ /= 10;
        ++exponent_;
    }
}

#pragma once
// An exact decimal number, mantissa x 10^exponent, for amounts of money. A double enters with
// its shortest decimal form that reads back as the same double (0.1 is exactly 0.1), as a
// decimal number made from a boxed double does. Equality compares values, not spellings.

#include <cstdint>
#include <string>

class GADDecimalNumber {
public:
    GADDecimalNumber() = default;
    GADDecimalNumber(uint64_t mantissa, int exponent, bool negative);
    static GADDecimalNumber fromDouble(double value);

    GADDecimalNumber multiplyingByPowerOf10(int power) const;
    double doubleValue() const;
    // Plain decimal text without exponent ("0.0025", "-12", "1500").
    std::string stringValue() const;

    bool operator==(const GADDecimalNumber& other) const;

private:
    // Trailing zeros moved into the exponent, and zero made positive, so equal values are equal members.
    void normalize();

    uint64_t mantissa_ = 0;
    int exponent_ = 0;
    bool negative_ = false;
};

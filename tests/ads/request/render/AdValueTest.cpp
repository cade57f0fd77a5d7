/*
 * Checks how ad values are built from dictionaries, compared, described and reported, and how
 * doubles become decimal numbers. Two builders are set against each other.
 * GADAdValueFromDictionary scales the amount down by 10^9 and takes a missing or non-number amount
 * as zero, while GADAdValue::fromDictionary scales by 10^6 and refuses such a dictionary with a
 * log entry. Where logging matters, an ErrorReports object made just before the call collects what
 * that call reports.
 */
#include <gtest/gtest.h>

#include <regex>

#include "ErrorReports.h"
#include "tests/ads/PublicAPICalls.h"
#include "ads/request/render/GADAdValue.h"
#include "platform/util/Locale.h"

namespace {

using platform::Value;
using Dictionary = Value::Dictionary;

Dictionary dictionary(const char* text) { return *Value::fromJSON(text).value().asDictionary(); }

// Only the start of the message is compared, as the precision and the configuration follow it.
const char* const kPrecisionLogPrefix = "Unrecognized ad value precision.";

// The amount is divided by 10^9: 2500000 gives 0.0025 and 7500000000 gives 7.5. The precision
// words map to 1, 2 and 3. "INVALID", a missing precision and a number all give 0 silently, while
// an unknown text such as the lowercase "precise" gives 0 and is logged.
TEST(AdValue, FromPaidEventDictionary) {
    struct Case {
        const char* dictionary;
        const char* value;
        const char* currency;
        int64_t precision;
        bool logsPrecision;
    } cases[] = {
        {R"({"value": 2500000, "currency": "USD", "precision": "PRECISE"})", "0.0025", "USD", 3, false},
        {R"({"value": 1000, "currency": "EUR", "precision": "ESTIMATED"})", "0.000001", "EUR", 1, false},
        {R"({"value": 7500000000, "currency": "JPY", "precision": "PUBLISHER_PROVIDED"})", "7.5", "JPY", 2, false},
        {R"({"value": 100, "currency": "USD", "precision": "INVALID"})", "0.0000001", "USD", 0, false},
        {R"({"value": 2500000, "currency": "USD"})", "0.0025", "USD", 0, false},
        {R"({"value": 2500000, "currency": "USD", "precision": 3})", "0.0025", "USD", 0, false},
        {R"({"value": 2500000, "currency": "USD", "precision": "precise"})", "0.0025", "USD", 0, true},
        {R"({"currency": "USD", "precision": "PRECISE"})", "0", "USD", 3, false},
        {R"({"value": "2500000", "currency": "USD", "precision": "PRECISE"})", "0", "USD", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dictionary);
        adstest::ErrorReports reports;
        std::shared_ptr<GADAdValue> value = GADAdValueFromDictionary(dictionary(c.dictionary));
        ASSERT_TRUE(value);
        EXPECT_EQ(value->value().stringValue(), c.value);
        EXPECT_EQ(value->currencyCode(), c.currency);
        EXPECT_EQ(value->precision(), c.precision);
        EXPECT_EQ(reports.containsPrefix(kPrecisionLogPrefix), c.logsPrecision);
    }
    // No dictionary at all gives no value, unlike a dictionary without an amount, which gives
    // zero.
    EXPECT_FALSE(GADAdValueFromDictionary(std::nullopt));
}

// The three dictionaries have a number as currency, a text as amount and no amount. Each gives
// null and a log entry, where GADAdValueFromDictionary would turn the last two into zero.
TEST(AdValue, InitWithDictionaryRejectsANonTextCurrencyOrANonNumberValue) {
    for (const char* text : {R"({"value": 5, "currency": 840, "precision": "PRECISE"})",
                             R"({"value": "5", "currency": "USD", "precision": "PRECISE"})",
                             R"({"currency": "USD"})"}) {
        adstest::ErrorReports reports;
        EXPECT_FALSE(GADAdValue::fromDictionary(dictionary(text))) << text;
        EXPECT_TRUE(reports.containsPrefix("Unrecognized ad value dictionary: ")) << text;
    }
}

TEST(AdValue, InitWithDictionaryWithoutPrecisionLogsIt) {
    adstest::ErrorReports reports;
    std::shared_ptr<GADAdValue> value = GADAdValue::fromDictionary(dictionary(R"({"value": 5, "currency": "USD"})"));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->precision(), 0);
    // The divisor is 10^6 here, so 5 becomes 0.000005.
    EXPECT_EQ(value->value().stringValue(), "0.000005");
    // A missing precision is logged by this builder, as "(null)", but does not stop the value from
    // being made. GADAdValueFromDictionary stays silent in the same case.
    EXPECT_TRUE(reports.containsPrefix("Unrecognized ad value precision.\nPrecision: (null)\nConfiguration: "));
}

TEST(AdValue, EqualityNeedsValueCurrencyAndPrecision) {
    const GADAdValue value(GADDecimalNumber(25, -4, false), "USD", 3);
    // 25 x 10^-4 and 2500 x 10^-6 are both 0.0025, so amounts are equal by number and not by their
    // digits and exponent.
    EXPECT_TRUE(value == GADAdValue(GADDecimalNumber(2500, -6, false), "USD", 3));
    EXPECT_FALSE(value == GADAdValue(GADDecimalNumber(25, -4, false), "USD", 1));
    // The precision counts for equality but not for the hash. Unequal values may share a hash;
    // equal values must never differ in it.
    EXPECT_EQ(value.hash(), GADAdValue(GADDecimalNumber(25, -4, false), "USD", 1).hash());
    EXPECT_FALSE(value == GADAdValue(GADDecimalNumber(25, -4, false), "EUR", 3));
    EXPECT_FALSE(value == GADAdValue(GADDecimalNumber(26, -4, false), "USD", 3));
    EXPECT_TRUE(*value.copy() == value);
}

TEST(AdValue, DescriptionShowsClassAddressAndTheAmountInTheCurrentLocaleWithItsCurrency) {
    struct Case {
        const char* locale;
        const char* pattern;
    } cases[] = {{"en_US", "<GADAdValue: 0x[0-9a-f]+; 0\\.0025 USD>"},
                 {"de_DE", "<GADAdValue: 0x[0-9a-f]+; 0,0025 USD>"},
                 {"fr_FR", "<GADAdValue: 0x[0-9a-f]+; 0,0025 USD>"}};
    const GADAdValue value(GADDecimalNumber(25, -4, false), "USD", 3);
    for (const Case& c : cases) {
        platform::Locale::setCurrentForTesting(c.locale);
        // The locale changes the decimal separator only, and the currency code stays behind the
        // amount. EXPECT lets the loop go on after a mismatch, so the reset of the locale below is
        // still reached.
        EXPECT_TRUE(std::regex_match(value.description(), std::regex(c.pattern))) << c.locale << ": " << value.description();
    }
    platform::Locale::resetForTesting();
}

// 0.1 has no exact binary form, yet must enter as "0.1" and not with the long tail of its stored
// value. Small numbers are written out, so 1e-7 reads "0.0000001" without an exponent.
TEST(DecimalNumber, DoublesEnterWithTheirShortestDecimalForm) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{0.1, "0.1"}, {2500.0, "2500"}, {-1.25, "-1.25"}, {0.0, "0"}, {1e-7, "0.0000001"}, {123456789.5, "123456789.5"}};
    for (const auto& c : cases) EXPECT_EQ(GADDecimalNumber::fromDouble(c.value).stringValue(), c.text) << c.value;
    // The shift by 10^-6 happens in decimal, so 2500 becomes exactly 0.0025 and converts to the
    // same double as the literal.
    EXPECT_EQ(GADDecimalNumber::fromDouble(2500).multiplyingByPowerOf10(-6).doubleValue(), 0.0025);
}

}  // namespace

TEST(AdValue, EveryPublicReadIsReportedAsAPublicCall) {
    adstest::PublicAPICalls calls;
    // The reads below must not start before the logger is enabled, or their reports could be
    // missing.
    ASSERT_TRUE(adstest::waitUntil([&] { return calls.loggerEnabled(); }));
    auto value = GADAdValueFromDictionary(dictionary(R"({"value": 2500000, "currency": "USD", "precision": "PRECISE"})"));
    ASSERT_TRUE(value);
    // The results are dropped on purpose: the three calls themselves are what must be reported.
    value->precision();
    value->value();
    value->currencyCode();
    for (const char* text : {"-[GADAdValue precision]", "-[GADAdValue value]", "-[GADAdValue currencyCode]"}) {
        // Waits for each text, since a report may arrive after the read has returned.
        EXPECT_TRUE(calls.waitFor(text)) << text;
    }
}

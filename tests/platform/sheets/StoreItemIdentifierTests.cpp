// Item identifiers as ad answers carry them: only a positive whole number, as a number or as
// decimal digits, names a product.

#include <gtest/gtest.h>

#include "platform/sheets/StoreProductPage.h"

namespace platform {
namespace {

TEST(StoreItemIdentifierTest, AcceptsOnlyPositiveWholeNumbers) {
    struct Case {
        const char* name;
        Value value;
        std::optional<uint64_t> item;
    } cases[] = {
        {"number", Value(1234567), 1234567},
        {"digits", Value("1234567"), 1234567},
        {"largest digits", Value("9999999999999999999"), 9999999999999999999ull},
        {"too many digits", Value("99999999999999999999"), std::nullopt},
        {"zero", Value(0), std::nullopt},
        {"negative", Value(-5), std::nullopt},
        {"fraction", Value(1.5), std::nullopt},
        {"sign", Value("+12"), std::nullopt},
        {"spaces", Value(" 12"), std::nullopt},
        {"letters", Value("12ab"), std::nullopt},
        {"empty", Value(""), std::nullopt},
        {"boolean", Value(true), std::nullopt},
        {"null", Value(), std::nullopt},
        {"array", Value::array({Value(12)}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(storeItemIdentifier(c.value), c.item) << c.name;
}

}  // namespace
}  // namespace platform

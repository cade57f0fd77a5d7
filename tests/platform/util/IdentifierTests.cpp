#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/util/Random.h"
#include "platform/util/UUID.h"

namespace platform {
namespace {

bool isUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

TEST(UUIDTest, RandomVersion4InUpperCase) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string text = UUID().UUIDString();
        ASSERT_EQ(text.size(), 36u);
        for (size_t k = 0; k < text.size(); ++k) {
            if (k == 8 || k == 13 || k == 18 || k == 23) {
                EXPECT_EQ(text[k], '-');
            } else {
                EXPECT_TRUE(isUpperHex(text[k])) << text;
            }
        }
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(UUIDTest, Parsing) {
    const auto parsed = UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->UUIDString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(parsed->bytes()[0], 0xE6);
    EXPECT_EQ(parsed->bytes()[15], 0x5F);
    const UUID fresh;
    EXPECT_EQ(UUID::fromString(fresh.UUIDString()), fresh);

    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                            "E621E1F8-C36C-495A-93FC_0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5}"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(UUID::fromString(bad), std::nullopt);
    }
}

TEST(RandomTest, UniformStaysBelowTheBound) {
    EXPECT_EQ(randomUniform(0), 0u);
    EXPECT_EQ(randomUniform(1), 0u);
    for (const uint32_t bound : {2u, 3u, 1000u, 0x80000001u, 0xFFFFFFFFu}) {
        for (int i = 0; i < 200; ++i) {
            ASSERT_LT(randomUniform(bound), bound);
        }
    }
    // Every value of a small range turns up.
    std::set<uint32_t> values;
    for (int i = 0; i < 2000 && values.size() < 4; ++i) {
        values.insert(randomUniform(4));
    }
    EXPECT_EQ(values, (std::set<uint32_t>{0, 1, 2, 3}));
}

TEST(RandomTest, SeededSourceGivesTheReferenceSequence) {
    // The high halves of SplitMix64's first outputs for seed 0.
    SeededRandomSource source(0);
    EXPECT_EQ(source.next(), 0xE220A839u);
    EXPECT_EQ(source.next(), 0x6E789E6Au);
    EXPECT_EQ(source.next(), 0x06C45D18u);
}

TEST(RandomTest, InstalledSeedRepeatsItsDraws) {
    auto draw = [] {
        std::vector<uint32_t> out;
        for (int i = 0; i < 8; ++i) out.push_back(randomUniform(1000));
        return out;
    };
    std::vector<uint32_t> first, second, other;
    {
        ScopedRandomSeed seed(42);
        first = draw();
    }
    {
        ScopedRandomSeed seed(42);
        second = draw();
    }
    {
        ScopedRandomSeed seed(43);
        other = draw();
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    {
        ScopedRandomSeed seed(0);
        EXPECT_EQ(randomUInt32(), 0xE220A839u);
    }
    // The kernel source is back: two long runs of draws do not repeat.
    std::vector<uint32_t> a, b;
    for (int i = 0; i < 4; ++i) a.push_back(randomUInt32());
    for (int i = 0; i < 4; ++i) b.push_back(randomUInt32());
    EXPECT_NE(a, b);
}

TEST(RandomTest, SecureBytesDiffer) {
    const auto a = secureRandomBytes(32);
    const auto b = secureRandomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(secureRandomBytes(0).empty());
    std::vector<uint8_t> big(100000);
    ASSERT_TRUE(fillSecureRandomBytes(big));
    EXPECT_NE(std::count(big.begin(), big.end(), 0), static_cast<long>(big.size()));
}

}  // namespace
}  // namespace platform

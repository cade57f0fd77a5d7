#include "platform/util/Locale.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

class LocaleTest : public ::testing::Test {
protected:
    void TearDown() override { Locale::resetForTesting(); }
};

TEST_F(LocaleTest, IdentifiersFromEnvironmentForms) {
    struct Case {
        const char* text;
        const char* identifier;
    };
    const Case cases[] = {
        {"en_US.UTF-8", "en_US"}, {"de_DE@euro", "de_DE"}, {"pt-BR", "pt_BR"}, {"fr", "fr"},
        {"C", "en_US"},           {"POSIX", "en_US"},      {"C.UTF-8", "en_US"}, {"", "en_US"},
        {"x;y", "en_US"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Locale::identifierFromPosixOrTag(c.text), c.identifier);
    }
    EXPECT_EQ(Locale::languageTagFromIdentifier("en_US"), "en-US");
    EXPECT_EQ(Locale::languageTagFromIdentifier("zh_Hant_TW"), "zh-Hant-TW");
}

TEST_F(LocaleTest, SettableForTests) {
    Locale::setCurrentForTesting("fr_CA");
    EXPECT_EQ(Locale::currentIdentifier(), "fr_CA");
    EXPECT_EQ(Locale::languageCode(), "fr");
    EXPECT_EQ(Locale::regionCode(), "CA");
    EXPECT_EQ(Locale::preferredLanguages(), std::vector<std::string>{"fr-CA"});

    Locale::setCurrentForTesting("de", {"de-AT", "en-GB"});
    EXPECT_EQ(Locale::languageCode(), "de");
    EXPECT_EQ(Locale::regionCode(), std::nullopt);
    EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"de-AT", "en-GB"}));

    Locale::resetForTesting();
    EXPECT_FALSE(Locale::currentIdentifier().empty());
    EXPECT_FALSE(Locale::preferredLanguages().empty());
}

}  // namespace
}  // namespace platform

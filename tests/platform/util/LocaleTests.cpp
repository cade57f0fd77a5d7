#include "platform/util/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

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
        // Scripts, numeric regions and variants are kept.
        {"zh_Hant_TW.UTF-8", "zh_Hant_TW"}, {"es_419", "es_419"}, {"en_US_POSIX", "en_US_POSIX"},
        {"sr_RS@latin", "sr_RS"}, {"ast_ES", "ast_ES"},
        // Text that names no locale is not handed on as one.
        {"e", "en_US"}, {"123", "en_US"}, {"_US", "en_US"}, {"en_", "en_US"}, {"en__US", "en_US"},
        {"en_U8", "en_US"}, {"abcd", "en_US"}, {"en_US_x", "en_US"}, {"toolonglanguage", "en_US"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Locale::identifierFromPosixOrTag(c.text), c.identifier);
    }
    EXPECT_EQ(Locale::languageTagFromIdentifier("en_US"), "en-US");
    EXPECT_EQ(Locale::languageTagFromIdentifier("zh_Hant_TW"), "zh-Hant-TW");
}

// The environment's variables for one test, restored after it.
class EnvironmentLocaleTest : public LocaleTest {
protected:
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
        LocaleTest::TearDown();
    }
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(EnvironmentLocaleTest, ReadsTheFirstVariableSetAndSkipsLanguagesThatNameNoLocale) {
    setenv("LANG", "fr_CA.UTF-8", 1);
    EXPECT_EQ(Locale::currentIdentifier(), "fr_CA");
    setenv("LC_MESSAGES", "e", 1);
    EXPECT_EQ(Locale::currentIdentifier(), "en_US");
    EXPECT_EQ(Locale::languageCode(), "en");
    EXPECT_EQ(Locale::regionCode(), "US");
    setenv("LC_ALL", "de_AT@euro", 1);
    EXPECT_EQ(Locale::currentIdentifier(), "de_AT");

    setenv("LANGUAGE", "x;y:e:de_AT:C::fr:en_U8", 1);
    EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"de-AT", "fr"}));
    setenv("LANGUAGE", "e:C", 1);
    EXPECT_EQ(Locale::preferredLanguages(), std::vector<std::string>{"de-AT"});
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

/*
 * Checks how a bundle directory is read: its info dictionary, its resource files, its string
 * tables and the choice of the main bundle. Before each test the fixture writes a small bundle
 * below a temporary root, and the tests open it and compare the answers with those files. The
 * preferred languages and the main bundle path are static settings shared by all bundles, so tests
 * that change them affect later lookups; the fixture resets the languages before and after each
 * test.
 */
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/FileLocations.h"
#include "platform/foundation/Log.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Creates the missing parent folders, so callers can name any depth. The stream closes on return,
// which makes the whole text readable by the next statement.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A bundle with an Info.plist, resources and string tables in English, French and Portuguese.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The space in the name is needed by the URL test, which expects it as %20.
        bundle_ = fs::path(root_.path()) / "My App.bundle";
        writeFile(bundle_ / "Info.plist",
                  R"({"CFBundleIdentifier":"com.example.radio","CFBundleDisplayName":"Radio",)"
                  R"("GADDelayInitialization":true,"CFBundleDevelopmentRegion":"en"})");
        writeFile(bundle_ / "config.json", "{}");
        writeFile(bundle_ / "images" / "logo.png", "png");
        writeFile(bundle_ / "fr.lproj" / "welcome.txt", "bonjour");
        writeFile(bundle_ / "Base.lproj" / "Main.storyboard", "x");
        writeFile(bundle_ / "en.lproj" / "Localizable.strings.json",
                  R"({"greeting":"Hello","only.english":"English only","number":3})");
        writeFile(bundle_ / "fr.lproj" / "Localizable.strings.json", R"({"greeting":"Bonjour"})");
        writeFile(bundle_ / "fr.lproj" / "Menu.strings.json", R"({"share":"Partager"})");
        writeFile(bundle_ / "pt.lproj" / "Localizable.strings.json", R"({"greeting":"Ol\u00e1"})");
        // Deliberately broken JSON: a lookup in German has to pass over this table.
        writeFile(bundle_ / "de.lproj" / "Localizable.strings.json", R"({"greeting": broken)");
        Bundle::setPreferredLanguages({"en"});
    }
    void TearDown() override { Bundle::setPreferredLanguages({"en"}); }

    TemporaryDataRoot root_;
    fs::path bundle_;
};

TEST_F(BundleTest, ReadsTheInfoDictionary) {
    Bundle bundle(bundle_.string());
    EXPECT_EQ(bundle.bundlePath(), bundle_.string());
    EXPECT_EQ(bundle.bundleIdentifier(), "com.example.radio");
    ASSERT_NE(bundle.objectForInfoDictionaryKey("GADDelayInitialization"), nullptr);
    EXPECT_TRUE(bundle.objectForInfoDictionaryKey("GADDelayInitialization")->boolValue());
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("Missing"), nullptr);
    EXPECT_EQ(bundle.infoDictionary().size(), 4u);
}

TEST_F(BundleTest, AMissingOrMalformedInfoPlistGivesAnEmptyDictionary) {
    // Three ways to have no dictionary: no file at all, valid JSON that is not an object, and JSON
    // that is cut off.
    for (const std::string text : {"", "[1]", "{\"a\":"}) {
        const fs::path other = fs::path(root_.path()) / "other";
        fs::remove_all(other);
        fs::create_directories(other);
        if (!text.empty()) writeFile(other / "Info.plist", text);
        // Set up before the bundle, so that messages logged while it is opened or read are caught.
        LogCapture log;
        Bundle bundle(other.string());
        EXPECT_TRUE(bundle.infoDictionary().empty()) << text;
        EXPECT_EQ(bundle.bundleIdentifier(), "");
        EXPECT_FALSE(log.entries().empty()) << "the problem is logged";
    }
}

TEST_F(BundleTest, FindsResources) {
    Bundle bundle(bundle_.string());
    Bundle::setPreferredLanguages({"fr-CA", "en"});
    struct Case {
        const char* name;
        const char* type;
        const char* subdirectory;
        std::optional<fs::path> expected;
    };
    // The extension may come with a dot, without one or inside the name. Language folders are
    // searched without being named: fr-CA finds fr.lproj, and Main comes from Base.lproj. Other
    // subfolders must be named, so logo alone is not found. The path that leaves the bundle and
    // comes back is refused although it leads to an existing file.
    const Case cases[] = {
        {"config", "json", "", bundle_ / "config.json"},
        {"config", ".json", "", bundle_ / "config.json"},
        {"config.json", "", "", bundle_ / "config.json"},
        {"logo", "png", "images", bundle_ / "images" / "logo.png"},
        {"welcome", "txt", "", bundle_ / "fr.lproj" / "welcome.txt"},
        {"Main", "storyboard", "", bundle_ / "Base.lproj" / "Main.storyboard"},
        {"config", "xml", "", std::nullopt},
        {"logo", "png", "", std::nullopt},
        {"", "json", "", std::nullopt},
        {"../My App.bundle/config", "json", "", std::nullopt},
        {"config", "json", "..", std::nullopt},
        {"/etc/passwd", "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "." + c.type + " in " + c.subdirectory);
        auto found = bundle.pathForResource(c.name, c.type, c.subdirectory);
        if (c.expected) {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(fs::path(*found), *c.expected);
        } else {
            // The streamed text is evaluated only when the check fails, which is when found holds
            // a value.
            EXPECT_FALSE(found.has_value()) << *found;
        }
    }
}

TEST_F(BundleTest, ResourceURLsArePercentEncodedFileURLs) {
    Bundle bundle(bundle_.string());
    auto url = bundle.URLForResource("config", "json");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(*url, "file://" + fs::path(root_.path()).string() + "/My%20App.bundle/config.json");
    EXPECT_FALSE(bundle.URLForResource("nothing", "json").has_value());
}

// The preferred languages are tried in turn, with fr-FR falling back to fr, then the development
// region, then the default value and at last the key itself. A lookup stays in its table: greeting
// is not taken from Localizable when Menu was asked for.
TEST_F(BundleTest, LocalizedStringsFallBackInOrder) {
    Bundle bundle(bundle_.string());
    struct Case {
        std::vector<std::string> languages;
        const char* key;
        const char* value;
        const char* table;
        std::string expected;
    };
    const Case cases[] = {
        {{"fr"}, "greeting", "", "", "Bonjour"},
        {{"fr-FR"}, "greeting", "", "", "Bonjour"},
        {{"pt-BR"}, "greeting", "", "", "Ol\xC3\xA1"},
        {{"fr"}, "only.english", "", "", "English only"},  // development region
        {{"ja", "fr"}, "greeting", "", "", "Bonjour"},
        {{"de"}, "greeting", "", "", "Hello"},  // malformed German table is skipped
        {{"en"}, "missing", "Default text", "", "Default text"},
        {{"en"}, "missing", "", "", "missing"},
        {{"en"}, "number", "", "", "number"},  // not a string
        {{"fr"}, "share", "", "Menu", "Partager"},
        {{"en"}, "share", "", "Menu", "share"},
        {{"fr"}, "greeting", "", "Menu", "greeting"},
        {{"fr"}, "greeting", "", "../x", "greeting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + (c.languages.empty() ? "" : c.languages[0]));
        // Changed while the same bundle stays open, so the languages must be looked at on each
        // lookup and not only on opening.
        Bundle::setPreferredLanguages(c.languages);
        EXPECT_EQ(bundle.localizedString(c.key, c.value, c.table), c.expected);
    }
}

TEST_F(BundleTest, MainBundleFollowsItsPathSettings) {
    Bundle::setMainBundlePath(bundle_.string());
    auto main = Bundle::main();
    EXPECT_EQ(main->bundleIdentifier(), "com.example.radio");
    EXPECT_EQ(Bundle::main(), main) << "one main bundle until the path changes";

    const fs::path other = fs::path(root_.path()) / "env";
    writeFile(other / "Info.plist", R"({"CFBundleIdentifier":"from.env"})");
    // Set before the path changes, so that the next main bundle is chosen with the variable in
    // place. It is removed again before the last change, which must then fall back to the folder
    // beside the executable.
    ASSERT_EQ(setenv("SONVALE_BUNDLE", other.c_str(), 1), 0);
    Bundle::setMainBundlePath("");
    EXPECT_EQ(Bundle::main()->bundleIdentifier(), "from.env");
    ASSERT_EQ(unsetenv("SONVALE_BUNDLE"), 0);
    Bundle::setMainBundlePath("");
    EXPECT_EQ(fs::path(Bundle::main()->bundlePath()).filename(), "bundle") << "next to the executable";
}

TEST_F(BundleTest, AReplacedMainBundleStillAnswersWhatWasReadFromIt) {
    Bundle::setMainBundlePath(bundle_.string());
    // A plain pointer into the main bundle's dictionary; the test keeps no hold on the bundle
    // itself.
    const Value* identifier = Bundle::main()->objectForInfoDictionaryKey("CFBundleIdentifier");
    ASSERT_NE(identifier, nullptr);
    Bundle::setMainBundlePath("");
    // Asks for the new main bundle, so that the old one has really been replaced before the
    // pointer is read. The old dictionary must still exist then, or the pointer would dangle.
    Bundle::main();
    EXPECT_EQ(identifier->stringValue(), "com.example.radio");
}

}  // namespace
}  // namespace platform

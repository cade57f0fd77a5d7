// The built-in defaults table checked key by key against a fixture of every key's kind and value.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AdsTestEnvironment.h"
#include "platform/foundation/Error.h"
#include "ads/core/settings/GADDevelopmentBlobKey.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/settings/GADSettingsDefaultValues.h"
#include "ads/core/settings/GADSettingsScripts.h"
#include "ads/core/util/GADBase64.h"
#include "platform/util/Base64.h"
#include "platform/util/Digest.h"
#include "platform/util/RSAPublicKey.h"

using platform::Value;

namespace {

// A file that cannot be read gives an empty text, which is no valid JSON. The failure is noted
// with EXPECT, since ASSERT cannot be used in a function that returns a value, and the null value
// returned then stops the caller at its dictionary check.
Value loadFixture() {
    std::ifstream in(std::string(ADS_TEST_FIXTURES_DIR) + "/settings_defaults.json");
    std::stringstream text;
    text << in.rdbuf();
    platform::Result<Value> parsed = Value::fromJSON(text.str());
    EXPECT_TRUE(parsed.ok());
    return parsed.ok() ? parsed.value() : Value();
}

// Fixture texts name hosts as "{AdStaticContentHost}" (host and port) or "{AdServerHost|name}"
// (the host name alone); the test bundle supplies their values.
std::string withHosts(std::string text) {
    for (const auto& [key, host] : adstest::hostValues()) {
        const std::string& value = *host.asString();
        // Cuts the port off: "static.test.example:8443" becomes "static.test.example". Without a
        // colon, find gives npos and substr keeps the whole text.
        std::string name = value.substr(0, value.find(':'));
        // The closing brace is part of the placeholder, so the plain form does not match inside
        // the "|name" form and either order works.
        for (const auto& [placeholder, replacement] :
             {std::pair{"{" + key + "}", value}, std::pair{"{" + key + "|name}", name}}) {
            // Searches from the start again after each replacement. The loop ends because a host
            // value does not contain its own placeholder.
            for (size_t at; (at = text.find(placeholder)) != std::string::npos;) {
                text.replace(at, placeholder.size(), replacement);
            }
        }
    }
    return text;
}

// Replaces placeholders in strings and, by calling itself, in arrays at any depth. Every other
// kind of value, dictionaries included, comes back as it is.
Value withHosts(const Value& value) {
    if (const std::string* s = value.asString()) return Value(withHosts(*s));
    if (const Value::Array* a = value.asArray()) {
        Value::Array out;
        for (const Value& item : *a) out.push_back(withHosts(item));
        return Value(out);
    }
    return value;
}

// A file that cannot be opened reads as an empty text, so it shows up as a mismatch with the
// script and not as an error here.
std::string readScriptFile(const std::string& name) {
    std::ifstream in(std::string(ADS_SETTINGS_SCRIPTS_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Checks both directions: every key of the table must be in the fixture, and every fixture key
// must be in the table with the right type and value. A key added to the table therefore needs a
// fixture entry and new counts here.
TEST(SettingsDefaults, EveryKeyHasTheKindAndValueOfTheFixture) {
    Value fixture = loadFixture();
    ASSERT_TRUE(fixture.isDictionary());
    Value::Dictionary defaults = GADSettingsDefaultValues();
    EXPECT_EQ(defaults.size(), 397u);
    // Every key of the table is one the fixture lists, so none goes unchecked below.
    for (const auto& [key, value] : defaults) EXPECT_TRUE(fixture.find(key)) << key << " is not in the fixture";

    std::map<std::string, int> kinds;
    for (const auto& [key, expected] : *fixture.asDictionary()) {
        SCOPED_TRACE(key);
        auto found = defaults.find(key);
        // Must stop the test, as the entry is dereferenced on the next line.
        ASSERT_NE(found, defaults.end());
        const Value& actual = found->second;
        std::string kind = *expected.find("kind")->asString();
        ++kinds[kind];
        // Dereferenced only by the kinds that compare a value. The script and blob branches do not
        // touch it.
        const Value* value = expected.find("value");
        if (kind == "bool") {
            // Type and value are checked separately here and below, so a setting that holds the
            // right value in the wrong type still fails.
            EXPECT_EQ(actual.type(), Value::Type::Bool);
            EXPECT_EQ(actual.boolValue(), value->boolValue());
        } else if (kind == "int") {
            // Signed and unsigned integers both count as "int" in the fixture.
            EXPECT_TRUE(actual.type() == Value::Type::Int || actual.type() == Value::Type::UInt);
            EXPECT_EQ(actual.integerValue(), value->integerValue());
        } else if (kind == "double") {
            EXPECT_EQ(actual.type(), Value::Type::Double);
            EXPECT_DOUBLE_EQ(actual.doubleValue(), value->doubleValue());
        } else if (kind == "float") {
            EXPECT_EQ(actual.type(), Value::Type::Float);
            // Compared at float precision: a decimal such as 0.1 has different nearest values as a
            // float and as a double.
            EXPECT_FLOAT_EQ(actual.floatValue(), value->floatValue());
        } else if (kind == "string") {
            ASSERT_TRUE(actual.isString());
            EXPECT_EQ(*actual.asString(), withHosts(*value->asString()));
        } else if (kind == "json") {
            ASSERT_TRUE(actual.isString());
            // These settings hold JSON as text. Both sides are compared as parsed values, so
            // spacing in the stored text does not matter.
            platform::Result<Value> parsed = Value::fromJSON(*actual.asString());
            ASSERT_TRUE(parsed.ok());
            EXPECT_EQ(parsed.value(), withHosts(*value)) << *actual.asString();
        } else if (kind == "script") {
            ASSERT_TRUE(actual.isString());
            // Only presence is checked here. The script texts and the two blob values have tests
            // of their own below.
            EXPECT_FALSE(actual.asString()->empty());
        } else if (kind == "blob_k" || kind == "blob_kb") {
            ASSERT_TRUE(actual.isString());
        } else {
            ADD_FAILURE() << "unknown kind " << kind;
        }
    }
    // The groups add up to the table's size: 155 + 112 + 22 + 55 + 46 + 7 = 397. The 3 floats are
    // already part of the 22, which leaves 19 doubles.
    EXPECT_EQ(kinds["bool"], 155);
    EXPECT_EQ(kinds["int"], 112);
    EXPECT_EQ(kinds["double"] + kinds["float"], 22);
    EXPECT_EQ(kinds["float"], 3);
    EXPECT_EQ(kinds["string"] + kinds["blob_k"] + kinds["blob_kb"], 55);
    EXPECT_EQ(kinds["json"], 46);
    EXPECT_EQ(kinds["script"], 7);
}

// Host settings may carry a port, as the ":8443" in sc_html_url does, but a domain suffix must be
// the bare name. The setting is itself JSON text, so it is parsed first, and the array comparison
// also fixes the order.
TEST(SettingsDefaults, DomainSuffixesLeaveThePortsOut) {
    Value::Dictionary defaults = GADSettingsDefaultValues();
    platform::Result<Value> domains = Value::fromJSON(*defaults["as_domains"].asString());
    ASSERT_TRUE(domains.ok());
    EXPECT_EQ(domains.value(), Value::array({Value(".ads.test.example"), Value(".services.test.example"),
                                             Value(".syndication.test.example"), Value(".vendor.test.example")}));
}

TEST(SettingsDefaults, ScriptsInflateToTheirSourceText) {
    const std::map<std::string, std::string> files = {
        {"wv_viewport_script", "viewport.js"},
        {"wv_zoomable_viewport_script", "zoomable_viewport.js"},
        {"mraid_redirect_script", "mraid_redirect.js"},
        {"wv_resize_script", "resize.js"},
        {"dynamic_content_size_script", "dynamic_content_size.js"},
        {"override_webview_permission_api_script", "override_permission_api.js"},
        {"paw:app_level_signals_script", "app_level_signals.js"},
    };
    Value::Dictionary defaults = GADSettingsDefaultValues();
    // The offset at which the next stream must start. With lengths of 100 and 50, the offsets must
    // be 0 and 100 and the block 150 bytes long.
    size_t stored = 0;
    for (const GADSettingsScriptStream& stream : GADSettingsScriptStreams()) {
        SCOPED_TRACE(stream.key);
        // Stops the test before files.at, which would throw for an unknown key.
        ASSERT_TRUE(files.count(stream.key));
        EXPECT_EQ(*defaults[stream.key].asString(), readScriptFile(files.at(stream.key)));
        EXPECT_EQ(stream.offset, stored) << "streams lie one after another";
        stored += stream.length;
    }
    EXPECT_EQ(GADSettingsScriptStreams().size(), 7u);
    // Nothing may follow the last stream in the block.
    EXPECT_EQ(GADSettingsScriptBlock().size(), stored);
    // The table must still hold the placeholders themselves, not text already filled in.
    EXPECT_NE(defaults["mraid_redirect_script"].asString()->find("@MRAID_URL@"), std::string::npos);
    EXPECT_NE(defaults["paw:app_level_signals_script"].asString()->find("@PAW_APP_LEVEL_SIGNALS_BASE_64@"),
              std::string::npos);
}

TEST(SettingsDefaults, BlobKeyIsAPKCS1PublicKeyAndItsFiveHashedBytes) {
    Value::Dictionary defaults = GADSettingsDefaultValues();
    const std::string& key = *defaults["blob_k"].asString();
    // 138 bytes make 46 groups of three, each written as four base64 characters: 184, with no
    // padding.
    EXPECT_EQ(key.size(), 184u);
    std::optional<std::vector<uint8_t>> der = platform::base64Decode(key);
    ASSERT_TRUE(der.has_value());
    // SEQUENCE { INTEGER modulus (129 bytes, leading zero), INTEGER 3 }.
    ASSERT_EQ(der->size(), 138u);
    // 0x30 is the DER tag of a SEQUENCE. The 138 bytes are its 3-byte header, 3 + 129 bytes for
    // the modulus and 3 for the exponent, whose value is the last byte.
    EXPECT_EQ((*der)[0], 0x30);
    EXPECT_EQ(der->back(), 0x03);

    const std::string& hashed = *defaults["blob_kb"].asString();
    // Five bytes need two base64 groups, so eight characters with the padding.
    EXPECT_EQ(hashed.size(), 8u);
    std::optional<std::vector<uint8_t>> bytes = GADDataFromWebSafeBase64String(hashed);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_EQ(bytes->size(), 5u);
    // The hash is taken over the decoded DER bytes, not over the base64 text, and its first 5 of
    // 20 bytes are kept. A new blob_k therefore needs a new blob_kb.
    std::vector<uint8_t> sha1 = platform::digest(platform::DigestAlgorithm::SHA1, *der);
    EXPECT_EQ(*bytes, std::vector<uint8_t>(sha1.begin(), sha1.begin() + 5));
}

// The private half of the development pair stays in the build tree: whatever is encrypted under
// blob_k with RSA-OAEP (SHA-1) decrypts with it.
TEST(SettingsDefaults, BlobKeyPairsWithTheDevelopmentPrivateKey) {
    Value::Dictionary defaults = GADSettingsDefaultValues();
    platform::Result<platform::RSAPublicKey> key = platform::RSAPublicKey::fromBase64(*defaults["blob_k"].asString());
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(key->sizeInBits(), 1024u);
    // The text is 38 bytes long, as it says. OAEP with SHA-1 under a 1024-bit key takes at most
    // 128 - 2 * 20 - 2 = 86 bytes.
    const std::string secret = "38 bytes of request-blob key material.";
    platform::Result<std::vector<uint8_t>> ciphertext =
        key->encryptOAEPSHA1(std::span(reinterpret_cast<const uint8_t*>(secret.data()), secret.size()));
    ASSERT_TRUE(ciphertext.ok());
    std::filesystem::path in = std::filesystem::path(adstest::dataRoot()) / "blob.enc";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program below opens it.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(ciphertext->data()),
                                              static_cast<std::streamsize>(ciphertext->size()));
    // No digest is named because SHA-1 is the OAEP default of pkeyutl, which matches
    // encryptOAEPSHA1.
    std::string command = std::string(ADS_OPENSSL_PROGRAM) + " pkeyutl -decrypt -inkey " + ADS_DEV_BLOB_PRIVATE_KEY +
                          " -pkeyopt rsa_padding_mode:oaep -in " + in.string();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string plaintext;
    char buffer[256];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) plaintext.append(buffer, n);
    // Waits for the program to end. Zero means that it also exited with success, so a failed
    // decryption shows here as well as in the text.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(plaintext, secret);
}

// Changes and removals in one returned table must not reach the next, so callers may edit their
// copy freely.
TEST(SettingsDefaults, EachCallBuildsAFreshTable) {
    Value::Dictionary first = GADSettingsDefaultValues();
    first["refresh_interval"] = Value(5);
    first.erase("jsti");
    Value::Dictionary second = GADSettingsDefaultValues();
    EXPECT_EQ(second["refresh_interval"], Value(60));
    EXPECT_EQ(second.count("jsti"), 1u);
}

// One read through a typed getter. The check repeats the key in its own call, while the field here
// only labels a failure, so the two must be kept the same by hand.
struct TypedRead {
    const char* key;
    std::function<bool(const GADSettings&)> check;
};

TEST(SettingsDefaults, TypedGettersReadTheDefaults) {
    // Made without stored values and given no updates, so every answer comes from the defaults.
    std::shared_ptr<GADSettings> settings = GADSettings::make(std::nullopt);
    const TypedRead reads[] = {
        {"experiment_ids", [](const GADSettings& s) { return s.arrayForKey("experiment_ids").empty(); }},
        {"logger_whitelisted_events", [](const GADSettings& s) { return s.arrayForKey("logger_whitelisted_events").empty(); }},
        {"inspector_wv_config", [](const GADSettings& s) { return s.dictionaryForKey("inspector_wv_config").empty(); }},
        {"sb_resource_body_cap", [](const GADSettings& s) { return s.integerForKey("sb_resource_body_cap") == 1048576; }},
        {"force_web_view_load", [](const GADSettings& s) { return s.doubleForKey("force_web_view_load") == 0.15; }},
        {"gads:preload_ad_max_backoff:times", [](const GADSettings& s) { return s.integerForKey("gads:preload_ad_max_backoff:times") == -1; }},
        {"server_transaction_sources", [](const GADSettings& s) {
             return s.arrayForKey("server_transaction_sources") == Value::Array{Value("GADNetworkServerTransactionSource")};
         }},
        {"notifications_to_buffer", [](const GADSettings& s) { return s.arrayForKey("notifications_to_buffer").size() == 16; }},
        {"unhandled_action_whitelist", [](const GADSettings& s) { return s.arrayForKey("unhandled_action_whitelist").size() == 18; }},
        {"sc_html_url", [](const GADSettings& s) {
             return s.stringForKey("sc_html_url") ==
                    "https://static.test.example:8443/mads/static/sdk/native/sdk-core-v40.html?sdk=vira-sdk-i-v12.1.0";
         }},
        {"browser_wv_config", [](const GADSettings& s) {
             // UINT64_MAX does not fit a signed 64-bit integer, so this row shows that the number
             // stays unsigned through JSON parsing.
             return s.dictionaryForKey("browser_wv_config")["media_types_action"] == Value(UINT64_MAX);
         }},
        {"enable_afs_exp_ids", [](const GADSettings& s) { return s.boolForKey("enable_afs_exp_ids"); }},
        {"gads:dropped_frame_interval", [](const GADSettings& s) { return s.stringForKey("gads:dropped_frame_interval") == "1"; }},
        {"refresh_interval", [](const GADSettings& s) { return s.stringForKey("refresh_interval") == "60"; }},
    };
    // The rows include reads across types: refresh_interval is stored as the number 60, yet its
    // string getter must answer "60".
    for (const TypedRead& read : reads) EXPECT_TRUE(read.check(*settings)) << read.key;
}

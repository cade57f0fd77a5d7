// The menus we ship (the bundle's configuration and the demo server's station document) use only
// the item types the menu has fallbacks for, so no row ends at "Cannot open URL: " for want of one.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/config/RadioConfiguration.h"
#include "devserver/radio/RadioStation.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ShippedMenus, EveryRowHasAKnownType) {
    const std::set<std::string> known{"web", "social", "app"};
    struct Document {
        const char* name;
        std::string json;
    };
    const std::vector<Document> documents = {
        {"bundle", readFile(SONVALE_BUILT_BUNDLE_DIR "/config.json")},
        {"devserver", devserver::RadioStation::configurationDocument("https://127.0.0.1:1")},
    };
    for (const auto& document : documents) {
        SCOPED_TRACE(document.name);
        const auto config = app::RadioConfiguration::decode(document.json);
        ASSERT_TRUE(config.ok());
        EXPECT_FALSE(config->menuItems.empty());
        for (const auto& item : config->menuItems) {
            SCOPED_TRACE(item.title);
            ASSERT_TRUE(item.type);
            EXPECT_TRUE(known.count(*item.type)) << *item.type;
        }
    }
}

}  // namespace

// The sheets found by class name, checked the way ad code checks them.

#include <gtest/gtest.h>

#include "platform/foundation/ClassRegistry.h"
#include "platform/sheets/MFMailComposeViewController.h"
#include "platform/sheets/SFSafariViewController.h"
#include "platform/sheets/SheetClasses.h"
#include "platform/sheets/SKStoreProductViewController.h"

namespace platform {
namespace {

// Looks the sheets up in a ClassRegistry by their names, creates them from there and checks the
// class names they report. Nothing is found until registerSheetClasses() has filled the registry
// in question, so each test calls it first or checks the empty state before doing so. Two tests
// use a registry of their own and leave the shared one alone.
TEST(SheetClassesTest, TheBrowserSheetIsFoundByNameAndMadeWithItsURL) {
    ClassRegistry registry;
    EXPECT_FALSE(registry.classExists("SFSafariViewController")) << "missing until registered";
    registerSheetClasses(registry);
    EXPECT_TRUE(registry.classExists("SFSafariViewController"));
    EXPECT_TRUE(registry.isSubclass("SFSafariViewController", "UIViewController"));
    EXPECT_EQ(registry.create("SFSafariViewController"), nullptr) << "it needs a URL";

    // The class method hands back a plain Object, so the caller has to cast it to the sheet's
    // type. An empty function would mean that the name was not found, hence the check before the
    // call.
    auto initWithURL = registry.classMethod<std::shared_ptr<Object>(const URL&)>("SFSafariViewController", "initWithURL:");
    ASSERT_TRUE(initWithURL);
    auto browser = std::dynamic_pointer_cast<SFSafariViewController>(initWithURL(*URL::fromString("https://example.test/landing")));
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->initialURL().absoluteString(), "https://example.test/landing");
    // The two ways in refuse a bad scheme differently: the method found by name returns null,
    // while the constructor throws std::invalid_argument.
    EXPECT_EQ(initWithURL(*URL::fromString("ftp://example.test/file")), nullptr);
    EXPECT_THROW(SFSafariViewController(*URL::fromString("myapp://open")), std::invalid_argument);
}

TEST(SheetClassesTest, ComposersAndTheStoreSheetAreMadeByName) {
    ClassRegistry registry;
    registerSheetClasses(registry);
    EXPECT_NE(std::dynamic_pointer_cast<MFMailComposeViewController>(registry.create("MFMailComposeViewController")), nullptr);
    EXPECT_TRUE(registry.isSubclass("MFMessageComposeViewController", "UIViewController"));
    EXPECT_TRUE(registry.classExists("SKStoreProductViewController"));
    // The overlay is not registered, so code that probes for it by name takes it as absent.
    EXPECT_FALSE(registry.classExists("SKOverlay"));
}

TEST(SheetClassesTest, RegisteredSheetsAnswerTheirOwnClassNames) {
    // className() is given no registry, so the names are registered in the shared one here, not in
    // a local one.
    registerSheetClasses(ClassRegistry::shared());
    EXPECT_EQ(MFMailComposeViewController().className(), "MFMailComposeViewController");
    EXPECT_EQ(SFSafariViewController(*URL::fromString("https://example.test/")).className(), "SFSafariViewController");
}

}  // namespace
}  // namespace platform

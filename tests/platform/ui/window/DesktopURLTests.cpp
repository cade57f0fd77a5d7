// Links handed to the desktop's applications, and the application's separate asking and opening.
#include "../UITestSupport.h"
#include "platform/ui/window/DesktopURLs.h"

namespace platform::testing {
namespace {

using DesktopURLTest = UITest;

TEST_F(DesktopURLTest, NothingIsHandedOverWithoutAnApplicationForIt) {
    const char* const refused[] = {
        "file:///etc/passwd",       // local files never
        "FILE:///etc/passwd",
        "no scheme at all",
        "",
        "x-sonvale-nobody-handles-this:abc",
    };
    for (const char* url : refused) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(desktopHandlesURL(url));
        EXPECT_FALSE(openURLOnDesktop(url));
    }
    EXPECT_FALSE(desktopHandlesURL(std::string("https://a.example/\0x", 20)));
}

TEST_F(DesktopURLTest, AskingAndOpeningGoToTheirOwnHandlers) {
    auto application = UIApplication::sharedApplication();
    std::vector<std::string> asked, opened;
    application->setURLHandler([&](const std::string& url) {
        asked.push_back(url);
        return true;
    });
    application->setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return false;
    });
    EXPECT_TRUE(application->canOpenURL("https://a.example/"));
    EXPECT_EQ(asked, std::vector<std::string>{"https://a.example/"});
    EXPECT_TRUE(opened.empty());

    bool result = true;
    application->openURL("mailto:a@b.example", {}, [&](bool ok) { result = ok; });
    pump();
    EXPECT_FALSE(result);
    EXPECT_EQ(opened, std::vector<std::string>{"mailto:a@b.example"});
    EXPECT_EQ(asked.size(), 1u);

    // Reset drops the opener with the handler: only web links open again, and nothing is launched.
    application->reset();
    application->openURL("https://a.example/", {}, [&](bool ok) { result = ok; });
    pump();
    EXPECT_TRUE(result);
    EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace platform::testing

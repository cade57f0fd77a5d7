// The menu sheet: every row tap is counted, closes the sheet and opens its link at once (ads
// are disabled), with the web fallbacks for links the system cannot open.
#include "AppFixture.h"
#include "app/ads/InterstitialAdManager.h"
#include "app/screens/MenuLinkOpener.h"
#include "app/screens/ScreenText.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/animation/CALayer.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/window/WindowCanvas.h"

namespace apptest {
namespace {

class MenuTest : public AppFixture {
protected:
    // Opens the menu sheet from the main screen and reads the texts it shows.
    std::vector<std::string> openMenu() {
        std::vector<std::string> shown;
        EXPECT_TRUE(tap(app::kMenuButton));
        if (auto menu = sheet()) collectTexts(*menu->view(), shown);
        return shown;
    }
};

std::vector<std::string> openedURLs() {
    std::vector<std::string> urls;
    for (const auto& request : platform::UIApplication::sharedApplication()->openedURLs()) urls.push_back(request.url);
    return urls;
}

TEST_F(MenuTest, TapsAreCountedAndOpenTheirLinksAtOnce) {
    launchToMainScreen();
    struct Step {
        std::string row;
        std::vector<std::string> lines;
        std::vector<std::string> opened;
    };
    const Step steps[] = {
        {"Choice 1", {"📱 Menu click count: 1"}, {"https://news.example/today"}},
        {"Choice 2",
         {"📱 Menu click count: 2", "Cannot open URL: schedule.example/week"},
         {"https://news.example/today", "https://schedule.example/week"}},
        // The third tap reaches the interstitial threshold; with ads disabled it opens at once too.
        {"Choice 3",
         {"📱 Menu click count: 3", "Cannot open URL: whatsapp://send?phone=34600111222"},
         {"https://news.example/today", "https://schedule.example/week", "https://wa.me/34600111222"}},
    };
    size_t linesBefore = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.row);
        ASSERT_TRUE(tap(app::kMenuButton));
        ASSERT_TRUE(sheet());
        EXPECT_TRUE(screen()->showingBottomSheet());
        ASSERT_TRUE(tap(step.row));
        // Opened in the same turn as the tap, before any time passes.
        EXPECT_EQ(openedURLs(), step.opened);
        const auto lines = console_->lines();
        std::vector<std::string> fresh;
        for (size_t i = linesBefore; i < lines.size(); ++i)
            if (lines[i].starts_with(app::kMenuClickCountPrefix) || lines[i].find("open URL") != std::string::npos)
                fresh.push_back(lines[i]);
        EXPECT_EQ(fresh, step.lines);
        linesBefore = lines.size();
        EXPECT_FALSE(screen()->showingBottomSheet());
        advance(1);
        EXPECT_FALSE(sheet());
    }
    EXPECT_EQ(screen()->interstitialAdManager()->clickCount(), 3);
}

TEST_F(MenuTest, ATapOpensItsLinkWhileTheSheetIsStillShown) {
    launchToMainScreen();
    std::vector<bool> sheetShownWhenOpened;
    platform::UIApplication::sharedApplication()->setURLOpener([&](const std::string&) {
        sheetShownWhenOpened.push_back(screen()->showingBottomSheet());
        return true;
    });
    ASSERT_TRUE(tap(app::kMenuButton));
    ASSERT_TRUE(tap("Choice 1"));
    EXPECT_EQ(sheetShownWhenOpened, std::vector<bool>{true});
    EXPECT_FALSE(screen()->showingBottomSheet());
}

TEST_F(MenuTest, AnOpenThatDoesNotSucceedIsReported) {
    launchToMainScreen();
    platform::UIApplication::sharedApplication()->setURLOpener([](const std::string&) { return false; });
    ASSERT_TRUE(tap(app::kMenuButton));
    ASSERT_TRUE(tap("Choice 1"));
    pump();
    EXPECT_EQ(console_->linesStartingWith("Failed to open URL: "),
              std::vector<std::string>{"Failed to open URL: https://news.example/today"});
}

TEST_F(MenuTest, AFallbackStartsFromTheLinkAsConfigured) {
    auto configuration = config();
    configuration.menuItems = {{"Spaced", "schedule.example/this week", "web", std::nullopt}};
    env_->writeBundleConfig(configuration);
    launchToMainScreen();
    ASSERT_TRUE(tap(app::kMenuButton));
    ASSERT_TRUE(tap("Choice 1"));
    // The first attempt is encoded; the web fallback, made from the raw text with its space,
    // is no URL, so nothing opens.
    EXPECT_EQ(console_->linesStartingWith("Cannot open URL: "),
              std::vector<std::string>{"Cannot open URL: schedule.example/this%20week"});
    EXPECT_TRUE(openedURLs().empty());
}

TEST_F(MenuTest, AStationWithoutMenuItemsShowsAnEmptyListWithItsTitleAndCloseButton) {
    auto configuration = config();
    configuration.menuItems = {};
    env_->writeBundleConfig(configuration);
    platform::Bundle::setPreferredLanguages({"en"});
    launchToMainScreen();
    const auto shown = openMenu();
    ASSERT_TRUE(sheet());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Menu"), shown.end());
    EXPECT_FALSE(find(app::kChoicePrefix + std::string("1")));
    ASSERT_TRUE(tap(app::kCloseButton));
    advance(1);
    EXPECT_FALSE(sheet());
}

// A row without a link still counts and closes the sheet; it opens nothing and prints nothing.
TEST_F(MenuTest, ARowWithoutALinkIsCountedAndOpensNothing) {
    auto configuration = config();
    configuration.menuItems = {{"Nowhere", std::nullopt, "web", std::nullopt}};
    env_->writeBundleConfig(configuration);
    launchToMainScreen();
    ASSERT_TRUE(tap(app::kMenuButton));
    ASSERT_TRUE(tap("Choice 1"));
    advance(1);
    EXPECT_EQ(screen()->interstitialAdManager()->clickCount(), 1);
    EXPECT_FALSE(screen()->showingBottomSheet());
    EXPECT_FALSE(sheet());
    EXPECT_TRUE(openedURLs().empty());
    for (const auto& line : console_->lines()) EXPECT_EQ(line.find("open URL"), std::string::npos) << line;
}

TEST_F(MenuTest, SheetListsTheRowsAndClosesWithoutCounting) {
    launchToMainScreen();
    const auto shown = openMenu();
    auto menu = sheet();
    ASSERT_TRUE(menu);
    for (const char* title : {"News", "Schedule", "Chat"})
        EXPECT_NE(std::find(shown.begin(), shown.end(), title), shown.end()) << title;
    // Where the system offers detents, the menu opens at half height.
    EXPECT_EQ(menu->requestedDetents(), std::vector<platform::UISheetDetent>{platform::UISheetDetent::Medium});

    ASSERT_TRUE(tap(app::kCloseButton));
    advance(1);
    EXPECT_FALSE(sheet());
    EXPECT_EQ(screen()->interstitialAdManager()->clickCount(), 0);
    EXPECT_TRUE(openedURLs().empty());
}

// The first view at or below `view` whose corners are rounded by `radius`.
const platform::UIView* roundedView(const platform::UIView& view, double radius) {
    if (view.layer()->cornerRadius() == radius) return &view;
    for (const auto& child : view.subviews())
        if (auto found = roundedView(*child, radius)) return found;
    return nullptr;
}

// The first view at or below `view` that casts the shadow of its tree's pixels.
const platform::UIView* treeShadowView(const platform::UIView& view) {
    if (view.layer()->shadowFollowsTree()) return &view;
    for (const auto& child : view.subviews())
        if (auto found = treeShadowView(*child)) return found;
    return nullptr;
}

bool hasRoundedView(const platform::UIView& view, double radius) { return roundedView(view, radius) != nullptr; }

bool hasViewColoured(const platform::UIView& view, const platform::UIColor& color) {
    if (view.backgroundColor() == color) return true;
    for (const auto& child : view.subviews())
        if (hasViewColoured(*child, color)) return true;
    return false;
}

TEST_F(MenuTest, TheSheetIsTitledInTheUsersLanguage) {
    struct Case {
        const char* language;
        const char* title;
    };
    const Case cases[] = {{"en", "Menu"}, {"es", "Menú"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        platform::Bundle::setPreferredLanguages({c.language});
        launchToMainScreen();
        const auto shown = openMenu();
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.title), shown.end());
        screen()->audioPlayer()->stop();
        app_ = {};
        pump();
    }
}

TEST_F(MenuTest, WithoutATranslationTheSheetTitleIsTheDefault) {
    env_->writeBundleFile("en.lproj/Localizable.strings.json", R"({"app_title": "LUMO Live"})");
    platform::Bundle::setPreferredLanguages({"en"});
    launchToMainScreen();
    const auto shown = openMenu();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Título del menú"), shown.end());
}

// Puts the device's system version back when a test that changes it ends.
struct RestoreSystemVersion {
    std::string version = platform::UIDevice::currentDevice().systemVersion();
    ~RestoreSystemVersion() { platform::UIDevice::currentDevice().setSystemVersion(version); }
};

TEST_F(MenuTest, TheMenuIsHalfHighWhereTheSystemOffersItElseARoundedCard) {
    struct Case {
        const char* systemVersion;
        std::vector<platform::UISheetDetent> detents;
        bool card;
    };
    const Case cases[] = {
        {"15.7", {}, true},
        {"16.0", {platform::UISheetDetent::Medium}, false},
        {"17.0", {platform::UISheetDetent::Medium}, false},
    };
    auto& device = platform::UIDevice::currentDevice();
    const RestoreSystemVersion restore;
    launchToMainScreen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.systemVersion);
        device.setSystemVersion(c.systemVersion);
        openMenu();
        auto menu = sheet();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->requestedDetents(), c.detents);
        EXPECT_EQ(hasRoundedView(*menu->view(), 10), c.card);
        if (c.card) {
            // The card lies on the system background.
            const auto card = roundedView(*menu->view(), 10);
            ASSERT_TRUE(card);
            EXPECT_TRUE(hasViewColoured(*card, platform::UIColor::systemBackground()));
            // It casts a soft black shadow all round.
            const auto* shadow = treeShadowView(*menu->view());
            ASSERT_TRUE(shadow);
            const auto& layer = *shadow->layer();
            EXPECT_EQ(layer.shadowColor(), platform::CGColor::black());
            EXPECT_DOUBLE_EQ(layer.shadowOpacity(), 0.33);
            EXPECT_DOUBLE_EQ(layer.shadowRadius(), 5);
            EXPECT_DOUBLE_EQ(layer.shadowOffset().width, 0);
            EXPECT_DOUBLE_EQ(layer.shadowOffset().height, 0);
        }
        ASSERT_TRUE(tap(app::kCloseButton));
        advance(1);
        ASSERT_FALSE(sheet());
    }
    // The timer's sheet keeps the system's own size everywhere.
    ASSERT_TRUE(tap(app::kTimerButton));
    ASSERT_TRUE(sheet());
    EXPECT_TRUE(sheet()->requestedDetents().empty());
}

// As the window draws it: where detents are offered the menu covers the lower half and the
// station's logo stays in sight above it; elsewhere it is a card with rounded corners and a soft
// shadow, over the logo.
TEST_F(MenuTest, TheWindowShowsTheHalfHighSheetOrTheCard) {
    auto& device = platform::UIDevice::currentDevice();
    const RestoreSystemVersion restore;
    launchToMainScreen();
    platform::WindowCanvas canvas;
    auto picture = [&] {
        EXPECT_TRUE(canvas.paint(*app_.window, 1));
        return canvas.snapshot();
    };
    auto logo = find(app::kStationLogoView);
    ASSERT_TRUE(logo);
    const platform::CGRect logoFrame = logo->convertRectToView(logo->bounds(), nullptr);
    const size_t logoX = size_t(logoFrame.origin.x + logoFrame.size.width / 2), logoY = size_t(logoFrame.origin.y + logoFrame.size.height / 2);
    // The devserver's logo is one colour, #2060c0; it arrives on its own time.
    const platform::CGPixel logoColour{0x20, 0x60, 0xc0, 255};
    ASSERT_TRUE(pumpUntil([&] { return picture()->pixel(logoX, logoY) == logoColour; }, 30));
    const double height = app_.window->bounds().size.height;
    // The first row below the station name with dark (title) pixels in it.
    auto firstDarkRow = [&](const platform::CGImage& image) {
        for (size_t y = 45; y < size_t(height); ++y)
            for (size_t x = 0; x < image.width(); ++x)
                if (const auto p = image.pixel(x, y); p.red < 80 && p.green < 80 && p.blue < 80) return double(y);
        return -1.0;
    };
    for (const char* version : {"16.0", "15.7"}) {
        SCOPED_TRACE(version);
        device.setSystemVersion(version);
        openMenu();
        advance(1);
        ASSERT_TRUE(sheet());
        const auto image = picture();
        const double title = firstDarkRow(*image);
        if (std::string(version) == "16.0") {
            EXPECT_GT(title, height / 2) << "the menu's title is drawn in the lower half";
            EXPECT_EQ(image->pixel(logoX, logoY), logoColour);
        } else {
            EXPECT_LT(title, height / 2);
            EXPECT_NE(image->pixel(logoX, logoY), logoColour);
            const auto* card = roundedView(*sheet()->view(), 10);
            ASSERT_TRUE(card);
            const platform::CGRect frame = card->convertRectToView(card->bounds(), nullptr);
            const double left = frame.origin.x, top = frame.origin.y, bottom = frame.origin.y + frame.size.height;
            const double middle = left + frame.size.width / 2;
            // White inside, the corner cut away (the shadow shows there), a soft grey just below
            // the bottom edge that is gone 8 points further down.
            EXPECT_EQ(image->pixel(size_t(left + 12), size_t(top + 12)), (platform::CGPixel{255, 255, 255, 255}));
            EXPECT_LT(image->pixel(size_t(left + 1), size_t(top + 1)).red, 250) << "a rounded corner";
            const int below = image->pixel(size_t(middle), size_t(bottom + 1)).red;
            EXPECT_GT(below, 190);
            EXPECT_LT(below, 240) << "the shadow under the card";
            EXPECT_GT(image->pixel(size_t(middle), size_t(bottom + 9)).red, 248);
        }
        ASSERT_TRUE(tap(app::kCloseButton));
        advance(1);
        ASSERT_FALSE(sheet());
    }
}

// The pictures a view and its descendants show: a symbol by its name, an asset as "asset <name>"
// (" template" when drawn in its tint), each with its tint.
void collectPictures(const platform::UIView& view, std::vector<std::pair<std::string, platform::UIColor>>& out) {
    if (auto imageView = dynamic_cast<const platform::UIImageView*>(&view); imageView && imageView->image()) {
        const auto& image = *imageView->image();
        const bool tinted = image.renderingMode() == platform::UIImageRenderingMode::AlwaysTemplate;
        out.emplace_back(image.isSymbolImage() ? image.symbolName()
                                               : "asset " + image.name() + (tinted ? " template" : ""),
                         view.tintColor());
    }
    for (const auto& child : view.subviews()) collectPictures(*child, out);
}

size_t countImageViews(const platform::UIView& view) {
    size_t count = dynamic_cast<const platform::UIImageView*>(&view) ? 1 : 0;
    for (const auto& child : view.subviews()) count += countImageViews(*child);
    return count;
}

TEST_F(MenuTest, RowsShowTheirIconAsAnAssetOrASymbolInTheAccentColour) {
    auto configuration = config();
    configuration.menuItems = {
        {"Home", "https://home.example/", "web", "house"},
        {"Station", "https://station.example/", "web", "LogoRadio"},
        {"Plain", "https://plain.example/", "web", ""},
        {"Bare", "https://bare.example/", "web", std::nullopt},
    };
    env_->writeBundleConfig(configuration);
    launchToMainScreen();
    ASSERT_TRUE(tap(app::kMenuButton));
    const auto accent = platform::UIColor::colorWithRGBA(0xa7 / 255.0, 0xe2 / 255.0, 0xe5 / 255.0);
    const auto gray = platform::UIColor::gray();
    using Pictures = std::vector<std::pair<std::string, platform::UIColor>>;
    const std::vector<Pictures> expected = {
        {{"house", accent}, {"chevron.right", gray}},
        {{"asset LogoRadio template", accent}, {"chevron.right", gray}},
        {{"chevron.right", gray}},
        {{"chevron.right", gray}},
    };
    // An empty icon name draws no picture at all, not an empty one.
    const size_t imageViews[] = {2, 2, 1, 1};
    for (size_t row = 0; row < expected.size(); ++row) {
        SCOPED_TRACE(row + 1);
        const auto view = find(app::kChoicePrefix + std::to_string(row + 1));
        ASSERT_TRUE(view);
        Pictures shown;
        collectPictures(*view, shown);
        EXPECT_EQ(shown, expected[row]);
        EXPECT_EQ(countImageViews(*view), imageViews[row]);
    }
}

TEST_F(MenuTest, ARowShowsTheStartOfAVeryLongTitle) {
    auto config = this->config();
    config.menuItems = {{std::string(5000, 'x'), "https://long.example/", "web", ""}};
    env_->writeBundleConfig(config);
    launchToMainScreen();
    const auto shown = openMenu();
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::string(200, 'x') + "…"), shown.end());
    // The tap still opens the item's own link.
    ASSERT_TRUE(tap("Choice 1"));
    EXPECT_EQ(openedURLs(), std::vector<std::string>{"https://long.example/"});
}

}  // namespace
}  // namespace apptest

// Pages drawn as text on the terminal screen: the snapshot a page sends (checked, as it comes
// from outside), its layout in cells, and how the screen gives keys to the page's controls.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UITestSupport.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/terminal/PageText.h"
#include "platform/ui/terminal/PageTextLayout.h"
#include "platform/ui/terminal/TerminalPage.h"
#include "platform/ui/terminal/TerminalScreen.h"
#include "platform/ui/kit/TextMetrics.h"

namespace platform::testing {
namespace {

using Kind = PageText::Kind;

TEST(PageTextSnapshot, ReadsTextBreaksAndControls) {
    // "t" carries text, "p" a break, and "c" the number of a control whose kind is in "k" and
    // whose label is in "t". A checkbox may have an empty label, and one without "on" is
    // unchecked.
    auto page = PageText::parse(R"({"items":[{"t":"Hello"},{"p":1},{"c":0,"k":"button","t":"Accept"},
        {"c":1,"k":"link","t":"Terms"},{"c":2,"k":"checkbox","t":"","on":true},{"c":3,"k":"checkbox","t":"News"}]})");
    ASSERT_TRUE(page);
    // Items that are not controls have the number -1, which a snapshot cannot claim for a control,
    // as negative numbers are refused.
    const std::vector<PageText::Item> expected{
        {Kind::Text, "Hello", -1, false},  {Kind::Break, "", -1, false},   {Kind::Button, "Accept", 0, false},
        {Kind::Link, "Terms", 1, false},   {Kind::Checkbox, "", 2, true}, {Kind::Checkbox, "News", 3, false},
    };
    EXPECT_EQ(page->items, expected);
}

TEST(PageTextSnapshot, RefusesMalformedSnapshots) {
    // The cases go from the outside in: no JSON object, "items" missing or not a list, items of no
    // known shape, controls lacking a label or a known kind, and control numbers that are
    // negative, fractional, text or too large. A number such as 1e300 has to be refused before it
    // is turned into an int. A good first item does not save a page whose second is bad.
    const char* cases[] = {
        "",
        "not json",
        "[]",
        "{}",
        R"({"items":{}})",
        R"({"items":[1]})",
        R"({"items":[{}]})",
        R"({"items":[{"t":5}]})",
        R"({"items":[{"c":0,"k":"button"}]})",
        R"({"items":[{"c":0,"t":"x"}]})",
        R"({"items":[{"c":0,"k":"select","t":"x"}]})",
        R"({"items":[{"c":-1,"k":"button","t":"x"}]})",
        R"({"items":[{"c":1.5,"k":"button","t":"x"}]})",
        R"({"items":[{"c":"1","k":"button","t":"x"}]})",
        R"({"items":[{"c":100001,"k":"button","t":"x"}]})",
        R"({"items":[{"c":1e300,"k":"button","t":"x"}]})",
        R"({"items":[{"c":0,"k":"checkbox","t":"x","on":"yes"}]})",
        R"({"items":[{"t":"ok"},{"t":null}]})",
        R"({"items":[{"t":"unterminated)",
    };
    for (const char* json : cases) EXPECT_FALSE(PageText::parse(json)) << json;
}

// Too much content is cut and not refused, unlike malformed content: the page still parses and
// keeps its beginning.
TEST(PageTextSnapshot, KeepsAtMostItsLimits) {
    std::string many = R"({"items":[)";
    for (int i = 0; i < 5000; ++i) many += std::string(i ? "," : "") + R"({"t":"w"})";
    many += "]}";
    auto page = PageText::parse(many);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->items.size(), 4000u);

    // 70000 bytes of two-byte characters: cut at 65536 bytes, on a character boundary.
    std::string big = R"({"items":[{"t":")";
    for (int i = 0; i < 35000; ++i) big += "é";
    big += R"("},{"t":"after"}]})";
    page = PageText::parse(big);
    ASSERT_TRUE(page);
    // The item "after" is gone because the byte limit counts for the page as a whole, and the
    // first item has used it up.
    ASSERT_EQ(page->items.size(), 1u);
    EXPECT_EQ(page->items[0].text.size(), 65536u);
}

// Lays a page out and turns the lines into UTF-8 for comparing. `keys` maps a control's number to
// the key shown with it; a control missing from the map is drawn without one.
std::vector<std::string> layout(const PageText& page, int width, int maxLines, const std::map<int, char>& keys = {}) {
    std::vector<std::string> out;
    for (auto& line : layoutPageText(page, width, maxLines, keys)) out.push_back(TextMetrics::encodeUTF8(line));
    return out;
}

TEST(PageTextLayout, WrapsWordsAndKeepsControlsWhole) {
    PageText page{{{Kind::Text, "We  care about\nyour privacy.", -1, false},
                   {Kind::Break, "", -1, false},
                   {Kind::Button, "Accept all", 0, false},
                   {Kind::Button, "Reject", 1, false},
                   {Kind::Link, "Terms", 2, false},
                   {Kind::Checkbox, "", 3, true},
                   {Kind::Checkbox, "News", 4, false}}};
    // Each line has 16 cells. "We care about" takes 13, and " your" would make 18. The two buttons
    // need 14 + 1 + 10 = 25 and so stand on separate lines, while "[b →Terms] [d x]" is exactly 10
    // + 1 + 5 = 16. Control 4 has no key, so its box shows just the unchecked mark and the label.
    EXPECT_EQ(layout(page, 16, 10, {{0, '1'}, {1, '2'}, {2, 'b'}, {3, 'd'}}),
              (std::vector<std::string>{"We care about", "your privacy.", "[1 Accept all]", "[2 Reject]",
                                        "[b →Terms] [d x]", "[_ News]"}));
    // The layout stops after three lines and drops the remaining controls. With no keys given, the
    // button shows its label alone.
    EXPECT_EQ(layout(page, 16, 3), (std::vector<std::string>{"We care about", "your privacy.", "[Accept all]"}));
}

TEST(PageTextLayout, HostileTextIsMadeHarmlessAndCut) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        // Escape sequences lose their escape; what is left is plain text.
        {"r\x1b[1mt\x07", {"r [1mt"}},
        // A right-to-left override and zero-width characters are left out.
        {"ab\u202Ecd\u200Bef", {"abcdef"}},
        // A word longer than the box is broken across lines.
        {"xxxxxxxxxxxxxxxxxxxxxxxxx", {"xxxxxxxxxx", "xxxxxxxxxx", "xxxxx"}},
        // Wide characters take two cells each and are never split.
        {"日本語日本語", {"日本語日本", "語"}},
        // Line and paragraph separators are spaces.
        {"one\u2028two\u2029three", {"one two", "three"}},
    };
    // Ten cells hold five wide characters, so the sixth moves to the next line. "one two" takes 7,
    // and with " three" it would be 13. The trailing control character turns into a space that is
    // then dropped.
    for (auto& [text, expected] : cases)
        EXPECT_EQ(layout(PageText{{{Kind::Text, text, -1, false}}}, 10, 10), expected) << text;

    // A box one cell wide cannot show a wide character at all.
    EXPECT_EQ(layout(PageText{{{Kind::Text, "a語b", -1, false}}}, 1, 5), (std::vector<std::string>{"a", "b"}));

    PageText longLabel{{{Kind::Button, "A very long label\x1b[2J", 0, false}}};
    // A control is shortened inside its brackets and not wrapped: "[1 " takes 3 cells, "A very "
    // 7, the ellipsis and the bracket one each, 12 in all. The escape further on falls away with
    // the cut.
    EXPECT_EQ(layout(longLabel, 12, 5, {{0, '1'}}), (std::vector<std::string>{"[1 A very …]"}));
}

// A view whose page is given by the test; it records what is activated.
class PageView : public UIView, public TerminalPage {
public:
    explicit PageView(CGRect frame) : UIView(frame) {}
    // Returns the member itself, so the text a test assigns is what the screen reads. Controls are
    // recorded by number in the order they were activated, so tests can check both.
    const PageText& pageText() const override { return text; }
    void activatePageControl(int control) override { activated.push_back(control); }
    PageText text;
    std::vector<int> activated;
};

// Sets up a 20 x 10 cell screen over a 200 x 100 point window, with a Play button in the bottom
// row and the application's own keys. Tests add pages on top, read the drawn frame as a string and
// send keys to the screen.
class TerminalPages : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window_ = makeWindow();
        // Without insets the cell positions in the tests follow from the frames alone: points
        // divided by 10.
        window_->setSafeAreaInsets(UIEdgeInsetsZero);
        window_->setFrame(CGRectMake(0, 0, 200, 100));  // 20 x 10 cells: 10 x 10 points each
        root_ = window_->rootViewController()->view();
        root_->setFrame(window_->bounds());
        play_ = std::make_shared<UIButton>(UIButtonType::System, CGRectMake(0, 90, 60, 10));
        play_->setTitle("Play", UIControlStateNormal);
        play_->addAction(UIControlEventTouchUpInside, [this](UIControl&) { ++plays_; });
        root_->addSubview(play_);
        TerminalScreen::Options options;
        options.columns = 20;
        options.rows = 10;
        options.mode = TerminalScreen::OutputMode::Plain;
        // Output is thrown away, because the tests take the frame from renderFrame.
        options.write = [](const std::string&) {};
        options.reservedKeys = "q";
        screen_ = TerminalScreen::make(window_, options);
        // A key is tied to a control by its title: 'p' presses the button called "Play", and '1'
        // one called "Choice 1". No "Choice" button exists at first, yet the digits count as the
        // application's, which decides the letters a page is given.
        std::map<char, std::string> keys{{'p', "Play"}};
        for (char digit = '1'; digit <= '9'; ++digit) keys[digit] = "Choice " + std::string(1, digit);
        screen_->setKeyMap(keys);
        screen_->setOtherKeyHandler([this](char key) { otherKeys_ += key; });
    }

    // Adds the page as the last subview, so it lies over everything added before it. The text is
    // set before the page joins the view tree, and pump runs before the caller draws.
    std::shared_ptr<PageView> addPage(CGRect frame, PageText text) {
        auto page = std::make_shared<PageView>(frame);
        page->text = std::move(text);
        root_->addSubview(page);
        pump();
        return page;
    }

    static PageText threeButtons() {
        return {{{Kind::Button, "A", 0, false}, {Kind::Button, "B", 1, false}, {Kind::Button, "C", 2, false}}};
    }

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> root_;
    std::shared_ptr<UIButton> play_;
    std::shared_ptr<TerminalScreen> screen_;
    // Counts how often the Play button fired, so tests can tell a key that reached the application
    // from one a page took.
    int plays_ = 0;
    std::string otherKeys_;
};

TEST_F(TerminalPages, APageIsDrawnInItsFrameClippedAndItsKeysAvoidTheApplications) {
    // 10 x 3 cells from column 5, row 2.
    auto page = addPage(CGRectMake(50, 20, 100, 30),
                        {{{Kind::Text, "Top line and text that runs on", -1, false},
                          {Kind::Break, "", -1, false},
                          {Kind::Button, "A", 0, false},
                          {Kind::Link, "B", 1, false}}});
    // The page's ten columns break the text after "Top line", "and text" and "that runs". Its
    // three rows are then full, so "on" and both controls are not drawn. Spaces at the end of a
    // row are left out of the frame.
    const std::string expected =
        "\n"
        "\n"
        "     Top line\n"
        "     and text\n"
        "     that runs\n"
        "\n";
    EXPECT_TRUE(screen_->renderFrame().starts_with(expected)) << screen_->renderFrame();

    // Taller: the controls show, keyed after the digits, p and q.
    page->setFrame(CGRectMake(50, 20, 100, 60));
    pump();
    const std::string taller = screen_->renderFrame();
    // The key map claims 1 to 9, so the first control gets '0' and the next 'a'. They stand on two
    // lines because "[0 A] [a →B]" would take 12 cells of 10.
    EXPECT_NE(taller.find("     [0 A]\n"), std::string::npos) << taller;
    EXPECT_NE(taller.find("     [a →B]\n"), std::string::npos) << taller;
    EXPECT_TRUE(screen_->handleKey('a'));
    EXPECT_TRUE(screen_->handleKey('0'));
    // The link was pressed first and the button second, hence 1 before 0.
    EXPECT_EQ(page->activated, (std::vector<int>{1, 0}));
    // The application's keys still do what they did.
    EXPECT_TRUE(screen_->handleKey('p'));
    EXPECT_EQ(plays_, 1);
    // 'q' is reserved, so it goes to the handler for other keys and not to a page or a control.
    screen_->handleKey('q');
    EXPECT_EQ(otherKeys_, "q");
}

TEST_F(TerminalPages, APageHidesWhatLiesUnderItsFrame) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 20, 200, 10));
    label->setText("abcdefghijklmnopqrst");
    root_->addSubview(label);
    // 10 x 3 cells from column 5, row 1, over the middle of the label.
    addPage(CGRectMake(50, 10, 100, 30), {{{Kind::Text, "Hi", -1, false}}});
    // The page covers columns 5 to 14 of rows 1 to 3. Its text fills just row 1, yet the letters f
    // to o of the label in row 2 are blanked too: the whole frame hides what is beneath it, not
    // merely the cells with text.
    const std::string expected =
        "\n"
        "     Hi\n"
        "abcde          pqrst\n"
        "\n";
    EXPECT_TRUE(screen_->renderFrame().starts_with(expected)) << screen_->renderFrame();
}

TEST_F(TerminalPages, APageCoveringTheWindowTakesTheKeysWhileShown) {
    auto banner = addPage(CGRectMake(0, 0, 200, 20), threeButtons());
    // Added after the banner, so it lies on top. Both pages have the same buttons, and the lists
    // of activated controls tell which one a key reached.
    auto cover = addPage(window_->bounds(), threeButtons());
    const std::string frame = screen_->renderFrame();
    // Numbering starts at 1 here, since the digits are not kept for the application while a page
    // covers the window.
    EXPECT_TRUE(frame.starts_with("[1 A] [2 B] [3 C]\n")) << frame;
    EXPECT_EQ(frame.find("keys:"), std::string::npos) << "the application's keys are set aside";

    EXPECT_TRUE(screen_->handleKey('1'));
    EXPECT_TRUE(screen_->handleKey('3'));
    EXPECT_EQ(cover->activated, (std::vector<int>{0, 2}));
    EXPECT_TRUE(banner->activated.empty()) << "the page under the cover gets no keys";
    EXPECT_FALSE(screen_->handleKey('p')) << "the application's control lies under the cover";
    EXPECT_EQ(plays_, 0);
    screen_->handleKey('q');
    EXPECT_EQ(otherKeys_, "q") << "a reserved key still reaches the application";

    cover->setHidden(true);
    pump();
    // The digits are still in the key map, but no "Choice" button is on screen, so the line lists
    // Play alone.
    EXPECT_TRUE(screen_->renderFrame().ends_with("keys:  p Play\n")) << "the key line lists the controls on screen again";
    EXPECT_TRUE(screen_->handleKey('p'));
    EXPECT_EQ(plays_, 1);
    EXPECT_TRUE(screen_->handleKey('0'));
    EXPECT_TRUE(screen_->handleKey('b'));
    // With the cover hidden, the banner's buttons are keyed 0, a and b, as the digits are the
    // application's again; '0' and 'b' are the first and the third.
    EXPECT_EQ(banner->activated, (std::vector<int>{0, 2}));
}

TEST_F(TerminalPages, AControlDrawnOverTheCoveringPageKeepsItsKey) {
    auto cover = addPage(window_->bounds(), threeButtons());
    // Like a full-screen ad's close button, in the corner over the page.
    int closes = 0;
    // Three cells wide from column 17. The page's line "[2 A] [3 B] [4 C]" fills columns 0 to 16,
    // so the button hides none of it. The title "Choice 1" ties it to the key '1'.
    auto close = std::make_shared<UIButton>(UIButtonType::System, CGRectMake(170, 0, 30, 10));
    close->setTitle("Choice 1", UIControlStateNormal);
    close->addAction(UIControlEventTouchUpInside, [&closes](UIControl&) { ++closes; });
    // Added after the cover and so above it, which is what keeps its key working while Play,
    // beneath the cover, loses its own.
    root_->addSubview(close);
    pump();
    const std::string frame = screen_->renderFrame();
    // Just '1' is taken, because its button can be reached. The other digits have no control on
    // screen and go to the page, starting from 2.
    EXPECT_TRUE(frame.starts_with("[2 A] [3 B] [4 C]")) << "the page's keys go round the control's: " << frame;
    EXPECT_TRUE(frame.ends_with("keys:  1 Choice 1\n")) << frame;

    EXPECT_TRUE(screen_->handleKey('1'));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(screen_->handleKey('2'));
    // '2' is the page's first button, control 0: a key's digit and the control's number are
    // independent of each other.
    EXPECT_EQ(cover->activated, (std::vector<int>{0}));
    EXPECT_FALSE(screen_->handleKey('p')) << "the application's control still lies under the cover";
    EXPECT_EQ(plays_, 0);
}

}  // namespace
}  // namespace platform::testing

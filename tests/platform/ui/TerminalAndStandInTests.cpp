/*
 * Draws a small window as text through a TerminalScreen and checks the pictures, when they are
 * written and how key presses become taps. The fixture builds a panel with a title above a button,
 * and a plain-mode screen that collects its output in a vector. Tests either call renderFrame for
 * a picture at once, or start the screen and move the clock with pump and advance to see when it
 * writes. The last two tests use the same window for the share sheet and the audio route picker.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "UITestSupport.h"
#include "platform/ui/kit/AVRoutePickerView.h"
#include "platform/ui/kit/ControlLookup.h"
#include "platform/ui/kit/TouchHold.h"
#include "platform/ui/kit/UIActivityViewController.h"
#include "platform/ui/kit/UIAlertController.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/terminal/TerminalScreen.h"

namespace platform::testing {
namespace {

class Terminal : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window_ = makeWindow();
        window_->setSafeAreaInsets(UIEdgeInsetsZero);
        window_->setFrame(CGRectMake(0, 0, 200, 100));  // 20 x 10 cells: 10 x 10 points each
        auto root = window_->rootViewController()->view();
        root->setFrame(window_->bounds());
        // In cells of 10 points the panel fills rows 0 to 5, the title takes row 2 and columns 2
        // to 17, and the button starts at row 7, column 2. The expected pictures and titleRow
        // depend on these positions.
        panel_ = UIView::make(CGRectMake(0, 0, 200, 60));
        panel_->setBackgroundColor(UIColor::white());
        root->addSubview(panel_);
        title_ = std::make_shared<UILabel>(CGRectMake(20, 20, 160, 10));
        title_->setText("On air");
        title_->setTextAlignment(NSTextAlignment::Center);
        panel_->addSubview(title_);
        play_ = std::make_shared<UIButton>(UIButtonType::System, CGRectMake(20, 70, 80, 20));
        play_->setTitle("Play", UIControlStateNormal);
        root->addSubview(play_);
        // A tap shows as a changed title, which is how the key tests tell whether a key reached
        // the button.
        play_->addAction(UIControlEventTouchUpInside, [this](UIControl&) { title_->setText("Playing"); });
        pump();
        TerminalScreen::Options options;
        options.columns = 20;
        options.rows = 10;
        options.mode = TerminalScreen::OutputMode::Plain;
        options.write = [this](const std::string& s) { written_.push_back(s); };
        screen_ = TerminalScreen::make(window_, options);
        screen_->setKeyMap({{'p', "Play"}});
    }
    // A screen of the same size in terminal mode, writing into `out`.
    std::shared_ptr<TerminalScreen> terminalModeScreen(std::vector<std::string>& out) {
        TerminalScreen::Options options;
        options.columns = 20;
        options.rows = 10;
        options.mode = TerminalScreen::OutputMode::Terminal;
        // Keeps a reference to the caller's vector, which therefore has to outlive the screen; the
        // tests declare it before the screen.
        options.write = [&out](const std::string& s) { out.push_back(s); };
        return TerminalScreen::make(window_, options);
    }
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> panel_;
    std::shared_ptr<UILabel> title_;
    std::shared_ptr<UIButton> play_;
    std::shared_ptr<TerminalScreen> screen_;
    std::vector<std::string> written_;
};

TEST_F(Terminal, DrawsBoxesTextAndButtonStates) {
    // "On air" is 6 cells wide in a label of 16, so it starts 5 cells in, at column 7. The key
    // line follows the ten rows of the picture.
    const std::string expected =
        "┌──────────────────┐\n"
        "│                  │\n"
        "│      On air      │\n"
        "│                  │\n"
        "│                  │\n"
        "└──────────────────┘\n"
        "\n"
        "  [ Play ]\n"
        "\n"
        "\n"
        "keys:  p Play\n";
    EXPECT_EQ(screen_->renderFrame(), expected);
    // The brackets carry the button's state: square when normal, round when disabled, angled when
    // highlighted.
    play_->setEnabled(false);
    EXPECT_NE(screen_->renderFrame().find("( Play )"), std::string::npos);
    play_->setEnabled(true);
    play_->setHighlighted(true);
    EXPECT_NE(screen_->renderFrame().find("< Play >"), std::string::npos);
    play_->setHighlighted(false);
    title_->setText("a\x1b[2Jb");  // a title from outside cannot clear the screen
    // The escape character is replaced by a space, and the rest of the sequence stays as harmless
    // plain text.
    EXPECT_NE(screen_->renderFrame().find("a [2Jb"), std::string::npos);
    EXPECT_EQ(screen_->renderFrame().find('\x1b'), std::string::npos);
    // Hiding the panel also removes the title inside it from the picture.
    panel_->setHidden(true);
    EXPECT_EQ(screen_->renderFrame().find("On air"), std::string::npos);
}

// The row of the panel that holds the title, as the screen draws it.
std::string titleRow(const std::string& frame) {
    // Skips two line breaks to reach row 2, so it fits only while the title stays at y 20 with
    // rows of 10 points.
    size_t start = 0;
    for (int row = 0; row < 2; ++row) start = frame.find('\n', start) + 1;
    return frame.substr(start, frame.find('\n', start) - start);
}

// Control characters, including the two-byte ones from U+0080 up, turn into one space each, while
// marks that change the text direction vanish without leaving a cell. The centring counts what
// remains: "On air 1m" has 9 cells.
TEST_F(Terminal, TitlesFromOutsideCannotDriveReorderOrOverflowTheScreen) {
    struct Case {
        const char* title;
        const char* row;
    };
    // The split literals end the hex escapes, which would otherwise take in the "a" or "1" that
    // follows. The long Latin title starts at column 2 and has 18 cells to the edge: 17 characters
    // and the ellipsis, over the panel's border. Chinese characters take two cells each, so eight
    // fill columns 2 to 17 and the ellipsis takes column 18; a ninth would leave it no room, and
    // the border at column 19 stays.
    const Case cases[] = {
        {"On\x1b[2J air", "│    On [2J air    │"},
        {"On\u202E air\u202C", "│      On air      │"},
        {"\u2067On air\u2069\u200F", "│      On air      │"},
        {"On\xC2\x85" "air\xC2\x9B" "1m", "│    On air 1m     │"},
        // Too long for the label, which does not clip: cut at the screen's edge.
        {"Quillmere Productions Radio", "│ Quillmere Product…"},
        {"中文中文中文中文中文中文", "│ 中文中文中文中文…│"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        title_->setText(c.title);
        EXPECT_EQ(titleRow(screen_->renderFrame()), c.row);
    }
}

TEST_F(Terminal, ALabelShowsOnlyTheLinesItsFrameHolds) {
    // Zero lifts the limit on lines, so what cuts the text is the label's height of 10 points, one
    // row. The ellipsis marks the lines left out.
    title_->setNumberOfLines(0);
    title_->setText("Line one\nLine two\nLine three");
    const std::string frame = screen_->renderFrame();
    EXPECT_EQ(titleRow(frame), "│    Line one…     │");
    EXPECT_EQ(frame.find("Line two"), std::string::npos);
    EXPECT_EQ(frame.find("Line three"), std::string::npos);
    EXPECT_NE(frame.find("[ Play ]"), std::string::npos);
}

// The last line of a picture.
std::string keyLineOf(const std::string& frame) {
    // Expects the frame to end with a line break. The search starts one character before it, and
    // the length leaves it out: in "ab\ncd\n" the break is found at 2 and the result is "cd".
    const size_t start = frame.rfind('\n', frame.size() - 2);
    return frame.substr(start + 1, frame.size() - start - 2);
}

TEST_F(Terminal, TheKeyLineIsCutToTheScreenWidth) {
    screen_->setKeyNames({{'p', "play or pause the station\u202E\x1b[2J"}});
    // Exactly 20 cells: 9 for "keys:  p ", 10 for the start of the name and 1 for the ellipsis.
    EXPECT_EQ(keyLineOf(screen_->renderFrame()), "keys:  p play or pa…");
}

TEST_F(Terminal, TheKeyLineListsTheKeysThatActNow) {
    std::vector<std::string> out;
    TerminalScreen::Options options;
    options.columns = 40;
    options.rows = 10;
    options.mode = TerminalScreen::OutputMode::Plain;
    // Built without a write callback, because this test never starts the screen and takes its
    // pictures from renderFrame.
    auto screen = TerminalScreen::make(window_, options);
    // The key map ties a key to a control by name, and the key names give the words for the key
    // line. A mapped key is listed only while its control can be tapped; 'q' is not in the map, so
    // it stays listed throughout.
    screen->setKeyMap({{'1', "Choice 1"}, {'p', "Play"}, {'s', "Stop"}});
    screen->setKeyNames({{'1', ""}, {'p', "play"}, {'s', "stop"}, {'q', "quit"}});
    EXPECT_EQ(keyLineOf(screen->renderFrame()), "keys:  p play  q quit") << "no Stop, no Choice 1 on screen";

    // A choice is named by what it shows.
    auto choice = std::make_shared<UIButton>(UIButtonType::System, CGRectMake(110, 70, 80, 20));
    choice->setTitle("Rock\x1b[2J", UIControlStateNormal);
    // The map finds the button by this identifier, while the key line shows its title, with the
    // escape character made a space as in any other text.
    choice->setAccessibilityIdentifier("Choice 1");
    window_->rootViewController()->view()->addSubview(choice);
    pump();
    EXPECT_EQ(keyLineOf(screen->renderFrame()), "keys:  1 Rock [2J  p play  q quit");

    // An opaque view over the controls hides them and their keys; the key outside the map stays.
    auto cover = UIView::make(CGRectMake(0, 60, 200, 40));
    cover->setBackgroundColor(UIColor::white());
    window_->rootViewController()->view()->addSubview(cover);
    pump();
    const std::string covered = screen->renderFrame();
    EXPECT_EQ(keyLineOf(covered), "keys:  q quit");
    EXPECT_EQ(covered.find("Play"), std::string::npos) << covered;
    EXPECT_EQ(covered.find("Rock"), std::string::npos) << covered;

    // A dimming view lets what is behind show, but takes the taps.
    cover->setBackgroundColor(UIColor::black().withAlphaComponent(0.2));
    pump();
    const std::string dimmed = screen->renderFrame();
    EXPECT_EQ(keyLineOf(dimmed), "keys:  q quit");
    EXPECT_NE(dimmed.find("Play"), std::string::npos) << dimmed;
}

// While a controller comes or goes the window takes no touches: the key line offers no control
// then, and a key for one taps nothing.
TEST_F(Terminal, NoControlKeyIsOfferedOrTapsWhileTheWindowTakesNoTouches) {
    TerminalScreen::Options options;
    options.columns = 40;
    options.rows = 10;
    options.mode = TerminalScreen::OutputMode::Plain;
    auto screen = TerminalScreen::make(window_, options);
    screen->setKeyMap({{'p', "Play"}});
    screen->setKeyNames({{'p', "play"}, {'q', "quit"}});

    // Needs the matching endHoldingTouches below before a key can tap again.
    beginHoldingTouches(*window_);
    EXPECT_EQ(keyLineOf(screen->renderFrame()), "keys:  q quit");
    // False tells the caller that the key did nothing. The title is read after a pump, so a tap
    // that came late would show too.
    EXPECT_FALSE(screen->handleKey('p'));
    pump();
    EXPECT_EQ(title_->text(), "On air");

    endHoldingTouches(*window_);
    EXPECT_EQ(keyLineOf(screen->renderFrame()), "keys:  p play  q quit");
    EXPECT_TRUE(screen->handleKey('p'));
    // Read without a pump: the button's action has run by the time handleKey returns.
    EXPECT_EQ(title_->text(), "Playing");
}

TEST_F(Terminal, PlainModeWritesChangedFramesAtMostOnceASecondAndKeysTapControls) {
    screen_->start();
    // Starting writes the first frame at once, and the one-second spacing counts from here.
    ASSERT_EQ(written_.size(), 1u);
    pump();
    EXPECT_EQ(written_.size(), 1u);  // nothing changed
    EXPECT_FALSE(screen_->handleKey('x'));  // not in the key map
    // With 'A' mapped, an arrow key whose last byte leaked through as a letter would tap Play.
    screen_->setKeyMap({{'p', "Play"}, {'A', "Play"}});
    screen_->feedInput("\x1b[A\x1bOA");  // arrow keys: escape sequences, not 'A'
    EXPECT_EQ(title_->text(), "On air");
    screen_->setKeyMap({{'p', "Play"}});
    screen_->feedInput("p");
    EXPECT_EQ(title_->text(), "Playing");
    // The tap changed the title right after the first frame, so the new picture is held back until
    // a second has passed.
    pump();
    EXPECT_EQ(written_.size(), 1u) << "a change within a second of the last frame waits";
    advance(0.5);
    title_->setText("Playing on");
    pump();
    EXPECT_EQ(written_.size(), 1u);
    // Completes the second since the first frame, so the held picture goes out with the latest
    // title.
    advance(0.5);
    ASSERT_EQ(written_.size(), 2u) << "the changes of that second come as one frame";
    EXPECT_NE(written_[1].find("Playing on"), std::string::npos);
    EXPECT_EQ(written_[1].rfind("\n\n"), written_[1].size() - 2);  // a plain frame ends with an empty line

    // Lets more than a second pass, so the next change has nothing to wait for.
    advance(2);
    title_->setText("Paused");
    pump();
    ASSERT_EQ(written_.size(), 3u) << "after a quiet second a change is written at once";
    // Comes within the second after "Paused", so it is still held when stop is called, and stop
    // has to write it.
    title_->setText("Stopping");
    pump();
    screen_->stop();
    ASSERT_EQ(written_.size(), 4u) << "stopping writes what is still unwritten";
    EXPECT_NE(written_[3].find("Stopping"), std::string::npos);
    // After stop neither a change nor the passing of time writes a frame.
    title_->setText("Stopped");
    advance(2);
    EXPECT_EQ(written_.size(), 4u);
}

TEST_F(Terminal, PlainModeDrawsAFrameDueWithinMillisecondsWithTheCommitAtHand) {
    screen_->start();
    ASSERT_EQ(written_.size(), 1u);
    // The change at 0.5 s is held for a frame due at 1 s.
    advance(0.5);
    title_->setText("Half");
    pump();
    ASSERT_EQ(written_.size(), 1u);
    // At 0.997 s the frame is so close that the commit draws it itself, which saves a second frame
    // 3 ms later.
    advance(0.497);  // 3 ms before the frame is due
    title_->setText("Almost");
    pump();
    ASSERT_EQ(written_.size(), 2u);
    EXPECT_NE(written_[1].find("Almost"), std::string::npos);
    // The next frame is due a second after that one, not at the first one's timer.
    title_->setText("Later");
    pump();
    // Passes 1 s, when the first frame's timer would have run out, and ends at 1.897 s. The next
    // frame is due at 0.997 + 1 = 1.997 s, which the following step reaches.
    advance(0.9);
    EXPECT_EQ(written_.size(), 2u);
    advance(0.1);
    ASSERT_EQ(written_.size(), 3u);
    EXPECT_NE(written_[2].find("Later"), std::string::npos);
}

TEST_F(Terminal, KeysOutsideTheMapGoToTheOtherKeyHandler) {
    std::string others;
    screen_->setOtherKeyHandler([&](char key) { others += key; });
    // 'p' taps Play and does not reach the handler; 'q' and 'z' are in no map and do. The bytes
    // from the escape to '~' count as one sequence and reach neither.
    screen_->feedInput("pq\x1b[1~z");  // a function key's sequence holds a digit: not a key
    EXPECT_EQ(title_->text(), "Playing");
    EXPECT_EQ(others, "qz");
}

TEST_F(Terminal, TerminalModeClearsAndRedraws) {
    std::vector<std::string> out;
    auto tty = terminalModeScreen(out);
    tty->setKeyMap({{'p', "Play"}});
    tty->start();
    ASSERT_EQ(out.size(), 1u);
    // The frame starts by moving the cursor home and clearing the screen, so it replaces the
    // picture before it.
    EXPECT_EQ(out[0].rfind("\x1b[H\x1b[2J", 0), 0u);
    // Ten rows of picture and the key line, with no new line after it: one more would scroll the
    // first row off a terminal of eleven rows.
    EXPECT_EQ(std::count(out[0].begin(), out[0].end(), '\n'), 10);
    EXPECT_TRUE(out[0].ends_with("keys:  p Play")) << out[0];
    // Moving text is redrawn from the display link without any commit.
    auto move = CABasicAnimation::animationWithKeyPath("position.x");
    // 100 is where the title's centre already lies (20 + 160 / 2), so the move starts in place.
    move->setFromValue(100.0);
    move->setToValue(0.0);
    move->setDuration(1);
    title_->layer()->addAnimation(move, "move");
    pump();
    // Counted after the pump that commits the animation, so the frames that follow come from the
    // passing of time alone.
    const size_t before = out.size();
    advance(0.5);
    EXPECT_GT(out.size(), before);
    tty->stop();
}

TEST_F(Terminal, TerminalModeDrawsCommitsOnTheDisplayLinkOnly) {
    std::vector<std::string> out;
    auto tty = terminalModeScreen(out);
    tty->start();
    ASSERT_EQ(out.size(), 1u);
    // Compared after the loop, to prove that the pumps really committed; otherwise the missing
    // output would show nothing.
    const uint64_t commitsBefore = CATransaction::commitCount();
    for (int i = 0; i < 20; ++i) {
        title_->setText("Step " + std::to_string(i));
        pump();
    }
    ASSERT_GE(CATransaction::commitCount(), commitsBefore + 20);
    EXPECT_EQ(out.size(), 1u) << "commits alone write nothing";
    advance(0.1);  // the display link's next frame
    ASSERT_EQ(out.size(), 2u) << "the commits between two frames come as one";
    EXPECT_NE(out[1].find("Step 19"), std::string::npos);
    // The display link goes on running, but a picture equal to the last one is dropped.
    advance(0.1);
    EXPECT_EQ(out.size(), 2u) << "an unchanged picture is not written again";
    title_->setText("Stopping");
    pump();
    tty->stop();
    // Two writes come from stop: the held picture, then a single line break, because a terminal
    // frame ends without one.
    ASSERT_EQ(out.size(), 4u) << "stopping writes what is still unwritten";
    EXPECT_NE(out[2].find("Stopping"), std::string::npos);
    EXPECT_EQ(out[3], "\n") << "and ends the picture's last line, for the shell";
}

TEST_F(Terminal, ShareSheetRecordsAndShowsItsItems) {
    // The log is shared by the whole class, so entries of earlier tests have to go before the
    // count below.
    UIActivityViewController::clearSharedItemsLog();
    auto share = std::make_shared<UIActivityViewController>(
        std::vector<Value>{"Listen to Radio 100%", "https://apps.example/app"});
    std::vector<std::pair<std::string, bool>> completions;
    share->setCompletionWithItemsHandler([&](const std::string& type, bool done) { completions.emplace_back(type, done); });
    EXPECT_EQ(share->modalPresentationStyle(), UIModalPresentationStyle::PageSheet);
    window_->rootViewController()->presentViewController(share, true);
    // The items are logged on presentation, before the transition has run.
    ASSERT_EQ(UIActivityViewController::sharedItemsLog().size(), 1u);
    EXPECT_EQ(UIActivityViewController::sharedItemsLog()[0][0], Value("Listen to Radio 100%"));
    // The sheet has to finish coming in before Close is tapped, as the window takes no touches
    // during a transition.
    advance(kTransitionDuration);
    // Its view shows the items as text.
    bool found = false;
    for (auto& v : share->view()->subviews())
        if (auto l = std::dynamic_pointer_cast<UILabel>(v); l && l->text() == "https://apps.example/app") found = true;
    EXPECT_TRUE(found);
    ASSERT_TRUE(tapControlNamed(*window_, "Close"));
    advance(kTransitionDuration);
    // Closing without a choice still calls the handler, exactly once and with false for done.
    EXPECT_EQ(completions, (std::vector<std::pair<std::string, bool>>{{"", false}}));
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), nullptr);
}

TEST_F(Terminal, RoutePickerListsOutputsAndRecordsTheChoice) {
    // The name is the second field between tabs. A line without tabs is skipped, and the last line
    // shows that the fields after the third may be absent.
    EXPECT_EQ(AVRoutePickerView::parseSinkList("0\talsa_output.pci.analog-stereo\tmodule-alsa-card.c\ts16le 2ch 44100Hz\tSUSPENDED\n"
                                               "garbage line\n"
                                               "1\tbluez_sink.headset\tmodule-bluez5-device.c\n"),
              (std::vector<std::string>{"alsa_output.pci.analog-stereo", "bluez_sink.headset"}));
    // A source that finds nothing still leaves one route to show, "Speaker".
    AVRoutePickerView::setRouteSource([] { return std::vector<std::string>{}; });
    EXPECT_EQ(AVRoutePickerView::availableRoutes(), std::vector<std::string>{"Speaker"});
    AVRoutePickerView::setRouteSource([] { return std::vector<std::string>{"Speaker", "Headphones"}; });
    auto picker = std::make_shared<AVRoutePickerView>(CGRectMake(150, 70, 30, 20));
    picker->setTintColor(UIColor::red_());
    picker->setTransform(CGAffineTransformMakeScale(1.3, 1.3));
    window_->rootViewController()->view()->addSubview(picker);
    pump();
    EXPECT_NE(screen_->renderFrame().find("◭"), std::string::npos) << "the button shows its symbol";
    ASSERT_TRUE(tapControlNamed(*window_, "Audio output"));
    auto sheet = std::dynamic_pointer_cast<UIAlertController>(window_->rootViewController()->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    // One action for each of the two routes, and one more.
    ASSERT_EQ(sheet->actions().size(), 3u);
    advance(kTransitionDuration);
    EXPECT_TRUE(sheet->tapActionWithTitle("Headphones"));
    pump();
    EXPECT_EQ(picker->selectedRoute(), "Headphones");
    // The route source is static and would stay in force for later tests, so it is reset here.
    AVRoutePickerView::setRouteSource(nullptr);
}

}  // namespace
}  // namespace platform::testing

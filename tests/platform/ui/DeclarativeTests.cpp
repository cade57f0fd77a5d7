/*
 * Renders small declarative screens into real views and checks the outcome: frames, labels,
 * animations, presented controllers and callbacks. host() puts a root view into a hosting
 * controller inside a window and runs one turn. A test then changes state or taps a control, calls
 * pump() so that the change is rendered, and looks up the result by accessibility identifier.
 * Tests reach a component's state through a pointer caught in the ComponentView callback. Expected
 * frames assume a 390 x 844 screen whose safe area starts at y = 47 and is 763 high.
 */
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "UITestSupport.h"
#include "platform/ui/declarative/HostingController.h"
#include "platform/ui/kit/ControlLookup.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UILabel.h"

namespace platform::testing {
namespace {

using namespace platform::declarative;

class Declarative : public UITest {
protected:
    // Replaces window_, so a second call within one test starts from a new screen. The pump lets
    // the first render and its appear callbacks happen before the controller is returned.
    std::shared_ptr<HostingController> host(View root) {
        auto h = std::make_shared<HostingController>(std::move(root));
        window_ = makeWindow(h);
        pump();
        return h;
    }
    std::string labelText(HostingController& h, const std::string& id) {
        auto v = std::dynamic_pointer_cast<UILabel>(h.viewWithIdentifier(id));
        return v && v->text() ? *v->text() : "<none>";
    }
    std::shared_ptr<UIWindow> window_;
};

// Searches depth first, a view before its subviews, and returns the first match or null. It reads
// the identifiers of the real views, which suits wrapped views that set their own.
std::shared_ptr<UIView> findByIdentifier(UIView& root, const std::string& id) {
    if (root.accessibilityIdentifier() == id) return root.sharedView();
    for (auto& s : root.subviews())
        if (auto found = findByIdentifier(*s, id)) return found;
    return nullptr;
}

// Counts the runs of body(), to tell one render for several changes from one render per change.
// The count is a plain int and not a State, so raising it inside body() asks for no further
// render.
struct Counter : Component {
    State<int> count{this, 0};
    int evaluations = 0;
    View body() override {
        evaluations++;
        return VStack({Text("Count " + std::to_string(count.get())).accessibilityIdentifier("count"),
                       Button("Add", [this] { count.set(count.get() + 1); })});
    }
};

TEST_F(Declarative, StateChangeReevaluatesTheBodyOnce) {
    Counter* counter = nullptr;
    auto h = host(ComponentView<Counter>([&](Counter& c) { counter = &c; }));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(labelText(*h, "count"), "Count 0");
    const int before = counter->evaluations;
    ASSERT_TRUE(tapControlNamed(*window_, "Add"));
    // The second tap already reads 1 from the state, since set() stores the value at once and the
    // rendering alone waits. The label therefore goes from "Count 0" straight to "Count 2".
    ASSERT_TRUE(tapControlNamed(*window_, "Add"));
    EXPECT_EQ(labelText(*h, "count"), "Count 0");  // renders on the next turn
    pump();
    EXPECT_EQ(labelText(*h, "count"), "Count 2");
    EXPECT_EQ(counter->evaluations, before + 1);
}

TEST_F(Declarative, ABackgroundLiesBeneathItsContent) {
    int taps = 0;
    auto h = host(Button("Go", [&] { ++taps; })
                      .frame(44, 44)
                      .background(ColorView(UIColor::gray()).accessibilityIdentifier("circle")));
    ASSERT_TRUE(tapControlNamed(*window_, "Go"));
    EXPECT_EQ(taps, 1);
    auto circle = h->viewWithIdentifier("circle");
    ASSERT_TRUE(circle && circle->superview());
    const auto& siblings = circle->superview()->subviews();
    EXPECT_EQ(siblings.front(), circle) << "drawn first, under the button";
}

struct Model : ObservableObject {
    Published<std::string> title{this, "first"};
};

TEST_F(Declarative, PublishedValuesAnnounceBeforeTheyChange) {
    auto model = std::make_shared<Model>();
    std::vector<std::string> seenAtAnnouncement;
    auto a = model->objectWillChange().sink([&] { seenAtAnnouncement.push_back(model->title.get()); });
    auto b = model->title.publisher().sink([&](const std::string& next) {
        seenAtAnnouncement.push_back(model->title.get() + "->" + next);
    });
    model->title.set("second");
    // The object's announcement comes before the title's own, and both find the old value still in
    // place. Subscribing by itself delivers nothing, or the list would be longer.
    EXPECT_EQ(seenAtAnnouncement, (std::vector<std::string>{"first", "first->second"}));
    EXPECT_EQ(model->title.get(), "second");
    a.cancel();
    model->title.set("third");
    // After the cancel the title's own subscription is the one left, and it adds a single entry: 2
    // + 1 = 3.
    EXPECT_EQ(seenAtAnnouncement.size(), 3u);
}

struct TitleScreen : Component {
    // Takes a factory and not an object, so that the model can be made once and kept through later
    // renders.
    StateObject<Model> model{this, [] { return std::make_shared<Model>(); }};
    View body() override { return Text(model->title.get()).accessibilityIdentifier("title"); }
};

TEST_F(Declarative, StateObjectChangesRerender) {
    TitleScreen* screen = nullptr;
    auto h = host(ComponentView<TitleScreen>([&](TitleScreen& s) { screen = &s; }));
    EXPECT_EQ(labelText(*h, "title"), "first");
    auto model = screen->model.get();
    model->title.set("news");
    pump();
    EXPECT_EQ(labelText(*h, "title"), "news");
    // The object is made once per component instance.
    h->update();
    EXPECT_EQ(screen->model.get(), model);
}

// The binding works both ways: the button opens the sheet by setting showing to true, and a
// dismissal sets it back to false. The last closure runs when the sheet has gone.
struct SheetScreen : Component {
    State<bool> showing{this, false};
    int dismissals = 0;
    View body() override {
        return Button("Menu", [this] { showing.set(true); })
            .sheet(showing.binding(),
                   [] {
                       return NavigationView(Text("Items").accessibilityIdentifier("items").navigationTitle("Menu"))
                           .presentationDetents({UISheetDetent::Medium});
                   },
                   [this] { dismissals++; });
    }
};

TEST_F(Declarative, SheetBecomesAPresentedControllerAndDismissesThroughItsBinding) {
    SheetScreen* screen = nullptr;
    auto h = host(ComponentView<SheetScreen>([&](SheetScreen& s) { screen = &s; }));
    EXPECT_EQ(h->presentedViewController(), nullptr);
    ASSERT_TRUE(tapControlNamed(*window_, "Menu"));
    pump();
    auto sheet = h->presentedSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(h->presentedViewController(), sheet);
    EXPECT_EQ(sheet->sheetPresentationController()->detents(), std::vector<UISheetDetent>{UISheetDetent::Medium});
    // The frame is read after the transition is over. The medium detent takes half the height
    // here: 844 / 2 = 422.
    advance(kTransitionDuration);
    EXPECT_EQ(sheet->view()->frame(), CGRectMake(0, 422, 390, 422));
    // The sheet's navigation bar sits at its top; its content below it.
    EXPECT_EQ(sheet->frameOfIdentifier("navigation-bar"), CGRectMake(0, 422, 390, 44));

    // Interactive dismissal clears the binding and runs onDismiss after the transition.
    EXPECT_TRUE(h->dismissPresentedSheet());
    EXPECT_FALSE(screen->showing.get());
    // The binding is cleared at once, while the callback waits until the transition has run.
    EXPECT_EQ(screen->dismissals, 0);
    advance(kTransitionDuration);
    EXPECT_EQ(screen->dismissals, 1);
    EXPECT_EQ(h->presentedViewController(), nullptr);
}

// A new Probe is built at each run of body(), so the counters are shared pointers: all copies add
// to the same numbers, which the test reads through the component.
struct Probe {
    int value;
    std::shared_ptr<int> makes, updates;
    std::shared_ptr<UILabel> makeUIView(std::shared_ptr<void>& coordinator) {
        ++*makes;
        // The coordinator is stored without its type. updateUIView casts it back to int, and
        // static_pointer_cast does not check, so the two methods must agree on the type.
        coordinator = std::make_shared<int>(42);
        return std::make_shared<UILabel>();
    }
    void updateUIView(UILabel& label, std::shared_ptr<void>& coordinator) {
        ++*updates;
        label.setText(std::to_string(value) + "/" + std::to_string(*std::static_pointer_cast<int>(coordinator)));
        label.setAccessibilityIdentifier("probe");
    }
};

struct ProbeScreen : Component {
    State<int> value{this, 1};
    std::shared_ptr<int> makes = std::make_shared<int>(0), updates = std::make_shared<int>(0);
    View body() override {
        return VStack({RepresentableView<UILabel>(Probe{value.get(), makes, updates}).frame(100, 20),
                       Button("Next", [this] { value.set(value.get() + 1); })});
    }
};

TEST_F(Declarative, RepresentableIsMadeOnceAndUpdatedOnChange) {
    ProbeScreen* screen = nullptr;
    auto h = host(ComponentView<ProbeScreen>([&](ProbeScreen& s) { screen = &s; }));
    EXPECT_EQ(*screen->makes, 1);
    EXPECT_EQ(*screen->updates, 1);
    auto label = std::dynamic_pointer_cast<UILabel>(findByIdentifier(*window_, "probe"));
    ASSERT_TRUE(tapControlNamed(*window_, "Next"));
    pump();
    EXPECT_EQ(*screen->makes, 1);
    EXPECT_EQ(*screen->updates, 2);
    auto again = std::dynamic_pointer_cast<UILabel>(findByIdentifier(*window_, "probe"));
    EXPECT_EQ(again, label);
    // The 2 is the new state; the 42 comes from the coordinator made in the first render, which
    // was kept along with the view.
    EXPECT_EQ(again->text(), "2/42");
    EXPECT_EQ(again->bounds().size, CGSizeMake(100, 20));
}

// Sets transform, alpha and identifier once, when the view is made, and leaves the update empty. A
// different value found later must then come from the element around it.
struct ScaledBox {
    std::string id;
    std::shared_ptr<UIView> makeUIView(std::shared_ptr<void>&) {
        auto view = std::make_shared<UIView>();
        view->setTransform(CGAffineTransformMakeScale(1.3, 1.3));
        view->setAlpha(0.5);
        view->setAccessibilityIdentifier(id);
        return view;
    }
    void updateUIView(UIView&, std::shared_ptr<void>&) {}
};

TEST_F(Declarative, AWrappedViewKeepsItsOwnTransformAndAlphaUnlessTheElementSetsThem) {
    host(VStack({RepresentableView<UIView>(ScaledBox{"own"}).frame(40, 40),
                 RepresentableView<UIView>(ScaledBox{"set"}).scaleEffect(2).opacity(0.8).frame(40, 40)}));
    auto own = findByIdentifier(*window_, "own");
    auto set = findByIdentifier(*window_, "set");
    ASSERT_TRUE(own && set);
    EXPECT_EQ(own->transform(), CGAffineTransformMakeScale(1.3, 1.3));
    EXPECT_EQ(own->alpha(), 0.5);
    // bounds is compared because the transform does not affect it; the frame would be 40 x 1.3 =
    // 52 wide.
    EXPECT_EQ(own->bounds().size, CGSizeMake(40, 40));
    // The element's scale replaces the view's own and is not multiplied with it, which would give
    // 2.6.
    EXPECT_EQ(set->transform(), CGAffineTransformMakeScale(2, 2));
    EXPECT_EQ(set->alpha(), 0.8);
}

// The first spacer pushes the row to the bottom and the second pushes blue to the right edge,
// while padding() keeps 16 points free all round.
View layoutScreen() {
    return VStack({Text("Now").font(Font::system(20)).accessibilityIdentifier("title"), Spacer(),
                   HStack({ColorView(UIColor::red_()).frame(50, 50).accessibilityIdentifier("red"), Spacer(),
                           ColorView(UIColor::systemBlue()).frame(100, 30).accessibilityIdentifier("blue")})
                       .accessibilityIdentifier("row")})
        .padding();
}

TEST_F(Declarative, StackLayoutFramesAtTwoScreenSizes) {
    auto h = host(layoutScreen());
    struct Expect {
        const char* id;
        CGRect phone;  // 390 x 844 with the phone's safe area
        CGRect small;  // 320 x 480 without safe area
    };
    // On the phone the safe area spans y = 47 to 810. With 16 of padding the title starts at 63
    // and the row at 810 - 16 - 50 = 744. The row is 390 - 32 = 358 wide, so blue starts at x = 16
    // + 358 - 100 = 274 and, centred in the row's 50 points, at y = 744 + 10 = 754. On the small
    // screen the row starts at 480 - 16 - 50 = 414.
    const std::vector<Expect> expected = {
        {"title", CGRectMake(175, 63, 40, 24), CGRectMake(140, 16, 40, 24)},
        {"row", CGRectMake(16, 744, 358, 50), CGRectMake(16, 414, 288, 50)},
        {"red", CGRectMake(16, 744, 50, 50), CGRectMake(16, 414, 50, 50)},
        {"blue", CGRectMake(274, 754, 100, 30), CGRectMake(204, 424, 100, 30)},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        auto f = h->frameOfIdentifier(e.id);
        ASSERT_TRUE(f.has_value());
        expectRectNear(*f, e.phone);
    }
    // Resizes the window under the same controller, so the second round checks a new layout of a
    // screen that is already up.
    window_->setSafeAreaInsets(UIEdgeInsetsZero);
    window_->setFrame(CGRectMake(0, 0, 320, 480));
    pump();
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        expectRectNear(*h->frameOfIdentifier(e.id), e.small);
    }
}

TEST_F(Declarative, FramesPaddingOverlaysAndGeometry) {
    CGSize reported{};
    // The background ignores the safe area and fills all 844 points, while the reader beside it in
    // the ZStack stays inside. The overlaid circle takes no part in sizing, so the bar keeps its
    // full width and 20-point height.
    auto h = host(ZStack({
        ColorView(UIColor::white()).ignoresSafeArea().accessibilityIdentifier("background"),
        GeometryReader([&](const GeometryProxy& g) {
            reported = g.size;
            return VStack({Text("ab").font(Font::system(10)).padding(4).background(UIColor::gray())
                               .accessibilityIdentifier("padded"),
                           Rectangle()
                               .frame(FrameSpec{.maxWidth = kInfinity, .maxHeight = 20})
                               .overlay(Circle().frame(10, 10), Alignment::trailing())
                               .accessibilityIdentifier("bar")},
                          HorizontalAlignment::Leading, 0);
        }),
    }));
    EXPECT_EQ(reported, CGSizeMake(390, 763));
    expectRectNear(*h->frameOfIdentifier("background"), CGRectMake(0, 0, 390, 844));
    // "ab" at 10 points is 11.12 wide (12 rounded up) and 12 high, plus 4 on every side.
    expectRectNear(*h->frameOfIdentifier("padded"), CGRectMake(0, 47, 20, 20));
    expectRectNear(*h->frameOfIdentifier("bar"), CGRectMake(0, 67, 390, 20));
}

TEST_F(Declarative, ATextTakesTheLinesThatFitItsOfferedHeight) {
    std::string longText;
    for (int i = 0; i < 200; ++i) longText += "word ";
    struct Case {
        const char* name;
        View text;
        bool spacerBelow;   // else a 20 point bar
        double textHeight;  // lines of 12 points at 10 points
    };
    const std::vector<Case> cases = {
        // 80 points are left above the bar: 6 lines.
        {"long text above a bar", Text(longText), false, 72},
        {"line limit below what fits", Text(longText).lineLimit(2), false, 24},
        // Five lines fit in 100 points beside a spacer that needs little.
        {"short text above a spacer", Text("a\nb\nc\nd\ne"), true, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bar's width is left open and its height fixed at 20. Those 20 points are set aside
        // before the text is cut to whole lines: 80 / 12 gives 6 lines with 8 points to spare.
        View below = c.spacerBelow ? Spacer() : ColorView(UIColor::red_()).frame(std::nullopt, 20);
        auto h = host(VStack({c.text.font(Font::system(10)).accessibilityIdentifier("text"),
                              below.accessibilityIdentifier("below")},
                             HorizontalAlignment::Leading, 0)
                          .accessibilityIdentifier("stack")
                          .frame(100, 100));
        const CGRect box = *h->frameOfIdentifier("stack");
        const CGRect text = *h->frameOfIdentifier("text");
        EXPECT_EQ(text.size.height, c.textHeight);
        EXPECT_EQ(text.origin.y, box.origin.y);
        if (!c.spacerBelow) {
            const CGRect bar = *h->frameOfIdentifier("below");
            EXPECT_EQ(bar.origin.y, box.origin.y + c.textHeight);
            // For the long text the bar runs from 72 to 92. A seventh line would push its end to
            // 84 + 20 = 104, out of the box.
            EXPECT_LE(CGRectGetMaxY(bar), box.origin.y + 100);
        }
    }
}

struct Animated : Component {
    State<double> width{this, 100};
    View body() override { return ColorView(UIColor::red_()).frame(width.get(), 10).accessibilityIdentifier("bar"); }
};

TEST_F(Declarative, WithAnimationInterpolatesFramesOnTheClock) {
    Animated* screen = nullptr;
    auto h = host(ComponentView<Animated>([&](Animated& a) { screen = &a; }));
    auto bar = h->viewWithIdentifier("bar");
    ASSERT_NE(bar, nullptr);
    // The state is set inside the closure but rendered later, in pump(), so the animation has to
    // be remembered together with the change.
    withAnimation(Animation::linear(1), [&] { screen->width.set(300); });
    pump();
    ASSERT_TRUE(h->lastRenderAnimation().has_value());
    EXPECT_EQ(bar->bounds().size.width, 300);  // the model is final at once
    advance(0.5);
    auto presented = bar->layer()->presentationLayer();
    ASSERT_NE(presented, nullptr);
    // Half of a linear second: 100 + (300 - 100) x 0.5 = 200.
    EXPECT_NEAR(presented->bounds().size.width, 200, 1e-6);
    advance(0.6);
    EXPECT_NEAR(bar->layer()->presentationLayer()->bounds().size.width, 300, 1e-9);
    // Without an animation the change is immediate.
    screen->width.set(50);
    pump();
    // The animation belongs to a single render; the one from the earlier change must not linger.
    EXPECT_FALSE(h->lastRenderAnimation().has_value());
    EXPECT_NEAR(bar->layer()->presentationLayer()->bounds().size.width, 50, 1e-9);
}

// The inserted stack has an opacity of its own and a child inside, so the test can tell a fade to
// 0.5 from one to 1 and see that the child gets no fade itself.
struct Appearing : Component {
    State<bool> shown{this, false};
    View body() override {
        std::vector<View> items{Text("always")};
        if (shown.get())
            items.push_back(VStack({Text("inner").accessibilityIdentifier("inner")}).opacity(0.5).accessibilityIdentifier("new"));
        return VStack(items);
    }
};

TEST_F(Declarative, AViewAnAnimatedChangeInsertsFadesInOnce) {
    struct Case {
        const char* name;
        std::optional<Animation> animation;
        bool fades;
    };
    const std::vector<Case> cases = {
        {"animated", Animation::easeOut(0.5), true},
        {"repeating: the fade itself does not repeat", Animation::linear(0.5).repeatForever(), true},
        {"without an animation", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Appearing* screen = nullptr;
        auto h = host(ComponentView<Appearing>([&](Appearing& a) { screen = &a; }));
        if (c.animation) withAnimation(*c.animation, [&] { screen->shown.set(true); });
        else screen->shown.set(true);
        pump();
        auto inserted = h->viewWithIdentifier("new");
        ASSERT_NE(inserted, nullptr);
        EXPECT_DOUBLE_EQ(inserted->alpha(), 0.5);  // the model is final at once
        auto fade = std::dynamic_pointer_cast<CABasicAnimation>(inserted->layer()->animationForKey("opacity"));
        EXPECT_EQ(fade != nullptr, c.fades);
        EXPECT_EQ(h->viewWithIdentifier("inner")->layer()->animationForKey("opacity"), nullptr) << "only the inserted view fades";
        if (!fade) continue;
        EXPECT_EQ(fade->fromValue(), CAValue(0.0));
        EXPECT_EQ(fade->toValue(), CAValue(0.5));
        EXPECT_DOUBLE_EQ(fade->duration(), 0.5);
        // The repeat stays with the state change; a repeating fade would make the new view blink
        // without end.
        EXPECT_EQ(fade->repeatCount(), 0);
        advance(0.25);
        EXPECT_GT(inserted->layer()->presentationLayer()->opacity(), 0.0);
        // Half way through, a range is checked and not a value, because the two animated cases use
        // different curves.
        EXPECT_LT(inserted->layer()->presentationLayer()->opacity(), 0.5);
    }
}

// The callbacks share one log, so the order across different kinds of callback can be compared.
// The child exists while shown is true; the second text stays and watches value.
struct Lifecycle : Component {
    State<bool> shown{this, true};
    State<int> value{this, 0};
    std::vector<std::string> log;
    View body() override {
        std::vector<View> items;
        if (shown.get())
            items.push_back(Text("child")
                                .onAppear([this] { log.push_back("appear"); })
                                .onDisappear([this] { log.push_back("disappear"); })
                                .task([this] { log.push_back("task"); }));
        items.push_back(Text("v").onChange(value.get(), [this](const Value& v) { log.push_back("change " + v.stringValue()); }));
        return VStack(items);
    }
};

TEST_F(Declarative, AppearTaskDisappearAndChangeRunInOrder) {
    Lifecycle* screen = nullptr;
    auto h = host(ComponentView<Lifecycle>([&](Lifecycle& l) { screen = &l; }));
    // onChange stays silent about the initial value 0.
    EXPECT_EQ(screen->log, (std::vector<std::string>{"appear", "task"}));
    screen->value.set(3);
    pump();
    screen->shown.set(false);
    pump();
    // Removing the child moves the other text from second to first place in the stack, yet value
    // is still 3, so no further change is logged.
    EXPECT_EQ(screen->log, (std::vector<std::string>{"appear", "task", "change 3", "disappear"}));
    h->update();
    EXPECT_EQ(screen->log.size(), 4u);
}

// showing starts as true, so the alert is due from the first render. Cancel has no closure of its
// own.
struct AlertScreen : Component {
    State<bool> showing{this, true};
    int confirmed = 0;
    View body() override {
        return Text("screen").alert("Radio off", showing.binding(),
                                    {{"OK", [this] { confirmed++; }}, {"Cancel", nullptr, true}}, "Sleep timer ended");
    }
};

TEST_F(Declarative, AlertButtonsClearTheBindingThenAct) {
    AlertScreen* screen = nullptr;
    auto h = host(ComponentView<AlertScreen>([&](AlertScreen& s) { screen = &s; }));
    auto alert = h->presentedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "Sleep timer ended");
    pump();
    // One tap has to run the button's closure, clear the binding and take the alert down.
    ASSERT_TRUE(tapControlNamed(*window_, "OK"));
    pump();
    EXPECT_FALSE(screen->showing.get());
    EXPECT_EQ(screen->confirmed, 1);
    EXPECT_EQ(h->presentedViewController(), nullptr);
    EXPECT_EQ(h->presentedAlert(), nullptr);
}

TEST_F(Declarative, AsyncImageMovesThroughItsPhases) {
    static const std::vector<uint8_t> kPNG = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x06, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00, 0xad, 0x04, 0x4e, 0x43, 0x00, 0x00, 0x00,
        0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x1b, 0x66, 0xa0, 0x9e, 0x04,
        0x00, 0x57, 0x8b, 0x2f, 0xd1, 0x6a, 0xda, 0xf2, 0x87, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae,
        0x42, 0x60, 0x82};
    const std::string path = ::testing::TempDir() + "/async-image.png";
    {
        // The inner block closes the stream, which flushes the file before the image is loaded
        // from it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(kPNG.data()), static_cast<std::streamsize>(kPNG.size()));
    }
    // Empty leaves the switch and reaches the loading view at the end, which also gives the lambda
    // a result on every path.
    auto phaseView = [](const AsyncImagePhase& p) {
        switch (p.kind) {
            case AsyncImagePhaseKind::Success: return Image(p.image).accessibilityIdentifier("loaded");
            case AsyncImagePhaseKind::Failure: return Text("failed").accessibilityIdentifier("failed");
            case AsyncImagePhaseKind::Empty: break;
        }
        return Text("loading").accessibilityIdentifier("loading");
    };
    // One source is a local file and the other a host under .invalid, a domain reserved never to
    // resolve, so success and failure both occur without a server.
    auto h = host(VStack({AsyncImage("file://" + path, phaseView), AsyncImage("https://unreachable.invalid/x.png", phaseView)}));
    pump();
    ASSERT_NE(h->viewWithIdentifier("loaded"), nullptr);
    EXPECT_EQ(h->frameOfIdentifier("loaded")->size, CGSizeMake(6, 4));
    EXPECT_NE(h->viewWithIdentifier("failed"), nullptr);
    EXPECT_EQ(h->viewWithIdentifier("loading"), nullptr);
    std::remove(path.c_str());
}

TEST_F(Declarative, NavigationBarTitleToolbarAndHiding) {
    auto h = host(NavigationView(Text("body")
                                     .accessibilityIdentifier("body")
                                     .navigationTitle("LUMO Live")
                                     .toolbar({{ToolbarPlacement::Trailing, [] { return Button("Close", [] {}); }}})));
    expectRectNear(*h->frameOfIdentifier("navigation-bar"), CGRectMake(0, 47, 390, 44));
    EXPECT_NE(findControlNamed(*window_, "Close"), nullptr);
    struct Case {
        const char* name;
        View screen;
    };
    // The same wish is stated at two levels, by the content inside and on the navigation view, and
    // both must reach the bar.
    const std::vector<Case> cases = {
        {"hidden by the content", NavigationView(Text("body").navigationBarHidden(true)).statusBarHidden(true)},
        {"hidden on the navigation view", NavigationView(Text("body")).navigationBarHidden(true).statusBarHidden(true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto hidden = host(c.screen);
        // The lookup has to come back empty; a bar squeezed to zero height would still fail here.
        EXPECT_FALSE(hidden->frameOfIdentifier("navigation-bar").has_value());
        EXPECT_TRUE(hidden->prefersStatusBarHidden());
    }
}

// Collects label texts depth first, a view before its subviews, and appends them to out, so the
// result follows the subview order. Labels without text are left out.
void labelTexts(const UIView& view, std::vector<std::string>& out) {
    if (auto* label = dynamic_cast<const UILabel*>(&view); label && label->text()) out.push_back(*label->text());
    for (auto& s : view.subviews()) labelTexts(*s, out);
}

TEST_F(Declarative, TitleAndToolbarSetInsideAGeometryReaderReachTheBar) {
    struct Case {
        const char* name;
        std::vector<ToolbarItem> toolbar;
        std::vector<std::string> barTexts;
    };
    // The expected order is that of the bar's subviews, with the Close button's label before the
    // title. A principal item takes the title's place, so "LUMO Live" must be missing although it
    // is set as well.
    const std::vector<Case> cases = {
        {"the title", {{ToolbarPlacement::Trailing, [] { return Button("Close", [] {}); }}}, {"Close", "LUMO Live"}},
        {"a principal item instead of the title",
         {{ToolbarPlacement::Principal, [] { return Text("Principal"); }}},
         {"Principal"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The title and toolbar are returned by a closure that needs a size first, so the bar
        // depends on modifiers that are found when that closure runs.
        auto h = host(NavigationView(GeometryReader([&](const GeometryProxy&) {
            return Text("body").navigationTitle("LUMO Live").toolbar(c.toolbar);
        })));
        auto bar = h->viewWithIdentifier("navigation-bar");
        ASSERT_NE(bar, nullptr);
        std::vector<std::string> texts;
        labelTexts(*bar, texts);
        EXPECT_EQ(texts, c.barTexts);
    }
}

}  // namespace
}  // namespace platform::testing

namespace platform::testing {
namespace {

TEST_F(Declarative, ListRowsAndGridColumns) {
    auto h = host(VStack(
        {List({Text("one").accessibilityIdentifier("row0"), Text("two").accessibilityIdentifier("row1")})
             .frame(std::nullopt, 100)
             .accessibilityIdentifier("list"),
         LazyVGrid(3, {ColorView(UIColor::red_()).frame(std::nullopt, 30).accessibilityIdentifier("cell0"),
                       ColorView(UIColor::red_()).frame(std::nullopt, 30), ColorView(UIColor::red_()).frame(std::nullopt, 30),
                       ColorView(UIColor::red_()).frame(std::nullopt, 10).accessibilityIdentifier("cell3")})
             .accessibilityIdentifier("grid")},
        HorizontalAlignment::Center, 0));
    // The stack is 100 + (30 + 8 + 10) high, centred in the 763-point safe area from y = 47.
    const double top = 47 + (763 - 148) / 2.0;
    // (763 - 148) / 2 = 307.5, so the stack starts at y = 354.5.
    expectRectNear(*h->frameOfIdentifier("list"), CGRectMake(0, top, 390, 100));
    // Rows: 44 high, text centred in them, 20 points in.
    const double textHeight = std::ceil(17 * 1.2);
    // 17 x 1.2 = 20.4 rounds up to 21, so the text starts 11.5 into its row, at y = 366, and the
    // second row's text 44 lower, at 410. The width is 390 - 2 x 20 = 350.
    expectRectNear(*h->frameOfIdentifier("row0"), CGRectMake(20, top + (44 - textHeight) / 2, 350, textHeight));
    expectRectNear(*h->frameOfIdentifier("row1"), CGRectMake(20, top + 44 + (44 - textHeight) / 2, 350, textHeight));
    // Three columns of (390 - 16) / 3 with 8 between; the second row starts after 30 + 8.
    const double column = (390 - 16) / 3.0;
    expectRectNear(*h->frameOfIdentifier("cell0"), CGRectMake(0, top + 100, column, 30));
    // The fourth cell wraps to the second row: back to x = 0, at y = 354.5 + 138 = 492.5.
    expectRectNear(*h->frameOfIdentifier("cell3"), CGRectMake(0, top + 100 + 38, column, 10));
}

TEST_F(Declarative, ClipShapesRoundTheirViews) {
    auto h = host(Text("x").frame(40, 20).clipShape(Circle()).accessibilityIdentifier("round"));
    auto v = h->viewWithIdentifier("round");
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->clipsToBounds());
    // Half the shorter side, 20 / 2 = 10, so a Circle on this oblong view gives it round ends.
    EXPECT_EQ(v->layer()->cornerRadius(), 10);
}

}  // namespace
}  // namespace platform::testing

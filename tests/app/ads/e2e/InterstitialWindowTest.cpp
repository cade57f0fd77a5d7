// The interstitial as a person meets it in the desktop window: the ad's close button shows over
// the ad's page, and a click on it closes the ad.
#include <gtk/gtk.h>

#include "AdsAppFixture.h"
#include "DisplayInput.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "app/screens/ScreenText.h"
#include "platform/ui/window/DesktopWindow.h"

namespace apptest {
namespace {

class InterstitialWindowTest : public AdsAppFixture {
protected:
    void TearDown() override {
        desktop_.reset();
        AdsAppFixture::TearDown();
    }
    // The desktop's window, as the display shows it.
    static GdkWindow* shownWindow() {
        GList* all = gtk_window_list_toplevels();
        GdkWindow* found = nullptr;
        for (GList* l = all; l; l = l->next)
            if (gtk_widget_get_visible(GTK_WIDGET(l->data)) && g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "Sonvale") == 0)
                found = gtk_widget_get_window(GTK_WIDGET(l->data));
        g_list_free(all);
        return found;
    }
    platform::CGPixel shownAt(platform::CGPoint point) {
        desktop_->redraw();
        auto shot = desktop_->screenshot();
        if (!shot) return {};
        return shot->pixel(size_t(point.x * desktop_->scale()), size_t(point.y * desktop_->scale()));
    }
    std::shared_ptr<platform::DesktopWindow> desktop_;
};

TEST_F(InterstitialWindowTest, AClickOnTheCloseButtonOverTheAdsPageClosesIt) {
    launchAndAcceptConsent();
    ASSERT_TRUE(waitForLine("✅ Interstitial ad loaded successfully"));
    desktop_ = platform::DesktopWindow::make(app_.window, {});
    ASSERT_TRUE(desktop_) << "no display: run under xvfb-run";
    desktop_->start();
    // The third tap on a row shows the interstitial once the menu's sheet has gone.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tap(app::kMenuButton));
        ASSERT_TRUE(tap("Choice 1"));
        advance(1);
    }
    auto shown = [&] {
        return std::dynamic_pointer_cast<GADFullScreenAdViewController>(app_.window->rootViewController()->presentedViewController());
    };
    // Shown, and taking touches once its presentation has ended.
    ASSERT_TRUE(waitFor([&] {
        return shown() && !shown()->isBeingPresented() && shown()->view()->isUserInteractionEnabled() &&
               shown()->closeButton()->alpha() == 1.0;
    }));
    auto button = shown()->closeButton();
    const platform::CGRect frame = button->convertRectToView(button->bounds(), nullptr);
    const platform::CGPoint centre{CGRectGetMidX(frame), CGRectGetMidY(frame)};
    // The page is shown, and the button's cross over it: its centre differs from the page
    // beside it.
    ASSERT_TRUE(waitFor([&] { return desktop_->embeddedWidgets() >= 1; }));
    EXPECT_TRUE(waitFor([&] { return shownAt(centre) != shownAt({CGRectGetMaxX(frame) + 40, centre.y}); }, 30))
        << "the close button does not show over the page";

    GdkWindow* window = shownWindow();
    ASSERT_TRUE(window);
    webtest::clickOnWindow(window, int(centre.x), int(centre.y));
    EXPECT_TRUE(waitForLine("✅ Ad dismissed, reloading a new one", 30));
    EXPECT_FALSE(app_.window->rootViewController()->presentedViewController());
}

}  // namespace
}  // namespace apptest

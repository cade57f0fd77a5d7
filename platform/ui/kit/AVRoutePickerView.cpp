/*
 * Shows a button that opens an action sheet of audio outputs and records the name the user picks.
 * Names come from a replaceable process-wide source or, when none is set, from the output of
 * pactl. A tap leads to showRoutePicker, which asks availableRoutes for the names and passes the
 * choice to selectRoute.
 */
#include "platform/ui/kit/AVRoutePickerView.h"

#include <glib.h>

#include <mutex>
#include <sstream>

#include "platform/ui/kit/UIAlertController.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UIWindow.h"

namespace platform {

namespace {
std::mutex sourceMutex;
// Callers must hold sourceMutex for as long as they use the returned reference.
AVRoutePickerView::RouteSource& source() {
    static AVRoutePickerView::RouteSource s;
    return s;
}

// Blocks until pactl exits. A failed start or a non-zero exit status gives an empty list, which
// availableRoutes turns into its fallback.
std::vector<std::string> querySinks() {
    gchar* out = nullptr;
    gint status = 0;
    const gchar* argv[] = {"pactl", "list", "short", "sinks", nullptr};
    GError* error = nullptr;
    const gboolean ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                                      nullptr, nullptr, &out, nullptr, &status, &error);
    std::vector<std::string> routes;
    if (ran && g_spawn_check_wait_status(status, nullptr) && out) routes = AVRoutePickerView::parseSinkList(out);
    if (error) g_error_free(error);
    g_free(out);
    return routes;
}
}  // namespace

// Takes the second tab-separated field of each line. In "12\tsink_a\tx" the tabs are at 2 and 9,
// so substr(3, 6) gives "sink_a". Lines without a tab are skipped, as are names that are empty,
// over 200 bytes or contain control characters; at most 32 names are kept.
std::vector<std::string> AVRoutePickerView::parseSinkList(const std::string& output) {
    std::vector<std::string> routes;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line) && routes.size() < 32) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const auto end = line.find('\t', tab + 1);
        std::string name = line.substr(tab + 1, end == std::string::npos ? std::string::npos : end - tab - 1);
        bool ok = !name.empty() && name.size() <= 200;
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and fail the
        // control character test.
        for (unsigned char c : name)
            if (c < 0x20 || c == 0x7F) ok = false;
        if (ok) routes.push_back(name);
    }
    return routes;
}

void AVRoutePickerView::setRouteSource(RouteSource s) {
    std::lock_guard lock(sourceMutex);
    source() = std::move(s);
}

std::vector<std::string> AVRoutePickerView::availableRoutes() {
    RouteSource s;
    {
        std::lock_guard lock(sourceMutex);
        // Copied so that the call below runs without the lock: a slow source does not block
        // setRouteSource, and a source may call it without deadlock.
        s = source();
    }
    std::vector<std::string> routes = s ? s() : querySinks();
    if (routes.empty()) routes.push_back("Speaker");
    return routes;
}

AVRoutePickerView::AVRoutePickerView(CGRect frame) : UIView(frame) {
    button_ = std::make_shared<UIButton>(UIButtonType::Custom, CGRect{{0, 0}, frame.size});
    button_->setAccessibilityIdentifier(kAudioOutputControl);
    // The route glyph takes the picker's whole size, whatever size the picker is given.
    glyph_ = std::make_shared<UIImageView>(UIImage::systemImageNamed("airplayaudio"));
    glyph_->setContentMode(UIViewContentMode::ScaleAspectFit);
}

void AVRoutePickerView::layoutSubviews() {
    // Runs on the first layout because shared_from_this does not work in the constructor. The
    // superview check keeps the action from being added twice, and the weak pointer avoids a
    // cycle, since the picker owns the button.
    if (!button_->superview()) {
        addSubview(button_);
        button_->addSubview(glyph_);
        std::weak_ptr<AVRoutePickerView> weak = std::static_pointer_cast<AVRoutePickerView>(shared_from_this());
        button_->addAction(UIControlEventTouchUpInside, [weak](UIControl&) {
            if (auto self = weak.lock()) self->showRoutePicker();
        });
    }
    button_->setFrame(bounds());
    glyph_->setFrame(bounds());
}

void AVRoutePickerView::selectRoute(const std::string& route) { selected_ = route; }

bool AVRoutePickerView::showRoutePicker() {
    auto w = window();
    if (!w || !w->rootViewController()) return false;
    // Presents from the topmost controller, since one that already presents another cannot present
    // the sheet.
    auto top = w->rootViewController();
    while (top->presentedViewController()) top = top->presentedViewController();
    auto sheet = std::make_shared<UIAlertController>(kAudioOutputControl, "", UIAlertControllerStyle::ActionSheet);
    std::weak_ptr<AVRoutePickerView> weak = std::static_pointer_cast<AVRoutePickerView>(shared_from_this());
    // Each handler copies its route, because the list is gone once the loop ends.
    for (const auto& route : availableRoutes())
        sheet->addAction({route, UIAlertActionStyle::Default, [weak, route] {
                              if (auto self = weak.lock()) self->selectRoute(route);
                          }});
    sheet->addAction({"Cancel", UIAlertActionStyle::Cancel, nullptr});
    top->presentViewController(sheet, true);
    return sheet->presentingViewController() != nullptr;
}

}  // namespace platform

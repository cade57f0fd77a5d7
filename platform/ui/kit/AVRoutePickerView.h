#pragma once
// The audio route picker: a button that lists the machine's audio outputs and lets one be
// chosen. The outputs come from the route source: by default the sinks that
// `pactl list short sinks` reports (their names), or "Speaker" when there is no such command
// or it reports nothing; tests install their own source. Choosing a route records it (the
// actual routing is the system's). The picker's button is named kAudioOutputControl.
// Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIView.h"

namespace platform {

class UIImageView;

inline constexpr const char* kAudioOutputControl = "Audio output";

class AVRoutePickerView : public UIView {
public:
    using RouteSource = std::function<std::vector<std::string>()>;

    explicit AVRoutePickerView(CGRect frame = CGRectMake(0, 0, 30, 30));

    std::optional<UIColor> activeTintColor() const { return activeTintColor_; }
    void setActiveTintColor(std::optional<UIColor> color) { activeTintColor_ = color; }
    const std::string& selectedRoute() const { return selected_; }
    void selectRoute(const std::string& route);

    // Presents the outputs as an action sheet from the top controller of the view's window.
    bool showRoutePicker();

    static void setRouteSource(RouteSource source);
    static std::vector<std::string> availableRoutes();
    // Sink names from `pactl list short sinks` output (tab-separated, name in the second
    // column); lines that are not of that form, or names with control characters, are skipped.
    static std::vector<std::string> parseSinkList(const std::string& output);

    CGSize intrinsicContentSize() const override { return {30, 30}; }
    void layoutSubviews() override;

private:
    std::optional<UIColor> activeTintColor_;
    std::string selected_;
    std::shared_ptr<UIButton> button_;
    std::shared_ptr<UIImageView> glyph_;
};

}  // namespace platform

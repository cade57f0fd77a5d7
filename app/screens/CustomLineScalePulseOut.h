#pragma once
// The bar visualiser: a row of rounded bars that pulse in a wave while the bound playing flag is
// true and rest at full height otherwise. Each round sends a dip to 40 % from the first bar to
// the last (one bar every 0.1 s, each coming back 0.25 s later); rounds repeat every 0.5 s while
// the flag stays true. Every scheduled step re-reads the flag first; steps hold the bars weakly
// and end their chain once the bars are gone.
//
// The bars are a UIKit view of their own that keeps the scale of every bar and animates each
// change over 0.5 s (ease-in-out). A pulse changes a bar some eighty times a second; keeping
// those changes out of the screen's declarative state means they move only the bars instead of
// evaluating and laying out the whole screen again each time.
// Main thread only.

#include <memory>
#include <vector>

#include "platform/ui/declarative/State.h"
#include "platform/ui/declarative/View.h"
#include "platform/ui/kit/UIView.h"

namespace app {

inline constexpr double kPulseRoundSeconds = 0.5;
inline constexpr double kPulseBarStepSeconds = 0.1;
inline constexpr double kPulseRecoverSeconds = 0.25;
inline constexpr double kPulseDipScale = 0.4;
inline constexpr double kPulseBarAnimationSeconds = 0.5;
inline constexpr const char* kVisualiserBarIdentifierPrefix = "Visualiser bar ";

// The bars, laid out as a centred row with spacing 0.6 x the bar width.
class PulseBarsView : public platform::UIView {
public:
    // Use make(): the bars are added once the view is shared.
    PulseBarsView(int barCount, double barWidth, double barHeight);
    static std::shared_ptr<PulseBarsView> make(int barCount, double barWidth, double barHeight);

    int barCount() const { return static_cast<int>(bars_.size()); }
    void setColor(const platform::UIColor& color);
    // Vertical scale of each bar, by index; 1.0 at rest.
    const std::vector<double>& scaleValues() const { return scaleValues_; }
    // Writes one bar's scale; a change is animated over 0.5 s, ease-in-out, from the bar as it
    // is drawn at that moment.
    void setScale(size_t index, double value);
    void resetScales();

    void layoutSubviews() override;

private:
    friend struct CustomLineScalePulseOut;
    double barWidth_;
    double barHeight_;
    std::vector<double> scaleValues_;
    std::vector<std::shared_ptr<platform::UIView>> bars_;
    // The playing flag as the last update saw it, to act on its changes.
    bool lastIsPlaying_ = false;
};

struct CustomLineScalePulseOut {
    int barCount = 0;
    double barWidth = 0;
    double barHeight = 0;
    platform::UIColor color = platform::UIColor::systemBlue();
    platform::declarative::Binding<bool> isPlaying = platform::declarative::Binding<bool>::constant(false);

    // Makes the bars at rest and, when the flag is already true, starts the pulse.
    std::shared_ptr<platform::UIView> makeUIView(std::shared_ptr<void>& coordinator);
    // Re-colours the bars; a flag that turned true starts a pulse, one that turned false puts
    // every bar back to 1.0.
    void updateUIView(PulseBarsView& view, std::shared_ptr<void>& coordinator);

    // The bars framed to 1.6 x bar width per bar by the bar height.
    platform::declarative::View view() const;

    static void startAnimation(const std::shared_ptr<PulseBarsView>& bars, platform::declarative::Binding<bool> isPlaying);
};

}  // namespace app

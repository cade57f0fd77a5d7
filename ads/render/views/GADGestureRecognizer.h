#pragma once
// A recognizer that never takes a gesture from the view: it only watches the touches that reach
// an ad view, counts them and records them in the touch and click signal module, for the click
// and view signals. It never cancels the view's touches, so the view and its other recognizers
// behave as without it. Its delegate decides which touches it sees. Main thread only.

#include <cstddef>

#include "platform/ui/kit/UIGestureRecognizer.h"

class GADTouchSignals;

class GADGestureRecognizer : public platform::UIGestureRecognizer {
public:
    // Records into the shared module.
    GADGestureRecognizer();
    explicit GADGestureRecognizer(GADTouchSignals& signals);

    void touchesBegan(const platform::UITouchSet& touches, const platform::UIEvent& event) override;
    void touchesMoved(const platform::UITouchSet& touches, const platform::UIEvent& event) override;
    void touchesEnded(const platform::UITouchSet& touches, const platform::UIEvent& event) override;
    void touchesCancelled(const platform::UITouchSet& touches, const platform::UIEvent& event) override;

    size_t touchDownCount() const { return touchDownCount_; }
    size_t touchUpCount() const { return touchUpCount_; }
    // In the view's coordinates; the origin before any touch.
    platform::CGPoint lastTouchDownLocation() const { return lastTouchDownLocation_; }

private:
    GADTouchSignals& signals_;
    size_t touchDownCount_ = 0;
    size_t touchUpCount_ = 0;
    platform::CGPoint lastTouchDownLocation_{};
};

#pragma once
// A recognizer that never takes a gesture from the view: it only watches the touches that reach
// an ad view and counts them, for the click and view signals. Its delegate decides which touches
// it sees. Main thread only.

#include <cstddef>

#include "platform/ui/kit/UIGestureRecognizer.h"

class GADGestureRecognizer : public platform::UIGestureRecognizer {
public:
    GADGestureRecognizer();

    void touchesBegan(const platform::UITouchSet& touches, const platform::UIEvent& event) override;
    void touchesEnded(const platform::UITouchSet& touches, const platform::UIEvent& event) override;

    size_t touchDownCount() const { return touchDownCount_; }
    size_t touchUpCount() const { return touchUpCount_; }
    // In the view's coordinates; the origin before any touch.
    platform::CGPoint lastTouchDownLocation() const { return lastTouchDownLocation_; }

private:
    size_t touchDownCount_ = 0;
    size_t touchUpCount_ = 0;
    platform::CGPoint lastTouchDownLocation_{};
};

#pragma once
// A recognizer that only remembers when the user last touched its view: the time of the latest
// touch of any phase and of the latest touch-down, in seconds since 1970 on the platform clock.
// It never begins or recognizes, so it never takes a gesture from the view's other
// recognizers. Main thread only.

#include <optional>

#include "platform/ui/kit/UIGestureRecognizer.h"

class GADTouchGestureRecognizer : public platform::UIGestureRecognizer {
public:
    GADTouchGestureRecognizer();

    void touchesBegan(const platform::UITouchSet& touches, const platform::UIEvent& event) override;
    void touchesMoved(const platform::UITouchSet& touches, const platform::UIEvent& event) override;
    void touchesEnded(const platform::UITouchSet& touches, const platform::UIEvent& event) override;
    void touchesCancelled(const platform::UITouchSet& touches, const platform::UIEvent& event) override;

    // None until the first touch.
    std::optional<double> lastTouchTimestamp() const { return lastTouchTimestamp_; }
    std::optional<double> lastTouchBeginTimestamp() const { return lastTouchBeginTimestamp_; }

private:
    std::optional<double> lastTouchTimestamp_;
    std::optional<double> lastTouchBeginTimestamp_;
};

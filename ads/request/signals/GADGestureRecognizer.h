#pragma once
// The touch recorder that ad views attach to themselves: it watches every touch that reaches
// the view and records it in the touch and click signal module. It never recognizes a gesture
// and never cancels the view's touches, so the view and its other recognizers behave as without
// it. Main thread only.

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

private:
    GADTouchSignals& signals_;
};

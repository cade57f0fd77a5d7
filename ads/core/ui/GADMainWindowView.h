#pragma once
// The hidden placeholder host: somewhere to park web views that must live in a window without
// being seen. By default it is a separate window that is never shown; with
// "gads:hidden_placeholder_window:enabled" off it is a 1 x 1 point, nearly transparent view at
// the bottom of the main window's subviews that follows the key window and never takes touches.
// Created at the first call and kept for the rest of the process.
// Main thread only.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/ui/kit/UIView.h"

class GADMainWindowView : public platform::UIView {
public:
    explicit GADMainWindowView(platform::CGRect frame);
    // Archived placeholders are not supported.
    static std::shared_ptr<GADMainWindowView> initWithCoder() { return nullptr; }

    // Starts following the key window.
    void observeKeyWindowChanges();
    // Back into the main window at once when taken out of its window.
    void didMoveToWindow() override;
    std::shared_ptr<platform::UIView> hitTest(platform::CGPoint point, const platform::UIEvent* event) override;
    // Inserts itself below every other subview of the main window.
    void moveToMainWindow();

    std::string className() const override { return "GADMainWindowView"; }

private:
    GADObserverCollection observers_;
};

// The placeholder, created on the first call.
std::shared_ptr<platform::UIView> GADInstallMainWindowView();
// The placeholder when it exists, without creating it.
std::shared_ptr<platform::UIView> GADInstalledMainWindowView();

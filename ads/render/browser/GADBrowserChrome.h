/*
 * Declares two passive views that hold controls and handlers but know nothing of web pages. The
 * owner gets each from make(), sets its handlers, and then pushes page state in through the
 * setters. Presses come back out through the handlers, so the views need no pointer to their
 * owner.
 */
#pragma once
// The chrome of the in-app browser: a header (navigation bar with Done, Refresh or Stop, the
// page host as title and a thin progress bar) and a footer (toolbar with Back, Forward and
// Share). A pressed button calls its handler when one is set, else nothing.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UIProgressView.h"
#include "platform/ui/kit/UIToolbar.h"

// Create it with make() only: the setters and progressBarValue() use the child views without a
// null check, and those exist only after build().
class GADBrowserHeaderView : public platform::UIView, public platform::UINavigationBarDelegate {
public:
    using Handler = std::function<void()>;
    static std::shared_ptr<GADBrowserHeaderView> make();

    // An empty optional clears the title, as when the web view has no URL yet.
    void setNavigationBarTitle(std::optional<std::string> title);
    // Loading: Stop on the right, else Refresh.
    void setNavigationPageLoadState(bool loading);
    float progressBarValue() const { return progressView_->progress(); }
    // The value runs from 0 to 1. `completion` runs once the change, animated or not, is done, and
    // may be null.
    void setProgressBarToValue(float value, bool animated, std::function<void()> completion);
    void resetProgressBar();

    void setDoneButtonHandler(Handler h) { doneButtonHandler_ = std::move(h); }
    void setRefreshButtonHandler(Handler h) { refreshButtonHandler_ = std::move(h); }
    void setStopButtonHandler(Handler h) { stopButtonHandler_ = std::move(h); }
    // The bar items call these same methods, so calling one directly has the same effect as a tap.
    void doneButtonPressed();
    void refreshButtonPressed();
    void stopButtonPressed();

    // TopAttached tells the bar that it sits under the status bar, so its background extends up
    // through the safe area above it.
    platform::UIBarPosition positionForBar(platform::UINavigationBar&) override {
        return platform::UIBarPosition::TopAttached;
    }

    const std::shared_ptr<platform::UINavigationItem>& navigationItem() const { return navigationItem_; }
    const std::shared_ptr<platform::UIProgressView>& progressView() const { return progressView_; }
    const std::shared_ptr<platform::UIBarButtonItem>& doneButton() const { return doneButton_; }
    const std::shared_ptr<platform::UIBarButtonItem>& refreshButton() const { return refreshButton_; }
    const std::shared_ptr<platform::UIBarButtonItem>& stopButton() const { return stopButton_; }

private:
    // Runs once, from make(), when a shared_ptr already owns the view.
    void build();

    std::shared_ptr<platform::UINavigationBar> bar_;
    std::shared_ptr<platform::UIProgressView> progressView_;
    std::shared_ptr<platform::UIBarButtonItem> doneButton_, refreshButton_, stopButton_;
    std::shared_ptr<platform::UINavigationItem> navigationItem_;
    Handler doneButtonHandler_, refreshButtonHandler_, stopButtonHandler_;
};

// Like the header, it must come from make(); the enable setters use the arrow items directly.
class GADBrowserFooterView : public platform::UIView {
public:
    using Handler = std::function<void()>;
    static std::shared_ptr<GADBrowserFooterView> make();

    void setBackButtonEnabled(bool enabled) { backButton_->setEnabled(enabled); }
    void setForwardButtonEnabled(bool enabled) { forwardButton_->setEnabled(enabled); }
    void setBackButtonHandler(Handler h) { backButtonHandler_ = std::move(h); }
    void setForwardButtonHandler(Handler h) { forwardButtonHandler_ = std::move(h); }
    void setShareButtonHandler(Handler h) { shareButtonHandler_ = std::move(h); }
    void backButtonPressed();
    void forwardButtonPressed();
    void shareButtonPressed();

    const std::shared_ptr<platform::UIBarButtonItem>& backButton() const { return backButton_; }
    const std::shared_ptr<platform::UIBarButtonItem>& forwardButton() const { return forwardButton_; }
    const std::shared_ptr<platform::UIBarButtonItem>& shareButton() const { return shareButton_; }

private:
    void build();

    std::shared_ptr<platform::UIToolbar> toolbar_;
    std::shared_ptr<platform::UIBarButtonItem> backButton_, forwardButton_, shareButton_;
    // Whatever a handler captures lives as long as the view, so an owner that holds this view
    // should capture itself weakly.
    Handler backButtonHandler_, forwardButtonHandler_, shareButtonHandler_;
};

#pragma once
// A loaded consent form: loads the service's HTML into a UMPView, presents it over the
// application in a UMPConsentViewController and reports the user's decision through the
// presentation's completion.
//
// Contract:
//  - Main thread only. Completions of presentation and dismissal run on the main queue,
//    asynchronously; a load completion runs where the load ended (on the main queue, or at once
//    on the caller's thread when there is no form to load).
//  - A form is presented at most once: a second presentation gets error 6. A presentation
//    refused with error 9 leaves the form presentable.
//  - The presentation completion is called once, when the dismissal animation has ended.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace platform {
class UIViewController;
}
class UMPView;

class UMPConsentForm : public std::enable_shared_from_this<UMPConsentForm> {
public:
    using LoadCompletionHandler = std::function<void(std::shared_ptr<UMPConsentForm>, std::optional<platform::Error>)>;
    using ErrorCompletionHandler = std::function<void(std::optional<platform::Error>)>;

    static void loadWithCompletionHandler(LoadCompletionHandler completion);
    // `origin` names the caller in telemetry: "l", "lp" or "c".
    static void loadWithOrigin(const std::string& origin, LoadCompletionHandler completion);
    static void loadAndPresentIfRequiredFromViewController(const std::shared_ptr<platform::UIViewController>& controller,
                                                           ErrorCompletionHandler completion);
    static void presentPrivacyOptionsFormFromViewController(const std::shared_ptr<platform::UIViewController>& controller,
                                                            ErrorCompletionHandler completion);

    // Made with std::make_shared: a presented form keeps itself alive until its dismissal.
    explicit UMPConsentForm(std::shared_ptr<UMPView> view);

    // `controller` null: the topmost controller of the main window.
    void presentFromViewController(const std::shared_ptr<platform::UIViewController>& controller,
                                   ErrorCompletionHandler completion);
    void presentView(const std::shared_ptr<UMPView>& view, const std::shared_ptr<platform::UIViewController>& controller);
    void dismissedViewWithError(std::optional<platform::Error> error);

    const std::shared_ptr<UMPView>& view() const { return view_; }
    bool hasPresented() const { return hasPresented_; }

private:
    std::shared_ptr<UMPView> view_;
    ErrorCompletionHandler completionHandler_;
    bool hasPresented_ = false;
};

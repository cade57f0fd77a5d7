#pragma once
// The application with ads enabled, as a first launch in the EEA: a fresh data root, every host
// of the bundle naming the devserver, and helpers to answer the tracking prompt and the consent
// form as the person would and to read the ad requests the devserver received.

#include <memory>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "devserver/DevServer.h"
#include "platform/foundation/FileLocations.h"
#include "platform/ui/kit/UIAlertController.h"
#include "platform/web/WKWebView.h"

namespace apptest {

class AdsAppFixture : public AppFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Launches, lets the main screen (banner and interstitial manager) come up and answers the
    // tracking question with "Allow"; until then no ad request has gone out.
    void launchAndAllowTracking();
    // The consent form's page; no ad request has gone out while it is up.
    std::shared_ptr<platform::WKWebView> formShown();
    // The whole first-launch road, accepting the form.
    void launchAndAcceptConsent();

    // Moves the virtual clock while pumping until `condition` holds (bounded in real time).
    bool waitFor(const std::function<bool()>& condition, double seconds = 60);
    bool waitForLine(const std::string& line, double seconds = 60);
    bool printed(const std::string& line) const;

    // The tracking question on screen, if it is.
    std::shared_ptr<platform::UIAlertController> trackingAlert() const;
    // The consent form's page once it is presented and ready.
    std::shared_ptr<platform::WKWebView> consentFormPage();
    // Clicks the page's element with that id, as the person would.
    void clickInPage(platform::WKWebView& page, const std::string& id);

    std::vector<devserver::LoggedRequest> adRequests() const;
    // A call to the devserver's controls; the answer's body.
    std::string control(const std::string& method, const std::string& path, const std::string& body = "");
    // Changes one key of the bundle's Info.plist (before launch()).
    void setBundleValue(const std::string& key, const platform::Value& value);
    // The ad server's decoded requests of one format ("banner", "interstitial").
    std::vector<platform::Value> decodedAdRequests(const std::string& format);

    std::unique_ptr<platform::TemporaryDataRoot> dataRoot_;
};

}  // namespace apptest

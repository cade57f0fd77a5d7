#pragma once
// A page standing in for the SDK around the devserver's MRAID script: it defines MRAID_ENV as
// the SDK does, records every raru URL the page posts to "gadRARUHandler", answers the script's
// own refusals ("mraid.error" actions) with "onError" as the SDK does, and feeds the page host
// events through VIRA_ReceiveMessage. The page's MRAID events are recorded by a listener
// set for each of them ("seen", see listenToAllEvents()).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "WebTestSupport.h"
#include "platform/foundation/Value.h"

namespace mraidtest {

inline constexpr const char* kScriptFolder = "/mads/static/mad/sdk/native/production/mraid/v3/";

std::string serverURL(const std::string& path);

struct PageOptions {
    // Markup before the MRAID script (in the head) and after it; the creative's own scripts.
    std::string before;
    std::string after;
    // Which name the script is loaded under.
    std::string scriptName = "mraid_app_banner.js";
    // Injects the SDK's redirect and loads nothing itself: the page asks for "mraid.js".
    bool throughRedirect = false;
};

class MraidPage {
public:
    explicit MraidPage(const PageOptions& options);
    // Loads a whole document (a creative) with `baseURL`, with MRAID_ENV and the SDK's redirect
    // to `mraidURL`.
    MraidPage(const std::string& html, const std::string& baseURL, const std::string& mraidURL);

    bool loaded() const { return loaded_; }

    // Evaluates `expression` in the page and parses its JSON.stringify text.
    platform::Value json(const std::string& expression);
    platform::Result<platform::Value> evaluate(const std::string& script);
    // VIRA_ReceiveMessage(name, parameters) as the SDK evaluates it.
    void hostEvent(const std::string& name, const std::string& parametersJSON = "");
    // The SDK's start for a banner 320 x 50 at (0, 100) on a 320 x 480 screen whose usable
    // area is 320 x 460: screen, features, size, default position, exposure (all of it), the
    // state (`state`), then ready.
    void startAsBanner(const std::string& state = "default");

    // Adds a listener for every MRAID event; each call appends [name, args...] to window.seen.
    void listenToAllEvents();
    platform::Value seen();
    // window.seen once it holds `count` events (errors come back from the host in their own time).
    platform::Value seenAtLeast(size_t count);

    std::vector<std::string> actions() const;
    // Waits until at least `count` actions were posted; false after the bound.
    bool waitForActions(size_t count);

private:
    // With `redirect` (the SDK's redirect script, filled in) injected when not empty.
    void make(const std::string& redirect);
    bool load(const std::string& html, const std::string& baseURL);

    class HostMessageHandler;
    std::shared_ptr<HostMessageHandler> handler_;
    std::shared_ptr<webtest::RecordingNavigationDelegate> delegate_ =
        std::make_shared<webtest::RecordingNavigationDelegate>();
    std::shared_ptr<platform::WKWebView> webView_;
    bool loaded_ = false;
};

}  // namespace mraidtest

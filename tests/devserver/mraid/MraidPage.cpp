/*
 * Runs an MRAID document in a web view and plays the host around it. Both constructors go through
 * make(), which registers the message handler and injects the start scripts, and then load(),
 * which waits until the page has an mraid object. After that, events go in through hostEvent() and
 * the page's posted URLs collect in the handler, where actions() reads them. Script refusals are
 * answered by the handler itself, so an onError can reach the page without the test sending it.
 */
#include "MraidPage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "HTTP.h"
#include "ProcessServer.h"
#include "devserver/adserver/AdRequestDecoder.h"
#include "platform/net/URL.h"
#include "platform/util/Geometry.h"
#include "platform/web/WKUserContentController.h"
#include "platform/web/WKUserScript.h"
#include "platform/web/WKWebViewConfiguration.h"

namespace mraidtest {

using platform::Value;

namespace {

// The environment exactly as the SDK's web view controller writes it.
constexpr const char* kEnvironmentScript =
    "Object.defineProperty(window,'MRAID_ENV',{get:function(){return "
    "{\"sdk\":\"Zuvedo Rivudi Vav\",\"sdkVersion\":\"12.1.0\",\"version\":\"3.0\"};}});";

// Fills each occurrence of the macro in the SDK's script. The search resumes behind the inserted
// address, so the inserted text is never searched again. A file that cannot be read gives an empty
// string, for which make() injects no redirect.
std::string redirectScript(const std::string& mraidURL) {
    std::ifstream file(MRAID_REDIRECT_SCRIPT);
    std::stringstream text;
    text << file.rdbuf();
    std::string script = text.str();
    const std::string macro = "@MRAID_URL@";
    for (size_t at = script.find(macro); at != std::string::npos; at = script.find(macro, at + mraidURL.size())) {
        script.replace(at, macro.size(), mraidURL);
    }
    return script;
}

}  // namespace

std::string serverURL(const std::string& path) { return devservertest::processServer().baseURL() + path; }

class MraidPage::HostMessageHandler : public webtest::RecordingMessageHandler {
public:
    // Weak because the view is built from a configuration that holds this handler; a shared
    // pointer back could keep both alive.
    std::weak_ptr<platform::WKWebView> webView;

    void userContentControllerDidReceiveScriptMessage(platform::WKUserContentController& controller,
                                                      const platform::WKScriptMessage& message) override {
        // Recorded before the filter below, so actions() also lists the refusals that get an
        // answer.
        RecordingMessageHandler::userContentControllerDidReceiveScriptMessage(controller, message);
        const std::string prefix = "raru://mraid/mraid?";
        if (!message.body().isString() || message.body().asString()->rfind(prefix, 0) != 0) return;
        auto items = devserver::adserver::parseFormItems(message.body().asString()->substr(prefix.size()));
        auto view = webView.lock();
        if (!items.ok() || (*items)["a"] != "error" || !view) return;
        // Going through toJSON() escapes quotes in the message, which would otherwise break the
        // script it is pasted into.
        const Value parameters(Value::Dictionary{{"message", Value((*items)["message"])}, {"action", Value((*items)["action"])}});
        // Sent without waiting for the result, so the page hears the error some time after its
        // refusal; seenAtLeast() allows for that.
        view->evaluateJavaScript("VIRA_ReceiveMessage('onError', " + parameters.toJSON() + "); true",
                                 [](platform::Result<Value>) {});
    }
};

MraidPage::MraidPage(const PageOptions& options) {
    make(options.throughRedirect ? redirectScript(serverURL(kScriptFolder + options.scriptName)) : "");
    // Through the redirect the page asks for the relative "mraid.js"; otherwise it names the
    // server's script in full and make() gets no redirect.
    const std::string script = options.throughRedirect ? "mraid.js" : serverURL(kScriptFolder + options.scriptName);
    const std::string html = "<!DOCTYPE html><html><head>" + options.before + "<script src=\"" + script +
                             "\"></script>" + options.after + "</head><body></body></html>";
    loaded_ = load(html, serverURL("/mads/creatives/"));
}

MraidPage::MraidPage(const std::string& html, const std::string& baseURL, const std::string& mraidURL) {
    make(redirectScript(mraidURL));
    loaded_ = load(html, baseURL);
}

// The scripts and the handler are added before the view is made from the configuration, so they
// are in place when the document starts.
void MraidPage::make(const std::string& redirect) {
    handler_ = std::make_shared<HostMessageHandler>();
    platform::WKWebViewConfiguration configuration;
    const auto& scripts = configuration.userContentController();
    scripts->addScriptMessageHandler(handler_, "gadRARUHandler");
    scripts->addUserScript(
        platform::WKUserScript(kEnvironmentScript, platform::WKUserScriptInjectionTime::AtDocumentStart, true));
    if (!redirect.empty()) {
        // The last argument is false here and true above: the redirect runs in all frames,
        // MRAID_ENV in the main frame only.
        scripts->addUserScript(platform::WKUserScript(redirect, platform::WKUserScriptInjectionTime::AtDocumentStart, false));
    }
    webView_ = platform::WKWebView::make(platform::CGRectMake(0, 0, 320, 480), configuration);
    webView_->setNavigationDelegate(delegate_);
    // Possible only now that the view exists; until then the handler's lock() gives null and it
    // merely records.
    handler_->webView = webView_;
}

bool MraidPage::load(const std::string& html, const std::string& baseURL) {
    if (!webtest::loadAndWait(*webView_, *delegate_, html, baseURL)) return false;
    // The script may come in after the load through the redirect's observer.
    return webtest::waitFor([&] {
        // typeof gives "undefined" for a missing mraid, where naming it directly would throw.
        auto defined = evaluate("typeof mraid === 'object'");
        return defined.ok() && defined->boolValue();
    });
}

platform::Result<Value> MraidPage::evaluate(const std::string& script) { return webtest::evaluate(*webView_, script); }

// An undefined expression has no JSON text, so it records a test failure and gives an empty Value.
// A polled expression must therefore be defined from the first poll.
Value MraidPage::json(const std::string& expression) {
    auto text = evaluate("JSON.stringify(" + expression + ")");
    if (!text.ok() || !text->isString()) {
        ADD_FAILURE() << "could not evaluate " << expression;
        return Value();
    }
    return sdkcoretest::parse(*text->asString());
}

void MraidPage::hostEvent(const std::string& name, const std::string& parametersJSON) {
    const std::string call = parametersJSON.empty() ? "VIRA_ReceiveMessage('" + name + "');"
                                                    : "VIRA_ReceiveMessage('" + name + "', " + parametersJSON + ");";
    // The closing true gives the evaluation a plain result whatever the call returns, so only a
    // script error fails the check.
    auto done = evaluate(call + " true");
    EXPECT_TRUE(done.ok()) << call;
}

void MraidPage::startAsBanner(const std::string& state) {
    hostEvent("onScreenInfoChanged",
              R"({"width":320,"height":480,"maxSizeWidth":320,"maxSizeHeight":460,"isOrientationLandscape":false})");
    hostEvent("onDeviceFeaturesReceived", R"({"sms":false,"tel":true,"inlineVideo":true})");
    hostEvent("onSizeChanged", R"({"width":320,"height":50,"x":0,"y":100,"version":"vira-sdk-i-v12.1.0"})");
    hostEvent("onDefaultPositionReceived", R"({"width":320,"height":50,"x":0,"y":100,"version":"vira-sdk-i-v12.1.0"})");
    hostEvent("onExposureChanged",
              R"({"exposedPercentage":100,"visibleRectangle":{"x":0,"y":0,"width":320,"height":50},)"
              R"("version":"vira-sdk-i-v12.1.0"})");
    // The state is spliced between two raw strings, giving {"state":"expanded", ...} for
    // "expanded". It is sent before ready, so that the page has left loading when ready fires.
    hostEvent("onStateChanged", R"({"state":")" + state + R"(","version":"vira-sdk-i-v12.1.0"})");
    hostEvent("onReadyEventReceived", R"({"js":"vira-sdk-i-v12.1.0","version":"vira-sdk-i-v12.1.0"})");
}

// Needs a loaded page and must come before the events of interest. It empties window.seen, and an
// event is stored as its name followed by its arguments, such as ["stateChange","default"].
void MraidPage::listenToAllEvents() {
    auto done = evaluate(
        "window.seen = [];"
        "['ready','error','stateChange','sizeChange','viewableChange','exposureChange','audioVolumeChange']"
        ".forEach(function (name) { mraid.addEventListener(name, function () {"
        "  window.seen.push([name].concat(Array.prototype.slice.call(arguments))); }); });"
        "true");
    EXPECT_TRUE(done.ok());
}

Value MraidPage::seen() { return json("window.seen"); }

// Needs listenToAllEvents() first. If the bound passes, the last reading is returned, so the
// caller still has to check its size.
Value MraidPage::seenAtLeast(size_t count) {
    Value events;
    webtest::waitFor([&] {
        events = seen();
        return events.isArray() && events.asArray()->size() >= count;
    });
    return events;
}

std::vector<std::string> MraidPage::actions() const {
    std::vector<std::string> out;
    for (const auto& message : handler_->messages) {
        if (message.body().isString()) out.push_back(*message.body().asString());
    }
    return out;
}

// Counts from the page's creation, not from this call, so a wait for a new action passes the
// earlier count plus one.
bool MraidPage::waitForActions(size_t count) {
    return webtest::waitFor([&] { return actions().size() >= count; });
}

}  // namespace mraidtest

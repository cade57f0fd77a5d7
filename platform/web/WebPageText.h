#pragma once
// Web pages for the terminal screen: what each web view in a window shows, as lines of text, with
// its links and buttons as keyed controls ("[A] Consent"), so that a person at a terminal can
// read a page and press what it offers. Keys are the capital letters, handed out back to front
// over the window's web views on each refresh.
//
// The text comes from the page itself (its rendered text and its clickable elements), read
// again every `interval` seconds on the main queue; a change calls `changed` so that the screen
// can draw it. press() clicks the element of that key as a person's click would.
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class UIView;
class UIWindow;
class WKWebView;

class WebPageText : public std::enable_shared_from_this<WebPageText> {
public:
    static std::shared_ptr<WebPageText> make(std::shared_ptr<UIWindow> window, std::function<void()> changed,
                                             double interval = 0.5);

    // The lines a web view shows, or nothing for any other view (or a page not read yet).
    std::optional<std::vector<std::string>> linesFor(const UIView& view) const;
    // Clicks the page element keyed `key`; false when no element has that key.
    bool press(char key);

    // Reads every page again now.
    void refresh();

private:
    WebPageText(std::shared_ptr<UIWindow> window, std::function<void()> changed, double interval);
    void schedule();
    struct Page {
        std::weak_ptr<WKWebView> view;
        std::vector<std::string> lines;
        char firstKey = 0;
        size_t controls = 0;
    };
    std::weak_ptr<UIWindow> window_;
    std::function<void()> changed_;
    double interval_;
    std::map<const UIView*, Page> pages_;
};

// The page's answer to the reading script, turned into lines with the controls keyed from
// `firstKey` on (capital letters; controls past 'Z' get no key). Malformed answers give no lines.
struct WebPageLines {
    std::vector<std::string> lines;
    size_t controls = 0;
};
WebPageLines webPageLines(const std::string& answerJSON, char firstKey);

}  // namespace platform

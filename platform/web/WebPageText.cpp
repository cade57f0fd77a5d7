/*
 * Polls the web views of a window for their text and clickable elements and turns each answer into
 * lines with lettered controls. A timer on the main queue calls refresh(), which finds the visible
 * web views, gives each a range of keys and runs the reading script in it; the answers arrive
 * later and update pages_. linesFor() reads that map, and press() uses its key ranges to find the
 * view and the element's index. The index is valid because the script leaves the same list of
 * elements in the page.
 */
#include "platform/web/WebPageText.h"

#include <sstream>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/web/WKWebView.h"

namespace platform {

namespace {

// The page's visible text and its visible clickable elements, kept for press().
constexpr const char* kReadScript = R"JS((function () {
  function shown(e) {
    var r = e.getBoundingClientRect(), s = getComputedStyle(e);
    return r.width > 0 && r.height > 0 && s.visibility !== 'hidden' && s.display !== 'none';
  }
  var found = document.querySelectorAll('a[href], button, [role=button], input[type=button], input[type=submit]');
  var controls = [];
  for (var i = 0; i < found.length; i++) if (shown(found[i])) controls.push(found[i]);
  window.__terminalControls = controls;
  return JSON.stringify({
    text: document.body ? document.body.innerText : '',
    controls: controls.map(function (e) { return (e.innerText || e.value || e.getAttribute('aria-label') || e.href || '').trim(); })
  });
})())JS";

// Lines longer than this are cut: the screen cuts them at its width anyway.
constexpr size_t kMaxLines = 200;
// Counted in bytes; oneLine() applies it to the lines of the page's text as well as to the labels.
constexpr size_t kMaxLabel = 60;

// Depth first, a view before its subviews, which is the order in which refresh() hands out keys. A
// hidden view ends the descent, so web views inside it are left out too.
void collectWebViews(const std::shared_ptr<UIView>& view, std::vector<std::shared_ptr<WKWebView>>& out) {
    if (view->isHidden()) return;
    if (auto web = std::dynamic_pointer_cast<WKWebView>(view)) out.push_back(web);
    for (const auto& child : view->subviews()) collectWebViews(child, out);
}

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (text.size() > kMaxLabel) text = text.substr(0, kMaxLabel);
    return text;
}

}  // namespace

// Both entries must be there with the right type, otherwise the result is empty with a count of 0.
WebPageLines webPageLines(const std::string& answerJSON, char firstKey) {
    WebPageLines out;
    auto parsed = Value::fromJSON(answerJSON);
    if (!parsed.ok() || !parsed->isDictionary()) return out;
    const Value* text = parsed->find("text");
    const Value* controls = parsed->find("controls");
    if (!text || !text->isString() || !controls || !controls->asArray()) return out;
    std::istringstream in(text->stringValue());
    // The limit counts the lines kept, so blank ones, skipped below, do not use it up.
    for (std::string line; std::getline(in, line) && out.lines.size() < kMaxLines;) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        out.lines.push_back(oneLine(line));
    }
    std::string keyed;
    for (const Value& label : *controls->asArray()) {
        // With firstKey 'Y' and three controls, the first two get 'Y' and 'Z' and the third gets
        // no label, yet the count returned is 3.
        const int key = firstKey + static_cast<int>(out.controls);
        ++out.controls;
        if (key > 'Z') continue;
        if (!keyed.empty()) keyed += "  ";
        keyed += std::string("[") + static_cast<char>(key) + "] " + oneLine(label.isString() ? label.stringValue() : "");
    }
    // The controls share one last line, added even when the text has reached kMaxLines.
    if (!keyed.empty()) out.lines.push_back(keyed);
    return out;
}

std::shared_ptr<WebPageText> WebPageText::make(std::shared_ptr<UIWindow> window, std::function<void()> changed,
                                               double interval) {
    // schedule() needs weak_from_this(), which is empty until a shared_ptr owns the object, so it
    // cannot run in the constructor. The first read comes one interval later.
    auto text = std::shared_ptr<WebPageText>(new WebPageText(std::move(window), std::move(changed), interval));
    text->schedule();
    return text;
}

WebPageText::WebPageText(std::shared_ptr<UIWindow> window, std::function<void()> changed, double interval)
    : window_(window), changed_(std::move(changed)), interval_(interval) {}

void WebPageText::schedule() {
    // The timer holds the object weakly: once the last owner lets go, the next tick does nothing
    // and the chain ends.
    DispatchQueue::main()->after(interval_, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->refresh();
            self->schedule();
        }
    });
}

void WebPageText::refresh() {
    auto window = window_.lock();
    if (!window) return;
    std::vector<std::shared_ptr<WKWebView>> views;
    collectWebViews(window, views);
    // Built anew each time, so views that have left the window drop out when it replaces pages_.
    std::map<const UIView*, Page> pages;
    char key = 'A';
    for (const auto& view : views) {
        Page page;
        // The old lines and count stay until the new answer comes, so the screen does not go blank
        // between reads.
        if (auto old = pages_.find(view.get()); old != pages_.end()) page = old->second;
        page.view = view;
        page.firstKey = key;
        // Uses the count of the last answer: a view at 'A' with 3 controls puts the next one at
        // 'D'. When a count changes, the views after it move on the next refresh. The cap just
        // past 'Z' keeps the sum within a char.
        key = static_cast<char>(std::min<int>('Z' + 1, key + static_cast<int>(page.controls)));
        pages[view.get()] = page;
        view->evaluateJavaScript(kReadScript, [weak = weak_from_this(), raw = view.get()](Result<Value> answer) {
            auto self = weak.lock();
            if (!self || !answer.ok() || !answer->isString()) return;
            // The raw pointer serves as a map key and is not dereferenced, since the view may be
            // gone by now.
            auto found = self->pages_.find(raw);
            if (found == self->pages_.end()) return;
            auto lines = webPageLines(answer->stringValue(), found->second.firstKey);
            // Labels contain their keys, so a shifted firstKey also counts as a change when there
            // are controls.
            if (lines.lines == found->second.lines && lines.controls == found->second.controls) return;
            found->second.lines = std::move(lines.lines);
            found->second.controls = lines.controls;
            if (self->changed_) self->changed_();
        });
    }
    pages_ = std::move(pages);
}

std::optional<std::vector<std::string>> WebPageText::linesFor(const UIView& view) const {
    auto found = pages_.find(&view);
    if (found == pages_.end() || found->second.lines.empty()) return std::nullopt;
    return found->second.lines;
}

bool WebPageText::press(char key) {
    for (const auto& [raw, page] : pages_) {
        if (key < page.firstKey || key >= page.firstKey + static_cast<int>(page.controls)) continue;
        auto view = page.view.lock();
        if (!view) return false;
        // For firstKey 'D', key 'E' gives index 1, the second element the reading script stored.
        // The script checks that the list and the element exist, as a newly loaded page has no
        // list yet; the true returned below means that the click was sent.
        const int index = key - page.firstKey;
        view->evaluateJavaScript("(function (c) { if (c && c[" + std::to_string(index) + "]) c[" +
                                 std::to_string(index) + "].click(); return true; })(window.__terminalControls)");
        return true;
    }
    return false;
}

}  // namespace platform

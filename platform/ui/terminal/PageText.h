#pragma once
// What a page shows, as the terminal draws it: its visible text in reading order, with its
// controls (buttons, links, check boxes) in place, and where its blocks begin and end.
//
// The page sends it as JSON, which comes from outside and is checked here:
//   {"items": [{"t": "text"}, {"p": 1}, {"c": 0, "k": "button", "t": "Accept"},
//              {"c": 1, "k": "checkbox", "t": "", "on": true}, …]}
// "t" alone is a run of text, "p" a block boundary, "c" a control with its number in the page,
// its kind ("button", "link" or "checkbox"), its label and, for a check box, whether it is on.
// Anything else (another shape, an unknown kind, a negative or fractional number) refuses the
// whole snapshot. At most kMaxItems items and kMaxTextBytes bytes of text are kept; the rest is
// left out, as the screen could not show it anyway.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct PageText {
    enum class Kind { Text, Break, Button, Link, Checkbox };
    struct Item {
        Kind kind = Kind::Text;
        std::string text;  // UTF-8, not yet made harmless: the canvas does that
        int control = -1;  // the page's number for a control
        bool on = false;   // a check box that is checked
    };
    std::vector<Item> items;

    static constexpr size_t kMaxItems = 4000;
    static constexpr size_t kMaxTextBytes = 64 * 1024;
    static constexpr int kMaxControl = 100000;

    static std::optional<PageText> parse(std::string_view json);
    bool operator==(const PageText&) const;
};

inline bool operator==(const PageText::Item& a, const PageText::Item& b) {
    return a.kind == b.kind && a.text == b.text && a.control == b.control && a.on == b.on;
}
inline bool PageText::operator==(const PageText& other) const { return items == other.items; }

}  // namespace platform

// Visual format strings: a parse either fails with a reason or gives views joined by one
// connection each, priorities within 1-1000; a format that parses makes one constraint per size
// predicate and per spacing, and the views it names must all be known.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/layout/VisualFormat.h"

namespace {
using namespace platform;

size_t expectedCount(const layout::VisualFormat& f) {
    auto connection = [](const layout::VisualConnection& c) { return c.predicates.empty() ? 1 : c.predicates.size(); };
    size_t n = 0;
    for (const auto& v : f.views) n += v.size.size();
    for (const auto& c : f.between) n += connection(c);
    if (f.toLeadingEdge) n += connection(*f.toLeadingEdge);
    if (f.toTrailingEdge) n += connection(*f.toTrailingEdge);
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::map<std::string, double> metrics = {{"m", 8}, {"wide", 120}};
    std::string error;
    const auto format = layout::parseVisualFormat(text, metrics, error);
    if (!format) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (format->views.empty() || format->between.size() + 1 != format->views.size()) std::abort();
    for (const auto& v : format->views)
        for (const auto& p : v.size)
            if (!(p.priority >= 1 && p.priority <= 1000)) std::abort();

    static const auto parent = UIView::make();
    static const auto a = UIView::make(), b = UIView::make(), c = UIView::make();
    if (!a->superview())
        for (const auto& v : {a, b, c}) parent->addSubview(v);
    const std::map<std::string, NSLayoutItem> views = {{"a", a}, {"b", b}, {"c", c}};
    bool known = true;
    for (const auto& v : format->views) {
        known = known && views.count(v.name);
        for (const auto& p : v.size) known = known && (p.view.empty() || views.count(p.view));
    }
    if (!known) return 0;
    const auto made = NSLayoutConstraint::constraintsWithVisualFormat(text, 0, metrics, views);
    if (made.size() != expectedCount(*format)) std::abort();
    return 0;
}

/*
 * Turns a visual format string into constraints in two stages. The recursive-descent parser first
 * reads the text into a VisualFormat, replacing metric names by their values but keeping view
 * names as text. constraintsWithVisualFormat() then looks the views up, finds the superview that
 * "|" stands for, and emits size constraints, spacing from the leading to the trailing end, and
 * finally alignment. A failure at either stage is logged and gives an empty array, so callers do
 * not receive part of a format.
 */
#include "platform/ui/kit/layout/VisualFormat.h"

#include <cctype>
#include <cstdlib>

#include "platform/foundation/Log.h"
#include "platform/ui/kit/UIView.h"

namespace platform::layout {

namespace {

constexpr double kStandardSpacing = 8;
constexpr double kStandardEdgeSpacing = 20;

// Serves one parse, since the position and the failure reason are not reset. It keeps a view of
// the text and a reference to the metrics, so both have to outlive it. A rule that returns nullopt
// passes failure up to parse(), where fail() builds the message.
class Parser {
public:
    Parser(std::string_view text, const std::map<std::string, double>& metrics) : text_(text), metrics_(metrics) {}

    std::optional<VisualFormat> parse(std::string& error) {
        VisualFormat f;
        // Tested on the raw text before any spaces are skipped, so the prefix has to be the first
        // two characters, in upper case.
        if (text_.size() >= 2 && (text_[0] == 'H' || text_[0] == 'V') && text_[1] == ':') {
            f.vertical = text_[0] == 'V';
            pos_ = 2;
        }
        if (eat('|')) {
            auto c = connection(true);
            if (!c) return fail(error);
            f.toLeadingEdge = std::move(*c);
        }
        // Each round reads one view and what follows it. A connection that ends at "|" becomes the
        // trailing edge, any other goes into `between`, which therefore has one entry fewer than
        // `views`. For "|-[a]-[b]|" the leading edge and between[0] are standard, and the trailing
        // edge is flush.
        for (;;) {
            auto v = view();
            if (!v) return fail(error);
            f.views.push_back(std::move(*v));
            if (atEnd()) break;
            auto c = connection(false);
            if (!c) return fail(error);
            if (eat('|')) {
                f.toTrailingEdge = std::move(*c);
                if (!atEnd()) return fail(error, "nothing may follow the closing superview edge");
                break;
            }
            f.between.push_back(std::move(*c));
        }
        return f;
    }

private:
    std::optional<VisualFormat> fail(std::string& error, std::string why = {}) {
        // A reason noted deeper in the parse is more exact, so it is kept over the one given here.
        // The offset is where reading stopped, counted from the start of the whole text, prefix
        // included.
        if (!why.empty() && why_.empty()) why_ = std::move(why);
        error = (why_.empty() ? "unexpected character" : why_) + " at offset " + std::to_string(pos_);
        return std::nullopt;
    }
    template <typename T>
    std::optional<T> reject(std::string why) {
        if (why_.empty()) why_ = std::move(why);
        return std::nullopt;
    }

    void skipSpaces() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }
    bool atEnd() {
        skipSpaces();
        return pos_ >= text_.size();
    }
    bool peek(char c) {
        skipSpaces();
        return pos_ < text_.size() && text_[pos_] == c;
    }
    bool eat(char c) {
        // Spaces before the character are skipped even when it does not match, so blanks may stand
        // between tokens.
        if (!peek(c)) return false;
        ++pos_;
        return true;
    }
    // The cast matters because isalpha() and isalnum() are undefined for negative char values,
    // which bytes outside ASCII can have.
    static bool nameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    std::optional<std::string> name() {
        skipSpaces();
        if (pos_ >= text_.size() || !nameStart(text_[pos_])) return std::nullopt;
        const size_t start = pos_;
        while (pos_ < text_.size() && nameChar(text_[pos_])) ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }

    // Collects an optional sign and a run of digits and dots, and leaves it to strtod to judge the
    // run. Without a digit or dot the position goes back to the start, so the caller can try a
    // name there.
    std::optional<double> number() {
        skipSpaces();
        const size_t start = pos_;
        if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) ++pos_;
        size_t digits = 0;
        while (pos_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.')) {
            ++pos_;
            ++digits;
        }
        if (digits == 0) {
            pos_ = start;
            return std::nullopt;
        }
        // strtod needs a terminated string, which a string_view does not promise.
        const std::string s(text_.substr(start, pos_ - start));
        char* end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        // strtod has to use up the whole run: for "1.2.3" it stops after "1.2", so the text is
        // rejected.
        if (end != s.c_str() + s.size()) return reject<double>("malformed number");
        return v;
    }

    // A number or a metric name.
    std::optional<double> constant() {
        if (auto n = number()) return n;
        const size_t start = pos_;
        auto n = name();
        if (!n) return std::nullopt;
        auto m = metrics_.find(*n);
        if (m == metrics_.end()) {
            // Goes back over the unknown name so that predicate() can read it again as a view
            // name.
            pos_ = start;
            return std::nullopt;
        }
        return m->second;
    }

    std::optional<VisualPredicate> predicate(bool viewsAllowed) {
        VisualPredicate p;
        skipSpaces();
        const auto rest = text_.substr(pos_);
        if (rest.substr(0, 2) == "==") p.relation = NSLayoutRelation::Equal, pos_ += 2;
        else if (rest.substr(0, 2) == "<=") p.relation = NSLayoutRelation::LessThanOrEqual, pos_ += 2;
        else if (rest.substr(0, 2) == ">=") p.relation = NSLayoutRelation::GreaterThanOrEqual, pos_ += 2;
        // Metrics are tried before views, so a metric hides a view of the same name: with a metric
        // b of 40, "[a(b)]" makes a 40 wide instead of as wide as b.
        if (auto c = constant()) {
            p.constant = *c;
        } else if (auto n = name()) {
            if (!viewsAllowed) return reject<VisualPredicate>("unknown metric \"" + *n + "\"");
            p.view = *n;
        } else {
            return reject<VisualPredicate>("expected a number, metric or view name");
        }
        if (eat('@')) {
            auto priority = constant();
            if (!priority) return reject<VisualPredicate>("expected a priority");
            // Written as a negated range test so that a NaN metric is rejected too.
            if (!(*priority >= 1 && *priority <= 1000)) return reject<VisualPredicate>("priority out of 1-1000");
            p.priority = static_cast<float>(*priority);
        }
        return p;
    }

    // Reads a parenthesised list or one bare constant. Relations and priorities work only inside
    // parentheses: in "-8@750-" the bare 8 ends the list and connection() then fails at "@".
    std::optional<std::vector<VisualPredicate>> predicateList(bool viewsAllowed) {
        std::vector<VisualPredicate> list;
        if (eat('(')) {
            // The body runs at least once, so empty parentheses are an error.
            do {
                auto p = predicate(viewsAllowed);
                if (!p) return std::nullopt;
                list.push_back(std::move(*p));
            } while (eat(','));
            if (!eat(')')) return reject<std::vector<VisualPredicate>>("expected ')'");
            return list;
        }
        auto c = constant();
        if (!c) return reject<std::vector<VisualPredicate>>("expected a number or metric");
        VisualPredicate p;
        p.constant = *c;
        list.push_back(p);
        return list;
    }

    // After a view or an opening edge: flush, "-" or "-predicates-".
    std::optional<VisualConnection> connection(bool afterEdge) {
        VisualConnection c;
        if (!eat('-')) {
            // Without "-" the two sides are flush, and `c` is returned with its defaults. Right
            // after an opening edge a closing "|" is refused, so a format needs at least one view.
            if (peek('[') || (!afterEdge && peek('|'))) return c;
            return reject<VisualConnection>("expected a view or a connection");
        }
        // A single "-" directly before a view or the closing edge asks for the standard spacing;
        // the distance is chosen later, as it depends on which of the two follows.
        if (peek('[') || (!afterEdge && peek('|'))) {
            c.standard = true;
            return c;
        }
        // Views are not allowed here, so an unknown name is reported as a metric. Since number()
        // takes a sign, "--8-" reads as a spacing of -8.
        auto list = predicateList(false);
        if (!list) return std::nullopt;
        c.predicates = std::move(*list);
        if (!eat('-')) return reject<VisualConnection>("expected '-' after the spacing");
        // Makes every successful connection end before "[" or, between views, before "|", which
        // lets parse() choose its branch on eat('|') alone.
        if (!peek('[') && (afterEdge || !peek('|'))) return reject<VisualConnection>("expected a view after the spacing");
        return c;
    }

    std::optional<VisualView> view() {
        if (!eat('[')) return reject<VisualView>("expected '['");
        auto n = name();
        if (!n) return reject<VisualView>("expected a view name");
        VisualView v;
        v.name = *n;
        // Only looks, as predicateList() consumes the parenthesis itself. Without the test it
        // would also take a bare constant, as in "[a 24]".
        if (peek('(')) {
            auto list = predicateList(true);
            if (!list) return std::nullopt;
            v.size = std::move(*list);
        }
        if (!eat(']')) return reject<VisualView>("expected ']'");
        return v;
    }

    std::string_view text_;
    const std::map<std::string, double>& metrics_;
    size_t pos_ = 0;
    std::string why_;
};

// Maps a bit's position in the format options to the attribute it aligns, so an option value of 8
// (bit 3) means Top. Bits without an alignment give NotAnAttribute, which the caller skips.
NSLayoutAttribute alignmentAttribute(unsigned bit) {
    switch (bit) {
        case 1: return NSLayoutAttribute::Left;
        case 2: return NSLayoutAttribute::Right;
        case 3: return NSLayoutAttribute::Top;
        case 4: return NSLayoutAttribute::Bottom;
        case 5: return NSLayoutAttribute::Leading;
        case 6: return NSLayoutAttribute::Trailing;
        case 9: return NSLayoutAttribute::CenterX;
        case 10: return NSLayoutAttribute::CenterY;
        default: return NSLayoutAttribute::NotAnAttribute;
    }
}

bool horizontalAttribute(NSLayoutAttribute a) {
    return a == NSLayoutAttribute::Left || a == NSLayoutAttribute::Right || a == NSLayoutAttribute::Leading ||
           a == NSLayoutAttribute::Trailing || a == NSLayoutAttribute::CenterX;
}

}  // namespace

std::optional<VisualFormat> parseVisualFormat(std::string_view text, const std::map<std::string, double>& metrics,
                                              std::string& error) {
    return Parser(text, metrics).parse(error);
}

}  // namespace platform::layout

namespace platform {

NSLayoutConstraint::Array NSLayoutConstraint::constraintsWithVisualFormat(
    std::string_view text, NSLayoutFormatOptions options, const std::map<std::string, double>& metrics,
    const std::map<std::string, NSLayoutItem>& views) {
    static const Logger log("platform.ui", "LayoutConstraints");
    auto failed = [&](const std::string& why) {
        log.error("Unable to parse constraint format: " + why + "\n" + std::string(text));
        return Array{};
    };
    std::string error;
    auto format = layout::parseVisualFormat(text, metrics, error);
    if (!format) return failed(error);

    std::vector<NSLayoutItem> items;
    for (const auto& v : format->views) {
        auto it = views.find(v.name);
        // An empty item under the right key counts as missing.
        if (it == views.end() || !it->second) return failed(v.name + " is not a key in the views dictionary");
        items.push_back(it->second);
    }
    const bool vertical = format->vertical;
    const auto leading = vertical ? NSLayoutAttribute::Top : NSLayoutAttribute::Leading;
    const auto trailing = vertical ? NSLayoutAttribute::Bottom : NSLayoutAttribute::Trailing;
    const auto size = vertical ? NSLayoutAttribute::Height : NSLayoutAttribute::Width;

    NSLayoutItem superview;
    if (format->toLeadingEdge || format->toTrailingEdge) {
        // One superview serves both edges, taken from the first view when the format opens with
        // "|" and otherwise from the last. For a layout guide the edge belongs to the view that
        // owns it, not to that view's superview.
        const NSLayoutItem& edgeView = format->toLeadingEdge ? items.front() : items.back();
        auto owner = edgeView.owningView();
        auto parent = edgeView.view() ? (owner ? owner->superview() : nullptr) : owner;
        if (!parent) return failed("unable to interpret '|': the related view has no superview");
        superview = NSLayoutItem(parent);
    }

    Array out;
    auto add = [&](const NSLayoutItem& a, NSLayoutAttribute aa, NSLayoutRelation r, const NSLayoutItem& b,
                   NSLayoutAttribute ba, double constant, float priority) {
        // The multiplier is 0 when there is no second item, as for a fixed width, leaving only the
        // constant.
        auto c = constraintWithItem(a, aa, r, b, ba, b ? 1 : 0, constant);
        c->setPriority(priority);
        out.push_back(std::move(c));
    };
    // `later`.leading relation `earlier`.trailing + spacing, for each predicate of the connection.
    auto connect = [&](const layout::VisualConnection& c, const NSLayoutItem& earlier, NSLayoutAttribute earlierEdge,
                       const NSLayoutItem& later, NSLayoutAttribute laterEdge, double standard) {
        if (c.predicates.empty()) {
            add(later, laterEdge, NSLayoutRelation::Equal, earlier, earlierEdge, c.standard ? standard : 0, 1000);
            return;
        }
        // Each predicate becomes its own constraint, so "-(>=8,<=20)-" yields two between the same
        // edges.
        for (const auto& p : c.predicates) add(later, laterEdge, p.relation, earlier, earlierEdge, p.constant, p.priority);
    };

    for (size_t i = 0; i < format->views.size(); ++i) {
        for (const auto& p : format->views[i].size) {
            if (p.view.empty()) {
                add(items[i], size, p.relation, {}, NSLayoutAttribute::NotAnAttribute, p.constant, p.priority);
                continue;
            }
            // The other view need not appear in the format, only in the dictionary. Failing here
            // also discards the constraints collected so far.
            auto other = views.find(p.view);
            if (other == views.end() || !other->second) return failed(p.view + " is not a key in the views dictionary");
            add(items[i], size, p.relation, other->second, size, 0, p.priority);
        }
    }
    if (format->toLeadingEdge) connect(*format->toLeadingEdge, superview, leading, items.front(), leading, layout::kStandardEdgeSpacing);
    for (size_t i = 0; i < format->between.size(); ++i)
        connect(format->between[i], items[i], trailing, items[i + 1], leading, layout::kStandardSpacing);
    // The superview takes the later place here, so its trailing edge equals the last view's plus
    // the spacing, and a positive constant means a gap inside the superview at both ends.
    if (format->toTrailingEdge) connect(*format->toTrailingEdge, items.back(), trailing, superview, trailing, layout::kStandardEdgeSpacing);

    for (unsigned bit = 0; bit < 32; ++bit) {
        if (!(options & (1UL << bit))) continue;
        const auto attribute = layout::alignmentAttribute(bit);
        if (attribute == NSLayoutAttribute::NotAnAttribute) continue;
        // Alignment has to run across the format's direction: Leading suits "V:[a][b]", while Top
        // there would put the stacked views on one line and is refused.
        if (layout::horizontalAttribute(attribute) != vertical)
            return failed("views cannot be aligned on an edge along the format's own direction");
        // All later views are aligned to the first, so three views give two constraints and a
        // single view none.
        for (size_t i = 1; i < items.size(); ++i)
            add(items[i], attribute, NSLayoutRelation::Equal, items.front(), attribute, 0, 1000);
    }
    return out;
}

}  // namespace platform

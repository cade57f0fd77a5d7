#pragma once
// The visual format language of constraints, e.g. "H:|-8-[icon(24)]-[label(>=label2,<=200@750)]|":
// an optional orientation (H: or V:, horizontal by default), an optional superview edge "|", then
// views in brackets joined by connections, and an optional closing "|".
//   connection: nothing (flush, 0), "-" (standard spacing: 8 between views, 20 to the superview
//               edge) or "-" predicates "-"
//   predicates: one number or metric name, or a parenthesised, comma-separated list of
//               [== | <= | >=] (number | metric | view name) [@ priority]
// View names are letters, digits and underscores (not starting with a digit); a name inside a
// view's own predicates that is not a metric names another view (equal widths or heights).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/kit/layout/NSLayoutConstraint.h"

namespace platform::layout {

struct VisualPredicate {
    NSLayoutRelation relation = NSLayoutRelation::Equal;
    std::string view;  // empty: a constant
    double constant = 0;
    float priority = 1000;
};

struct VisualConnection {
    bool standard = false;                   // "-"
    std::vector<VisualPredicate> predicates;  // empty and not standard: flush
};

struct VisualView {
    std::string name;
    std::vector<VisualPredicate> size;
};

struct VisualFormat {
    bool vertical = false;
    std::optional<VisualConnection> toLeadingEdge;   // "|" before the first view
    std::vector<VisualView> views;
    std::vector<VisualConnection> between;           // views.size() - 1 of them
    std::optional<VisualConnection> toTrailingEdge;  // "|" after the last view
};

// Parses a format, reading metric names from `metrics`; nullopt with `error` set when malformed.
std::optional<VisualFormat> parseVisualFormat(std::string_view text, const std::map<std::string, double>& metrics,
                                              std::string& error);

}  // namespace platform::layout

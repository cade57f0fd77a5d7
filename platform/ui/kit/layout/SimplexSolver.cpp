/*
 * Keeps linear constraints solved in a tableau: each basic symbol has a row, a constant plus
 * multiples of parametric symbols. Parametric symbols stand at zero, so a variable's value is its
 * row's constant. addConstraint() turns an expression into a row, solves it for a suitable symbol
 * or goes through an artificial variable, then lets the primal simplex lower the objective.
 * suggest() only shifts constants and repairs negative ones with the dual simplex. A basic symbol
 * appears only as the key of its own row, and whatever changes the basis must substitute it
 * everywhere else to keep that true.
 */
#include "platform/ui/kit/layout/SimplexSolver.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <unordered_map>

namespace platform::layout {

namespace {

// An absolute tolerance, not scaled to the numbers. Coefficients inside it are dropped from rows,
// so that rounding residue is not later picked as a pivot and divided by.
constexpr double kEpsilon = 1e-8;
bool nearZero(double v) { return v < kEpsilon && v > -kEpsilon; }

// External symbols are the caller's variables (unrestricted); the others are restricted to
// non-negative values: slacks of inequalities, errors of preferred constraints, and dummies that
// mark required equalities (never allowed to change).
enum class Kind : uint8_t { External, Slack, Error, Dummy };

// An id of 0 means "no symbol"; the tableau numbers its symbols from 1. Lookup and order use the
// id alone.
struct Symbol {
    uint64_t id = 0;
    Kind kind = Kind::External;
    bool valid() const { return id != 0; }
};

// basic symbol = constant + sum(coefficient * parametric symbol); cells sorted by symbol.
class Row {
public:
    explicit Row(double constant = 0) : constant_(constant) {}

    double constant() const { return constant_; }
    void add(double value) { constant_ += value; }
    const std::vector<std::pair<Symbol, double>>& cells() const { return cells_; }

    double coefficient(Symbol s) const {
        auto it = lowerBound(s);
        return it != cells_.end() && it->first.id == s.id ? it->second : 0;
    }

    void insert(Symbol s, double coefficient) {
        auto it = lowerBound(s);
        if (it != cells_.end() && it->first.id == s.id) {
            it->second += coefficient;
            if (nearZero(it->second)) cells_.erase(it);
        } else if (!nearZero(coefficient)) {
            cells_.insert(it, {s, coefficient});
        }
    }

    // this += other * factor, merging the two sorted cell lists.
    void insert(const Row& other, double factor) {
        constant_ += other.constant_ * factor;
        std::vector<std::pair<Symbol, double>> out;
        out.reserve(cells_.size() + other.cells_.size());
        auto a = cells_.begin();
        auto b = other.cells_.begin();
        while (a != cells_.end() || b != other.cells_.end()) {
            if (b == other.cells_.end() || (a != cells_.end() && a->first.id < b->first.id)) {
                out.push_back(*a++);
            } else if (a == cells_.end() || b->first.id < a->first.id) {
                const double v = b->second * factor;
                if (!nearZero(v)) out.emplace_back(b->first, v);
                ++b;
            } else {
                // The symbol is in both rows. Terms that cancel, such as 0.5 and 0.25 * -2, leave
                // no cell behind.
                const double v = a->second + b->second * factor;
                if (!nearZero(v)) out.emplace_back(a->first, v);
                ++a;
                ++b;
            }
        }
        cells_.swap(out);
    }

    void remove(Symbol s) {
        auto it = lowerBound(s);
        if (it != cells_.end() && it->first.id == s.id) cells_.erase(it);
    }

    void reverseSign() {
        constant_ = -constant_;
        for (auto& c : cells_) c.second = -c.second;
    }

    // Turns "0 = constant + ... + a*s + ..." into "s = ...".
    void solveFor(Symbol s) {
        // With 0 = 6 + 2s - 4t the factor is -0.5, giving s = -3 + 2t. The symbol must have a cell
        // in this row, since a missing one reads as 0 and would be divided by.
        const double factor = -1.0 / coefficient(s);
        remove(s);
        constant_ *= factor;
        for (auto& c : cells_) c.second *= factor;
    }
    // Turns "lhs = ... + a*rhs + ..." into "rhs = ...".
    void solveFor(Symbol lhs, Symbol rhs) {
        // Moving lhs to the right makes it an ordinary cell: lhs = 10 - 2r becomes 0 = 10 - 2r -
        // lhs, and then r = 5 - 0.5 lhs.
        insert(lhs, -1.0);
        solveFor(rhs);
    }

    // The result tells the caller whether the row changed, so only changed rows need a check of
    // their constant.
    bool substitute(Symbol s, const Row& row) {
        auto it = lowerBound(s);
        if (it == cells_.end() || it->first.id != s.id) return false;
        const double c = it->second;
        cells_.erase(it);
        insert(row, c);
        return true;
    }

private:
    std::vector<std::pair<Symbol, double>>::const_iterator lowerBound(Symbol s) const {
        return std::lower_bound(cells_.begin(), cells_.end(), s,
                                [](const auto& cell, Symbol key) { return cell.first.id < key.id; });
    }
    std::vector<std::pair<Symbol, double>>::iterator lowerBound(Symbol s) {
        return std::lower_bound(cells_.begin(), cells_.end(), s,
                                [](const auto& cell, Symbol key) { return cell.first.id < key.id; });
    }

    double constant_;
    std::vector<std::pair<Symbol, double>> cells_;
};

// One row per priority, highest first: the objective is compared lexicographically.
struct Objective {
    std::map<double, Row, std::greater<>> levels;

    void substitute(Symbol s, const Row& row) {
        for (auto& level : levels) level.second.substitute(s, row);
    }
    // True when the symbol's coefficients are lexicographically negative.
    bool decreases(Symbol s) const {
        for (const auto& level : levels) {
            const double c = level.second.coefficient(s);
            // The highest level with a nonzero coefficient decides. For levels 1000 and 500,
            // coefficients (0, -3) decrease the objective, while (1, -3) do not, however large the
            // gain at 500.
            if (c != 0) return c < 0;
        }
        return false;
    }
    // Levels without the symbol contribute a 0, so all vectors have the same length and operator<
    // compares them level by level.
    std::vector<double> coefficients(Symbol s, double divisor) const {
        std::vector<double> out;
        out.reserve(levels.size());
        for (const auto& level : levels) out.push_back(level.second.coefficient(s) / divisor);
        return out;
    }
};

struct SymbolHash {
    size_t operator()(Symbol s) const { return std::hash<uint64_t>()(s.id); }
};
struct SymbolEqual {
    bool operator()(Symbol a, Symbol b) const { return a.id == b.id; }
};
// Looked up far more often than walked.
using Rows = std::unordered_map<Symbol, Row, SymbolHash, SymbolEqual>;

// What is needed to find a constraint in the tableau again. Each constraint has a marker of its
// own; other is the second symbol of a preferred constraint and stays invalid for a required one.
struct Tag {
    Symbol marker;
    Symbol other;
    double priority = 0;
};

}  // namespace

struct SimplexSolver::Tableau {
    Rows rows;
    std::unordered_map<uint64_t, Symbol> variables;
    std::map<ConstraintId, Tag> constraints;
    // The value last given to each edit; suggest() moves the rows by the difference from it.
    std::map<ConstraintId, double> edits;
    Objective objective;
    // Set only during phase one, when substitute() has to rewrite it along with the rows.
    std::unique_ptr<Objective> artificial;
    // Work list of dualOptimize(). Entries may be repeated or out of date, so each is checked
    // again when taken.
    std::vector<Symbol> infeasible;
    uint64_t nextSymbol = 1;
    ConstraintId nextConstraint = 1;

    Symbol make(Kind kind) { return Symbol{nextSymbol++, kind}; }

    Symbol variableSymbol(Variable v) {
        auto [it, inserted] = variables.try_emplace(v.id);
        if (inserted) it->second = make(Kind::External);
        return it->second;
    }

    Row createRow(const Expression& e, Relation relation, double priority, Tag& tag) {
        Row row(e.constant);
        for (const auto& [v, c] : e.terms) {
            if (nearZero(c)) continue;
            const Symbol s = variableSymbol(v);
            auto it = rows.find(s);
            // A basic variable is replaced by its row, which leaves only parametric symbols in the
            // new one.
            if (it != rows.end()) row.insert(it->second, c);
            else row.insert(s, c);
        }
        const bool required = priority >= kRequiredPriority;
        if (relation == Relation::Equal) {
            if (required) {
                tag.marker = make(Kind::Dummy);
                row.insert(tag.marker, 1.0);
            } else {
                tag.marker = make(Kind::Error);
                tag.other = make(Kind::Error);
                // This states expression = marker - other, both non-negative, each costing 1 per
                // unit at this priority. For x == 100 with x at 103, marker is 3 and other 0.
                row.insert(tag.marker, -1.0);
                row.insert(tag.other, 1.0);
                objective.levels[priority].insert(tag.marker, 1.0);
                objective.levels[priority].insert(tag.other, 1.0);
            }
        } else {
            // expression + slack = 0 with slack >= 0 means expression <= 0; a factor of -1 gives
            // >= 0. When preferred, an error of opposite sign takes up the violation: x <= 10 with
            // x at 13 gives an error of 3.
            const double coefficient = relation == Relation::LessOrEqual ? 1.0 : -1.0;
            tag.marker = make(Kind::Slack);
            row.insert(tag.marker, coefficient);
            if (!required) {
                tag.other = make(Kind::Error);
                row.insert(tag.other, -coefficient);
                objective.levels[priority].insert(tag.other, 1.0);
            }
        }
        if (row.constant() < 0) row.reverseSign();
        return row;
    }

    static bool restricted(Symbol s) { return s.kind == Kind::Slack || s.kind == Kind::Error; }

    // Free variables come first, as they may take any value. Otherwise the coefficient must be
    // negative: the row's constant is not, so 0 = 6 - 2s gives a valid s = 3. A preferred row
    // holds marker and other with opposite signs, so one of them qualifies; only a required row
    // can end without a subject.
    static Symbol chooseSubject(const Row& row, const Tag& tag) {
        for (const auto& [s, c] : row.cells())
            if (s.kind == Kind::External) return s;
        if (restricted(tag.marker) && row.coefficient(tag.marker) < 0) return tag.marker;
        if (tag.other.valid() && restricted(tag.other) && row.coefficient(tag.other) < 0) return tag.other;
        return {};
    }

    static bool allDummies(const Row& row) {
        for (const auto& [s, c] : row.cells())
            if (s.kind != Kind::Dummy) return false;
        return true;
    }

    void substitute(Symbol s, const Row& row) {
        // Rows of external symbols are exempt, because a caller's variable may be negative.
        for (auto& [basic, r] : rows)
            if (r.substitute(s, row) && basic.kind != Kind::External && r.constant() < 0) infeasible.push_back(basic);
        objective.substitute(s, row);
        if (artificial) artificial->substitute(s, row);
    }

    // Swaps a basic symbol with a parametric one. The key is copied and the row moved out before
    // erase() ends the iterator, and the row returns under its new key once entering is gone from
    // all others.
    void pivot(Rows::iterator leaving, Symbol entering) {
        const Symbol out = leaving->first;
        Row row = std::move(leaving->second);
        rows.erase(leaving);
        row.solveFor(out, entering);
        substitute(entering, row);
        rows.emplace(entering, std::move(row));
    }

    // Finds a symbol whose growth from zero lowers the objective; none means the optimum is
    // reached. Dummies are passed over, since letting one grow would break its required equality.
    static Symbol enteringSymbol(const Objective& o) {
        for (const auto& level : o.levels)
            for (const auto& [s, c] : level.second.cells())
                if (s.kind != Kind::Dummy && c < 0 && o.decreases(s)) return s;
        return {};
    }

    // Finds the restricted row that reaches zero first as entering grows. For a = 6 - 2e and b = 4
    // - e the limits are 3 and 4, so a leaves; choosing b would push a to -2.
    Rows::iterator leavingRow(Symbol entering) {
        double ratio = std::numeric_limits<double>::max();
        auto found = rows.end();
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            if (it->first.kind == Kind::External) continue;
            const double c = it->second.coefficient(entering);
            if (c < 0) {
                const double r = -it->second.constant() / c;
                if (r < ratio) {
                    ratio = r;
                    found = it;
                }
            }
        }
        return found;
    }

    // The argument must be the tableau's objective or artificial: the loop advances only because
    // pivot() rewrites those two through substitute().
    void optimize(const Objective& o) {
        for (;;) {
            const Symbol entering = enteringSymbol(o);
            if (!entering.valid()) return;
            auto leaving = leavingRow(entering);
            // Every error is bounded below by zero, so the objective is too; an unbounded
            // direction would be a numerical accident: stop at the current (feasible) point.
            if (leaving == rows.end()) return;
            pivot(leaving, entering);
        }
    }

    // The coefficient must be positive for the negative constant to turn positive after the pivot.
    // The lexicographically smallest ratio keeps the objective's other coefficients from turning
    // negative, so the result is still optimal.
    Symbol dualEnteringSymbol(const Row& row) const {
        Symbol entering;
        std::vector<double> best;
        for (const auto& [s, c] : row.cells()) {
            if (c <= 0 || s.kind == Kind::Dummy) continue;
            auto ratio = objective.coefficients(s, c);
            if (!entering.valid() || ratio < best) {
                entering = s;
                best = std::move(ratio);
            }
        }
        return entering;
    }

    void dualOptimize() {
        while (!infeasible.empty()) {
            const Symbol leaving = infeasible.back();
            infeasible.pop_back();
            auto it = rows.find(leaving);
            // An earlier pivot may have made this symbol parametric or already repaired its
            // constant.
            if (it == rows.end() || nearZero(it->second.constant()) || it->second.constant() >= 0) continue;
            const Symbol entering = dualEnteringSymbol(it->second);
            if (!entering.valid()) continue;
            pivot(it, entering);
        }
    }

    // Phase one with an artificial variable; false (and the tableau as it was) when the row
    // cannot be satisfied together with the rows present.
    bool addWithArtificialVariable(const Row& row) {
        // Defining art as the row gives a valid start, since the row's constant is not negative.
        // The row can hold only if art can be brought to zero, so art itself is minimized.
        const Symbol art = make(Kind::Slack);
        rows.emplace(art, row);
        artificial = std::make_unique<Objective>();
        artificial->levels[0] = row;
        optimize(*artificial);
        const bool success = nearZero(artificial->levels[0].constant());
        artificial.reset();
        auto it = rows.find(art);
        if (it != rows.end()) {
            if (!success || it->second.cells().empty()) {
                // Basic, art appears in no other row: dropping its row leaves the rest as it was.
                rows.erase(it);
                // Phase one pivoted for its own goal, so the optimum of the real objective has to
                // be found again.
                if (!success) optimize(objective);
                return success;
            }
            Symbol entering;
            for (const auto& [s, c] : it->second.cells())
                if (restricted(s)) {
                    entering = s;
                    break;
                }
            if (!entering.valid()) {
                rows.erase(it);
                return false;
            }
            // art is basic at about zero here, so exchanging it moves the solution by no more than
            // rounding, whatever the sign of the coefficient.
            pivot(it, entering);
        }
        // art is now parametric and so stands at zero; dropping its column changes no value and
        // keeps it from entering later.
        for (auto& r : rows) r.second.remove(art);
        for (auto& level : objective.levels) level.second.remove(art);
        return true;
    }

    // Takes the error's weight of 1 back out of its level. A basic error is present there only
    // through its row, so that row is subtracted instead.
    void removeMarkerEffects(Symbol marker, double priority) {
        Row& level = objective.levels[priority];
        auto it = rows.find(marker);
        if (it != rows.end()) level.insert(it->second, -1.0);
        else level.insert(marker, -1.0);
    }

    // Chooses the row through which a parametric marker is made basic before it is dropped.
    // Negative coefficients get the usual ratio test. With only positive ones the marker itself
    // goes below zero, which does no harm as its row is discarded, and the smallest ratio keeps
    // the other restricted rows non-negative. A row of an external symbol is the last resort.
    Rows::iterator markerLeavingRow(Symbol marker) {
        double r1 = std::numeric_limits<double>::max();
        double r2 = r1;
        auto first = rows.end(), second = rows.end(), third = rows.end();
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            const double c = it->second.coefficient(marker);
            if (c == 0) continue;
            if (it->first.kind == Kind::External) {
                third = it;
            } else if (c < 0) {
                const double r = -it->second.constant() / c;
                if (r < r1) {
                    r1 = r;
                    first = it;
                }
            } else {
                const double r = it->second.constant() / c;
                if (r < r2) {
                    r2 = r;
                    second = it;
                }
            }
        }
        if (first != rows.end()) return first;
        if (second != rows.end()) return second;
        return third;
    }
};

SimplexSolver::SimplexSolver() : t_(std::make_unique<Tableau>()) {}
SimplexSolver::~SimplexSolver() = default;

SimplexSolver::ConstraintId SimplexSolver::addConstraint(const Expression& expression, Relation relation,
                                                         double priority) {
    Tag tag;
    tag.priority = priority;
    Row row = t_->createRow(expression, relation, priority, tag);
    Symbol subject = Tableau::chooseSubject(row, tag);
    if (!subject.valid() && Tableau::allDummies(row)) {
        // The required equalities present already fix this expression. After x == 5, adding x == 7
        // leaves a constant of 2 and is refused; a second x == 5 leaves 0 and is kept with its
        // dummy as subject.
        if (!nearZero(row.constant())) return 0;
        subject = tag.marker;
    }
    if (!subject.valid()) {
        if (!t_->addWithArtificialVariable(row)) return 0;
    } else {
        row.solveFor(subject);
        t_->substitute(subject, row);
        t_->rows.emplace(subject, std::move(row));
    }
    const ConstraintId id = t_->nextConstraint++;
    t_->constraints.emplace(id, tag);
    t_->optimize(t_->objective);
    return id;
}

void SimplexSolver::removeConstraint(ConstraintId id) {
    auto found = t_->constraints.find(id);
    if (found == t_->constraints.end()) return;
    const Tag tag = found->second;
    t_->constraints.erase(found);
    t_->edits.erase(id);
    // Done before any row changes, because a basic error's weight is found through its row.
    if (tag.marker.kind == Kind::Error) t_->removeMarkerEffects(tag.marker, tag.priority);
    if (tag.other.kind == Kind::Error && tag.other.valid()) t_->removeMarkerEffects(tag.other, tag.priority);
    auto it = t_->rows.find(tag.marker);
    if (it != t_->rows.end()) {
        // A basic marker occurs in no other row, so dropping its row removes the constraint.
        t_->rows.erase(it);
    } else {
        auto leaving = t_->markerLeavingRow(tag.marker);
        if (leaving != t_->rows.end()) {
            const Symbol out = leaving->first;
            Row row = std::move(leaving->second);
            t_->rows.erase(leaving);
            row.solveFor(out, tag.marker);
            // The solved row is not put back, and that is what removes the constraint. The other
            // symbol's column is the opposite of the marker's, so it cancels in the same step.
            t_->substitute(tag.marker, row);
        }
    }
    t_->optimize(t_->objective);
}

SimplexSolver::ConstraintId SimplexSolver::addEdit(const Expression& expression, double priority, double value) {
    Expression e = expression;
    e.constant -= value;
    // Held just below required, so that an edit gets two error symbols and can give way to
    // required constraints; suggest() looks for both symbols.
    const ConstraintId id = addConstraint(e, Relation::Equal, std::min(priority, kRequiredPriority - 1e-3));
    if (id) t_->edits.emplace(id, value);
    return id;
}

void SimplexSolver::suggest(ConstraintId edit, double value) {
    auto e = t_->edits.find(edit);
    if (e == t_->edits.end()) return;
    const double delta = value - e->second;
    if (delta == 0) return;
    e->second = value;
    const Tag& tag = t_->constraints.at(edit);
    auto& rows = t_->rows;
    if (auto it = rows.find(tag.marker); it != rows.end()) {
        // A basic marker equals expression - value + other, so a larger value lowers it; a basic
        // other has the opposite sign and rises.
        it->second.add(-delta);
        if (it->second.constant() < 0) t_->infeasible.push_back(it->first);
    } else if (auto other = rows.find(tag.other); other != rows.end()) {
        other->second.add(delta);
        if (other->second.constant() < 0) t_->infeasible.push_back(other->first);
    } else {
        // With both errors parametric, the shift reaches each row through the marker's
        // coefficient. An edit holding x at 100 gives x = 100 + marker - other; suggesting 120
        // adds 20 * 1 and x becomes 120.
        for (auto& [basic, row] : rows) {
            const double c = row.coefficient(tag.marker);
            if (c == 0) continue;
            row.add(delta * c);
            if (basic.kind != Kind::External && row.constant() < 0) t_->infeasible.push_back(basic);
        }
    }
    // Only constants moved, so the objective's coefficients are still optimal and only negative
    // rows need repair.
    t_->dualOptimize();
}

// Gives 0 both for a variable that no constraint has mentioned and for one that is parametric at
// present.
double SimplexSolver::value(Variable v) const {
    auto s = t_->variables.find(v.id);
    if (s == t_->variables.end()) return 0;
    auto it = t_->rows.find(s->second);
    return it == t_->rows.end() ? 0 : it->second.constant();
}

size_t SimplexSolver::constraintCount() const { return t_->constraints.size(); }

}  // namespace platform::layout

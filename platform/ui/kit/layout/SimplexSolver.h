#pragma once
// An incremental simplex solver for linear layout constraints (the Cassowary method): equalities
// and inequalities, each either required or preferred at a priority. Preferred constraints are
// compared lexicographically by priority, so no number of violations at one priority outweighs a
// single one at a higher priority. Constraints can be added and removed one at a time, and
// "edits" (an expression held equal to a value that changes often) take new values through the
// dual simplex method, without rebuilding the tableau.
//
// Contract:
//  - addConstraint returns false and changes nothing when a required constraint cannot hold
//    together with the required constraints already added; preferred ones never fail.
//  - After any call, value() answers the current optimum.
//  - Not thread-safe; one owner.

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace platform::layout {

inline constexpr double kRequiredPriority = 1000;

// A variable of the caller, named by a number the caller chooses.
struct Variable {
    uint64_t id = 0;
    friend bool operator==(Variable a, Variable b) { return a.id == b.id; }
};

// sum(coefficient * variable) + constant.
struct Expression {
    std::vector<std::pair<Variable, double>> terms;
    double constant = 0;

    Expression& add(Variable v, double coefficient) {
        terms.emplace_back(v, coefficient);
        return *this;
    }
    Expression& add(const Expression& e, double factor) {
        for (auto& [v, c] : e.terms) terms.emplace_back(v, c * factor);
        constant += e.constant * factor;
        return *this;
    }
};

enum class Relation { LessOrEqual, Equal, GreaterOrEqual };

class SimplexSolver {
public:
    using ConstraintId = uint64_t;

    SimplexSolver();
    ~SimplexSolver();
    SimplexSolver(const SimplexSolver&) = delete;
    SimplexSolver& operator=(const SimplexSolver&) = delete;

    // `expression relation 0` at `priority` (kRequiredPriority or more is required).
    // Returns 0 when a required constraint conflicts with the required ones already present.
    ConstraintId addConstraint(const Expression& expression, Relation relation, double priority);
    void removeConstraint(ConstraintId id);

    // Holds `expression == value` at a preferred `priority`; suggest() moves the value.
    ConstraintId addEdit(const Expression& expression, double priority, double value);
    void suggest(ConstraintId edit, double value);

    double value(Variable v) const;
    size_t constraintCount() const;

    struct Tableau;

private:
    std::unique_ptr<Tableau> t_;
};

}  // namespace platform::layout

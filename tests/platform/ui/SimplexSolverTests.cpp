// The constraint solver on its own: required and preferred constraints, priorities compared
// strictly, edits that move, removal, and conflicts among required constraints.
#include <gtest/gtest.h>

#include "platform/ui/kit/layout/SimplexSolver.h"

namespace platform::layout {
namespace {

const Variable x{1}, y{2}, z{3};

Expression expr(std::initializer_list<std::pair<Variable, double>> terms, double constant = 0) {
    Expression e;
    for (auto [v, c] : terms) e.add(v, c);
    e.constant = constant;
    return e;
}

TEST(SimplexSolver, RequiredEqualitiesAndInequalities) {
    SimplexSolver s;
    ASSERT_NE(s.addConstraint(expr({{x, 1}, {y, 1}}, -100), Relation::Equal, kRequiredPriority), 0u);  // x + y = 100
    ASSERT_NE(s.addConstraint(expr({{x, 1}}, -30), Relation::GreaterOrEqual, kRequiredPriority), 0u);   // x >= 30
    ASSERT_NE(s.addConstraint(expr({{x, 1}}, 0), Relation::Equal, 10), 0u);                            // x = 0 weakly
    EXPECT_DOUBLE_EQ(s.value(x), 30);
    EXPECT_DOUBLE_EQ(s.value(y), 70);
}

TEST(SimplexSolver, AHigherPriorityOutweighsAnyNumberOfLowerOnes) {
    SimplexSolver s;
    // Three constraints at 250 want x = 0; one at 251 wants x = 100.
    for (int i = 0; i < 3; ++i) s.addConstraint(expr({{x, 1}}), Relation::Equal, 250);
    s.addConstraint(expr({{x, 1}}, -100), Relation::Equal, 251);
    EXPECT_DOUBLE_EQ(s.value(x), 100);
}

TEST(SimplexSolver, EditsMoveAndRemovalRestores) {
    SimplexSolver s;
    s.addConstraint(expr({{y, 1}, {x, -2}}), Relation::Equal, kRequiredPriority);  // y = 2x
    s.addConstraint(expr({{y, 1}}, -500), Relation::LessOrEqual, kRequiredPriority);  // y <= 500
    const auto edit = s.addEdit(expr({{x, 1}}), 999, 40);
    EXPECT_DOUBLE_EQ(s.value(y), 80);
    s.suggest(edit, 100);
    EXPECT_DOUBLE_EQ(s.value(x), 100);
    EXPECT_DOUBLE_EQ(s.value(y), 200);
    s.suggest(edit, 400);  // y would be 800: the required bound wins
    EXPECT_DOUBLE_EQ(s.value(x), 250);
    EXPECT_DOUBLE_EQ(s.value(y), 500);

    const auto pull = s.addConstraint(expr({{z, 1}, {y, -1}}, -5), Relation::Equal, kRequiredPriority);  // z = y + 5
    EXPECT_DOUBLE_EQ(s.value(z), 505);
    s.removeConstraint(pull);
    s.suggest(edit, 10);
    EXPECT_DOUBLE_EQ(s.value(y), 20);
    EXPECT_EQ(s.constraintCount(), 3u);
}

TEST(SimplexSolver, AConflictingRequiredConstraintIsRefusedAndTheRestHolds) {
    SimplexSolver s;
    s.addConstraint(expr({{x, 1}}, -100), Relation::Equal, kRequiredPriority);
    s.addConstraint(expr({{y, 1}, {x, -1}}), Relation::GreaterOrEqual, kRequiredPriority);  // y >= x
    EXPECT_EQ(s.addConstraint(expr({{y, 1}}, -50), Relation::LessOrEqual, kRequiredPriority), 0u);  // y <= 50
    EXPECT_EQ(s.addConstraint(expr({{x, 1}}, -60), Relation::Equal, kRequiredPriority), 0u);
    s.addConstraint(expr({{y, 1}}, -300), Relation::Equal, 500);
    EXPECT_DOUBLE_EQ(s.value(x), 100);
    EXPECT_DOUBLE_EQ(s.value(y), 300);
    EXPECT_EQ(s.constraintCount(), 3u);
}

}  // namespace
}  // namespace platform::layout

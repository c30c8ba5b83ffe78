// Tests of the bound that lets the doubling loop pass over a selection: the
// fractional knapsack of the stored gains, capped by the store, and the
// cases in which the selection would choose no node and must run.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "selection/coverageBound.h"

using namespace lattis;

namespace {

StoredGains storedOf(const std::vector<int>& gains, const std::vector<float>& costs) {
    StoredGains s;
    for (std::size_t i = 0; i < gains.size(); ++i) {
        s.nodes.push_back(static_cast<int>(i));
        s.gains.push_back(gains[i]);
        s.costs.push_back(costs[i]);
    }
    return s;
}

TEST(CoverageBound, FractionalKnapsackAndWhenTheSelectionMustRun) {
    const std::vector<int> many(1000, 1);
    const std::vector<float> manyCosts(1000, 1.0f);
    struct Case {
        const char* what;
        std::vector<int> gains;
        std::vector<float> costs;
        long long hyperedges;
        double k;
        SelectRule rule;
        double lambda;
        std::optional<double> bound;
    };
    const std::vector<Case> cases = {
        {"two best of three", {5, 4, 3}, {1, 1, 1}, 100, 2, SelectRule::Stop, 10, 9},
        {"half a hyperedge short of lambda", {5, 4, 3}, {1, 1, 1}, 100, 2, SelectRule::Stop, 9.5, std::nullopt},
        // Ratios 3 and 1: all of the first, a quarter of the second.
        {"the last item cut", {6, 4}, {2, 4}, 100, 3, SelectRule::Stop, 8, 7},
        {"capped by the store", {5, 4, 3}, {1, 1, 1}, 8, 3, SelectRule::Stop, 9, 8},
        // The best ratio costs 5 > k: Stop chooses nothing; Fill takes the
        // second, while the knapsack weighs two fifths of the first.
        {"Stop: the best does not fit", {10, 1}, {5, 1}, 100, 2, SelectRule::Stop, 100, std::nullopt},
        {"Fill: the best does not fit", {10, 1}, {5, 1}, 100, 2, SelectRule::Fill, 100, 4},
        {"Fill: nothing fits", {3}, {5}, 100, 2, SelectRule::Fill, 100, std::nullopt},
        {"Stop: one of the tied best does not fit", {2, 4}, {1, 2}, 100, 1.5, SelectRule::Stop, 100, std::nullopt},
        {"more items than a first prefix", many, manyCosts, 5000, 600, SelectRule::Stop, 700, 600},
        {"no budget", {5}, {1}, 100, 0, SelectRule::Fill, 100, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> got =
            selectionFallsShort(storedOf(c.gains, c.costs), c.hyperedges, c.k, c.rule, c.lambda);
        ASSERT_EQ(got.has_value(), c.bound.has_value()) << c.what;
        // The budget's slack for rounding adds at most a millionth.
        if (got) {
            EXPECT_NEAR(*got, *c.bound, 1e-5 * *c.bound) << c.what;
        }
    }
}

}  // namespace

// The budget rule of the greedy cover; see budgetGreedy.h. Under Stop the
// running cost, the budget test and the degree table are those the program
// has always used, so that its seeds do not change.
#include "selection/budgetGreedy.h"

#include <utility>

namespace lattis {

BudgetGreedy::BudgetGreedy(SelectionTables& tables, double k, SelectRule rule, std::vector<double>& degree,
                           long long& totalDegree)
    : n(tables.nodes()), cost(tables.costs()), k(k), rule(rule), tables(tables), heap(tables.heap()),
      degree(degree), totalDegree(totalDegree) {
    if (degree.empty()) degree.resize(1);
    degree[0] = 0;
    totalDegree = 0;
}

void BudgetGreedy::start(const StoredGains& stored, int threads) {
    // The heap starts from the indices 0 .. n - 1 in order; the gains not
    // listed are 0, and so are their ratios, every cost being positive.
    heap.layout(n, std::span<const int>(stored.nodes.data(), stored.nodes.size()), threads);
    GrowArray<HomeWeight>& weights = tables.weights();
    const std::size_t homes = heap.homes(), listed = stored.nodes.size();
    weights.resize(homes);
    weight = weights.data();
    // The other homes are those of ancestors' own ids, whose gain stays 0
    // and whose cost is never read (a node's cost is read only with a
    // positive gain, or from `cost` when it is popped).
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1 && homes > 1)
    for (std::size_t h = 0; h < homes; ++h) weight[h] = HomeWeight{0, 0.0f};
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1 && listed > 1)
    for (std::size_t i = 0; i < listed; ++i) {
        const std::size_t h = heap.homeOf(stored.nodes[i]);
        weight[h] = HomeWeight{stored.gains[i], stored.costs[i]};
        heap.setKey(h, ratio(weight[h]));
    }
    heap.heapify(threads);
    if (rule != SelectRule::Fill) return;
    // Ascending, as over all n: a gain not listed is 0 and never the best.
    for (std::size_t i = 0; i < listed; ++i) {
        const int x = stored.nodes[i];
        if (static_cast<double>(stored.costs[i]) <= k && stored.gains[i] > bestSingleCoverage) {
            bestSingle = x + 1;
            bestSingleCoverage = stored.gains[i];
        }
    }
}

void BudgetGreedy::take(int gain) {
    const std::size_t i = ++result.seedCount;
    if (degree.size() <= i) degree.resize(i + 1);
    degree[i] = degree[i - 1] + gain;
    totalDegree += gain;
}

int BudgetGreedy::next() {
    // With the budget spent no node fits: every cost is positive.
    if (ended || !(result.costSpent < k)) return 0;
    while (!heap.empty()) {
        const int x = heap.pop();
        // A node without a home holds no stored hyperedge: its gain is 0.
        HomeWeight* w = heap.hasHome(x) ? weight + heap.homeOf(x) : nullptr;
        const int g = w != nullptr ? w->gain : 0;
        if (rule == SelectRule::Fill && g <= 0) {
            // The best ratio is 0, so every gain left is 0 (a positive gain
            // over a positive cost is a positive ratio).
            ended = true;
            return 0;
        }
        const double total = result.costSpent + static_cast<double>(cost[x]);
        if (total > k) {
            if (rule == SelectRule::Stop) {
                ended = true;
                return 0;
            }
            continue;  // Fill: dropped for good, since the budget left only shrinks
        }
        result.costSpent = total;
        take(g);
        if (w != nullptr) w->gain = 0;
        return x + 1;
    }
    return 0;
}

int BudgetGreedy::finish() {
    if (rule == SelectRule::Stop) {
        // Only a home's gain can be positive.
        for (std::size_t h = 0; h < heap.homes() && !result.unspentUsable; ++h)
            result.unspentUsable =
                weight[h].gain > 0 && !(result.costSpent + static_cast<double>(weight[h].cost) > k);
        return 0;
    }
    if (bestSingle == 0 || bestSingleCoverage <= totalDegree) return 0;
    if (degree.size() < 2) degree.resize(2);
    degree[1] = static_cast<double>(bestSingleCoverage);
    totalDegree = bestSingleCoverage;
    result.seedCount = 1;
    result.costSpent = static_cast<double>(cost[bestSingle - 1]);
    return bestSingle;
}

}  // namespace lattis

// The bound on a selection's coverage before its picks; see coverageBound.h.
#include "selection/coverageBound.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "selection/HeapData.h"

namespace lattis {

namespace {

// Relative slack on the budget for the rounding of the selection's running
// cost: summing up to 2^31 positive doubles errs by far less.
constexpr double kBudgetSlack = 1e-6;

struct Item {
    double ratio;
    int gain;
    float cost;
    bool operator>(const Item& o) const { return ratio > o.ratio; }
};

// The fractional knapsack from the best `most` items by gain per cost, or
// nothing when they do not fill the budget and there are more.
std::optional<double> fractionalCover(const StoredGains& stored, double budget, std::size_t most) {
    const std::size_t count = stored.nodes.size();
    // The best items so far, the least on top: most of the list passes
    // with one comparison.
    std::vector<Item> best;
    best.reserve(most + 1);
    for (std::size_t i = 0; i < count; ++i) {
        const float c = stored.costs[i];
        const Item it{static_cast<double>(stored.gains[i]) / static_cast<double>(c), stored.gains[i], c};
        if (best.size() == most && !(it > best.front())) continue;
        best.push_back(it);
        std::push_heap(best.begin(), best.end(), std::greater<>());
        if (best.size() > most) {
            std::pop_heap(best.begin(), best.end(), std::greater<>());
            best.pop_back();
        }
    }
    std::sort(best.begin(), best.end(), std::greater<>());
    double spent = 0, covered = 0;
    for (const Item& it : best) {
        const double c = static_cast<double>(it.cost), g = static_cast<double>(it.gain);
        if (spent + c >= budget) return covered + g * (budget - spent) / c;
        spent += c;
        covered += g;
    }
    if (count > most) return std::nullopt;
    return covered;
}

// The first pick under either rule is the best gain per cost in the heap's
// single-precision order; under Stop it ends the selection when it does not
// fit, and under Fill every stored node that does not fit is passed over.
bool choosesANode(const StoredGains& stored, double k, SelectRule rule) {
    const std::size_t count = stored.nodes.size();
    bool anyFits = false, bestFit = true;
    float best = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float c = stored.costs[i], r = gainPerCost(stored.gains[i], c);
        const bool fits = static_cast<double>(c) <= k;
        anyFits = anyFits || fits;
        if (r > best) {
            best = r;
            bestFit = fits;
        } else if (r == best) {
            bestFit = bestFit && fits;
        }
    }
    // Stop: the heap may return any node of the best ratio, so all must fit.
    return rule == SelectRule::Fill ? anyFits : best > 0 && bestFit;
}

}  // namespace

std::optional<double> selectionFallsShort(const StoredGains& stored, long long hyperedges, double k, SelectRule rule,
                                          double lambda) {
    if (!(k > 0) || !choosesANode(stored, k, rule)) return std::nullopt;
    std::optional<double> cover;
    for (std::size_t most = 256; !cover; most *= 8) cover = fractionalCover(stored, k * (1 + kBudgetSlack), most);
    const double bound = std::min(static_cast<double>(hyperedges), *cover);
    // Coverage is a count; half a hyperedge covers any rounding of the bound.
    if (bound + 0.5 < lambda) return bound;
    return std::nullopt;
}

}  // namespace lattis

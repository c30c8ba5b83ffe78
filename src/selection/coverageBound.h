// A bound, before any pick, on what the greedy selection of one iteration
// can cover, so that the doubling loop can pass over a selection whose
// seeds it would discard anyway: one sure to cover fewer hyperedges than
// the threshold, and sure to choose a node (an empty selection ends the
// loop, so it must run).
//
// Every seed set either budget rule ends with costs at most the budget, and
// covers at most the sum of its nodes' gains; the most any such set can sum
// to is at most the fractional knapsack over the gains (best gain per cost
// first, the last item cut to the budget left). The selection's running
// cost is rounded on each addition, so the knapsack is taken at a budget a
// little above the program's: the bound can only grow with it.
#pragma once

#include <optional>

#include "selection/budgetGreedy.h"
#include "selection/selectionTables.h"

namespace lattis {

// When a selection of budget k under `rule`, starting from the stored nodes'
// gains (every other one 0) over `hyperedges` stored hyperedges, is sure to
// choose at least one node and to cover fewer than lambda of them, the bound
// that shows it; otherwise nothing. One pass over the list, and a few more
// when many nodes fit the budget together.
std::optional<double> selectionFallsShort(const StoredGains& stored, long long hyperedges, double k, SelectRule rule,
                                          double lambda);

}  // namespace lattis

// What the greedy selections of one run keep from one iteration to the next,
// so that each costs what the store holds rather than what the network has:
// the heap over all n nodes by gain per cost (which stores only the slots of
// the nodes held and their ancestors, see sparseHeap.h), each of those
// slots' home's gain and cost, and one bit per node for whether a stored
// hyperedge holds it, brought up to date from the hyperedges added since
// the last selection. Nothing but the bits and the heap's marks is kept per
// node of the network.
//
// Assumes that the store only grows between the selections sharing the
// tables (the doubling loop's does) and that the costs stay where they are.
#pragma once

#include <cstdint>
#include <vector>

#include "core/growArray.h"
#include "sampling/hyperGraph.h"
#include "selection/sparseHeap.h"

namespace lattis {

// The nodes a store holds (entries x - 1, ascending), their gains (the
// hyperedges holding each, all positive) and their costs; every other
// node's gain is 0.
struct StoredGains {
    GrowArray<int> nodes;
    GrowArray<int> gains;
    GrowArray<float> costs;
};

// The gain and cost of a heap home's node.
struct HomeWeight {
    int gain;
    float cost;
};

class SelectionTables {
public:
    using Heap = SparseHeap<float>;

    // n nodes; cost[x - 1] the cost of node x.
    SelectionTables(int n, const float* cost);
    SelectionTables(const SelectionTables&) = delete;
    SelectionTables& operator=(const SelectionTables&) = delete;

    int nodes() const { return n; }
    const float* costs() const { return cost; }
    Heap& heap() { return order; }
    // Per home of the heap, sized by the selection that lays it out.
    GrowArray<HomeWeight>& weights() { return weight; }

    // Marks the nodes of the hyperedges added since the last call, then
    // lists every node the store holds with its gain from the index, in
    // lists the tables keep until the next call. Marking and listing run on
    // `threads` threads; nothing depends on that count.
    const StoredGains& storedGains(const HyperGraph& hg, int threads);

private:
    int n;
    const float* cost;
    Heap order;
    GrowArray<HomeWeight> weight;
    StoredGains listed;
    GrowArray<std::uint64_t> held;  // bit x: node x + 1 is in a stored hyperedge
    int markedEdges = 0;            // hyperedges whose nodes are marked

    void markFrom(const HyperGraph& hg, int threads);
};

}  // namespace lattis

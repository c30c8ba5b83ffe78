// Speed of the greedy selection on a store of a few million hyperedges
// sampled from a real network, next to the time it took to sample them.
//
// Loads a packed network with its benefit and cost files, fills a store with
// the parallel generator, then runs buildSeedSetCost several times and prints
// the best wall time. To show where that time goes, the same three phases
// (gains from the index sizes, the heap build, the pop-and-update loop) are
// run again one by one here on the same heap and comparator, and their seeds
// are checked against the library's so that the split describes the real
// work. The selection runs once per iteration on the whole store while each
// hyperedge is sampled once, so the share printed last is the selection's
// weight in the final iteration of a run.
//
// With -doubling I, a second store is then grown the way a run grows it, in
// I batches that double from n / (2^I - 1) hyperedges, and after each batch
// the selection runs once on fresh tables and once on the tables kept
// across the batches (selectionTables.h), printing both times and checking
// that both choose the same seeds.
//
// Usage: bench_selection -i network.bin -b benefits -c costs [-m IC|LT]
//        [-n hyperedges (4000000)] [-k budget (100)] [-t threads (2)] [-r repeats (3)]
//        [-doubling iterations (0)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "selection/HeapData.h"
#include "io/cliArgs.h"
#include "graph/graph.h"
#include "sampling/generate.h"
#include "selection/selection.h"
#include "selection/selectionTables.h"
#include "sampling/hyperGraph.h"
#include "selection/sparseHeap.h"
#include "io/option.h"
#include "io/costFile.h"

using namespace lattis;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct PhaseTimes {
    double gains = 0, heapBuild = 0, teamBuild = 0, loop = 0;
    long long heapifies = 0, coveredEdges = 0;
    std::vector<int> seeds;
};

// The selection's phases, timed apart; same arithmetic and order as the
// library: the positive gains and their nodes from the index, the heap over
// all n built from those nodes (timed on one thread and on t, the second
// build kept), then the picks with one decreased per lowered gain (Stop rule).
PhaseTimes timedPhases(const HyperGraph& hg, unsigned n, double k, const std::vector<float>& costs, int t) {
    PhaseTimes pt;
    auto t0 = Clock::now();
    std::vector<int> nodeDegree(n, 0), keyed;
    for (unsigned j = 0; j < n; ++j) {
        const int g = static_cast<int>(hg.getNode(static_cast<int>(j) + 1).size());
        if (g == 0) continue;
        nodeDegree[j] = g;
        keyed.push_back(static_cast<int>(j));
    }
    pt.gains = secondsSince(t0);

    const InfCost<int, const float> order(nodeDegree.data(), costs.data());
    auto keyOf = [&order](int id) { return order.ratio(id); };
    SparseHeap<float> heap;
    t0 = Clock::now();
    heap.build(static_cast<int>(n), keyed, keyOf);
    pt.heapBuild = secondsSince(t0);
    t0 = Clock::now();
    heap.build(static_cast<int>(n), keyed, keyOf, t);
    pt.teamBuild = secondsSince(t0);
    std::vector<bool> edgeMark(static_cast<std::size_t>(hg.getNumEdge()), false);

    t0 = Clock::now();
    double totalCost = 0;
    while (totalCost < k && !heap.empty()) {
        int maxInd = heap.pop() + 1;
        totalCost += static_cast<double>(costs[maxInd - 1]);
        if (totalCost > k) break;
        nodeDegree[maxInd - 1] = 0;
        pt.seeds.push_back(maxInd);
        std::span<const int> list = hg.getNode(maxInd);
        for (std::size_t j = 0; j < list.size(); ++j) {
            if (j + 8 < list.size() && !edgeMark[list[j + 8]]) __builtin_prefetch(hg.getEdge(list[j + 8]).data());
            int h = list[j];
            if (edgeMark[h]) continue;
            for (int u : hg.getEdge(h)) {
                if (u == maxInd) continue;
                --nodeDegree[u - 1];
                const std::size_t home = heap.homeOf(u - 1);
                if (heap.contains(home)) heap.decreasedTo(home, keyOf(u - 1));
                ++pt.heapifies;
            }
            edgeMark[h] = true;
            ++pt.coveredEdges;
        }
    }
    pt.loop = secondsSince(t0);
    return pt;
}

// The selections of a run of `iterations` doubling batches holding `num`
// hyperedges in all, each on fresh tables and on kept ones.
void doublingRun(const Graph& g, unsigned n, const std::vector<float>& costs, long long num, int iterations, double k,
                 int t) {
    std::srand(54321);
    HyperGraph hg(n, g);
    SelectionTables kept(static_cast<int>(n), costs.data());
    std::vector<double> degree(static_cast<std::size_t>(n) + 1, 0.0);
    long long totalDegree = 0;
    long long batch = std::max(1LL, num / ((1LL << iterations) - 1));
    double freshSum = 0, keptSum = 0;
    std::printf("doubling, %d iterations from %lld hyperedges: selection on fresh tables, on kept ones\n", iterations,
                batch);
    for (int i = 1; i <= iterations; ++i, batch *= 2) {
        addHyperedge(g, hg, t, batch);
        std::vector<int> fresh, again;
        auto t0 = Clock::now();
        buildSeedSetCost(hg, fresh, n, k, costs, degree, totalDegree, SelectRule::Stop, t);
        const double freshTime = secondsSince(t0);
        t0 = Clock::now();
        buildSeedSetCost(hg, kept, again, k, degree, totalDegree, SelectRule::Stop, t);
        const double keptTime = secondsSince(t0);
        if (fresh != again) throw std::runtime_error("kept tables chose other seeds than fresh ones");
        freshSum += freshTime;
        keptSum += keptTime;
        std::printf("  iteration %d, %d hyperedges: %.4f s, %.4f s\n", i, hg.getNumEdge(), freshTime, keptTime);
    }
    std::printf("  all selections: %.4f s, %.4f s (%.2fx)\n", freshSum, keptSum, keptSum > 0 ? freshSum / keptSum : 0.0);
}

int run(int argc, char** argv) {
    OptionParser op(argc, argv);
    if (!op.validCheck()) throw std::invalid_argument("options come in pairs: -name value");
    const char* net = op.getPara("-i");
    const char* ben = op.getPara("-b");
    const char* cst = op.getPara("-c");
    if (!net || !ben || !cst) throw std::invalid_argument("need -i network, -b benefits and -c costs");
    const char* modelText = op.getPara("-m");
    std::string model = modelText ? modelText : "IC";
    if (model != "IC" && model != "LT") throw std::invalid_argument("option -m: expected IC or LT, got \"" + model + "\"");
    long long num = intOption(op, "-n", 4000000, 1, 2000000000);
    double k = realOption(op, "-k", 100, 0);
    int t = static_cast<int>(intOption(op, "-t", 2, 1, 1024));
    int repeats = static_cast<int>(intOption(op, "-r", 3, 1, 100));
    int doubling = static_cast<int>(intOption(op, "-doubling", 0, 0, 20));

    Graph g(BenefitLayout::Dense);
    if (model == "IC")
        g.readGraphIC(net, ben);
    else
        g.readGraphLT(net, ben);
    const unsigned n = static_cast<unsigned>(g.getSize());
    std::vector<float> costs = readCostFile(cst, n);

    std::srand(12345);
    HyperGraph hg(n, g);
    auto t0 = Clock::now();
    addHyperedge(g, hg, t, num);
    double sampling = secondsSince(t0);
    std::printf("network %s: %u nodes, %d edges, model %s, %d threads\n", net, n, g.getEdge(), model.c_str(), t);
    std::printf("store: %d hyperedges, %zu node ids (%.2f per hyperedge), %.1f MB\n", hg.getNumEdge(),
                hg.getNumStoredNodes(), static_cast<double>(hg.getNumStoredNodes()) / hg.getNumEdge(),
                static_cast<double>(hg.storeBytes()) / 1e6);
    std::printf("sampling and indexing: %.3f s\n", sampling);

    double best = 1e300;
    std::vector<int> seeds;
    std::vector<double> degree(static_cast<std::size_t>(n) + 1, 0.0);
    long long totalDegree = 0;
    for (int r = 0; r < repeats; ++r) {
        seeds.clear();
        t0 = Clock::now();
        buildSeedSetCost(hg, seeds, n, k, costs, degree, totalDegree, SelectRule::Stop, t);
        best = std::min(best, secondsSince(t0));
    }
    std::printf("selection (budget %g): %zu seeds, %lld hyperedges covered (%.1f%%)\n", k, seeds.size(), totalDegree,
                100.0 * static_cast<double>(totalDegree) / hg.getNumEdge());
    std::printf("buildSeedSetCost: %.3f s (best of %d)\n", best, repeats);

    PhaseTimes pt = timedPhases(hg, n, k, costs, t);
    for (int r = 1; r < repeats; ++r) {
        PhaseTimes again = timedPhases(hg, n, k, costs, t);
        pt.gains = std::min(pt.gains, again.gains);
        pt.heapBuild = std::min(pt.heapBuild, again.heapBuild);
        pt.teamBuild = std::min(pt.teamBuild, again.teamBuild);
        pt.loop = std::min(pt.loop, again.loop);
    }
    if (pt.seeds != seeds) throw std::runtime_error("the timed phases chose other seeds than buildSeedSetCost");
    std::printf("  gains from the index: %8.4f s\n", pt.gains);
    std::printf("  heap build:           %8.4f s on one thread, %.4f s on %d\n", pt.heapBuild, pt.teamBuild, t);
    std::printf("  pop and update loop:  %8.4f s (%lld hyperedges covered, %lld sift-downs, %.1f ns each)\n",
                pt.loop, pt.coveredEdges, pt.heapifies, pt.heapifies ? 1e9 * pt.loop / static_cast<double>(pt.heapifies) : 0.0);
    std::printf("selection share of sampling + selection: %.1f%%\n", 100.0 * best / (best + sampling));
    if (doubling > 0) doublingRun(g, n, costs, num, doubling, k, t);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "bench_selection: " << e.what() << '\n';
        return 1;
    }
}

// The doubling loop of the selection program; see schedule.h.
#include "selection/schedule.h"

#include <chrono>
#include <optional>
#include <stdexcept>

#include "mpi/teamHooks.h"
#include "sampling/generate.h"
#include "sampling/hyperGraph.h"
#include "selection/coverageBound.h"
#include "selection/selection.h"
#include "selection/selectionTables.h"
#include "selection/storeGuard.h"

namespace lattis {

ScheduleResult runSchedule(const Graph& g, HyperGraph& hg, const std::vector<float>& costs,
                           const ScheduleSettings& settings, std::vector<int>& seeds,
                           std::vector<double>& degree, long long& totalDegree) {
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    const Clock::time_point begin = Clock::now();
    const unsigned n = static_cast<unsigned>(g.getSize());
    ScheduleResult result;
    long long batch = static_cast<long long>(settings.lambda);
    totalDegree = 0;
    // A team of processes (marlet-mpi) agrees after each step of local work
    // that every process finished it, counts the run's hyperedges over all
    // stores and selects over their union; one process does each directly.
    const TeamHooks* team = settings.team;
    const BlockShare share = team != nullptr ? team->share : BlockShare{};
    auto runEdges = [team, &hg] { return team != nullptr ? team->sum(hg.getNumEdge()) : hg.getNumEdge(); };
    const MemoryRoom room{settings.memoryLimit, settings.available};
    // The store only grows here, so one set of tables serves every selection.
    SelectionTables tables(static_cast<int>(n), costs.data());
    runTogether(team, [] {});  // every process has read its inputs
    // One process without a certified stop keeps only the last selection's
    // seeds, so it passes over a selection its gains show to fall short of
    // lambda (coverageBound.h); the one it then makes chooses the same.
    const bool mayPassOver = team == nullptr && !settings.stopHere;
    std::optional<double> passedOver;  // the bound of the selection passed over
    auto select = [&] {
        if (team != nullptr)
            return team->select(hg, seeds, n, settings.k, costs, degree, totalDegree, settings.rule);
        const StoredGains& stored = storedGains(hg, tables, settings.threads);
        passedOver = mayPassOver
                         ? selectionFallsShort(stored, hg.getNumEdge(), settings.k, settings.rule, settings.lambda)
                         : std::nullopt;
        if (passedOver) return SelectionSummary{};
        return buildSeedSetCost(hg, tables, stored, seeds, settings.k, degree, totalDegree, settings.rule,
                                settings.threads);
    };
    while (passedOver || settings.lambda > static_cast<double>(totalDegree)) {
        seeds.clear();
        const long long stored = runEdges();
        const Clock::time_point t0 = Clock::now();
        runTogether(team, [&] {
            auto guard = [&] {
                guardBatch(hg, stored, share, batch, room, settings.lambda, result.iterations + 1, totalDegree);
            };
            try {
                guard();
            } catch (const std::runtime_error&) {
                if (!passedOver) throw;
                // The message tells the coverage reached: make the selection
                // passed over, on the same store, and ask again.
                passedOver.reset();
                result.selection = buildSeedSetCost(hg, tables, seeds, settings.k, degree, totalDegree,
                                                    settings.rule, settings.threads);
                seeds.clear();
                guard();
            }
            addHyperedge(g, hg, settings.threads, batch, settings.fast, share);
        });
        const Clock::time_point t1 = Clock::now();
        batch *= 2;
        result.selection = select();
        const Clock::time_point t2 = Clock::now();
        result.samplingSeconds += seconds(t0, t1);
        result.selectionSeconds += seconds(t1, t2);
        ++result.iterations;
        result.hyperedges = runEdges();
        if (settings.progress)
            settings.progress({result.iterations, result.hyperedges,
                               passedOver ? static_cast<long long>(*passedOver) : totalDegree, passedOver.has_value(),
                               settings.lambda, seconds(begin, t2)});
        if (settings.stopHere) {
            const bool last = seeds.empty() || !(settings.lambda > static_cast<double>(totalDegree));
            const bool stop = settings.stopHere(seeds, totalDegree, result.hyperedges, last);
            result.stopHereSeconds += seconds(t2, Clock::now());
            if (stop && !last) {
                result.stoppedHere = true;
                break;
            }
        }
        // A selection that took nothing covers nothing, and more hyperedges
        // seldom change which node ranks first: stop rather than sample on
        // without bound.
        if (seeds.empty() && !passedOver) {
            result.emptySelection = true;
            break;
        }
    }
    return result;
}

}  // namespace lattis

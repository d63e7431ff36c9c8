/*
 * Runs a Monte Carlo schedule risk simulation over a pass network of activities in topological
 * order. simulate checks the inputs, make_plan turns the duration estimates and register risks
 * into a shared read-only Plan, and run_blocks hands blocks of iterations to a pool of threads.
 * Each tile samples T iterations side by side: PERT Beta durations, optional productivity factors,
 * rounding, then risk delays, followed by forward and backward passes. Floating sums are kept per
 * block and counts and extremes per thread, and both are merged in a fixed order after every
 * thread joins. Each tile's random stream depends only on the seed and the tile index, so results
 * change with the seed and the tile size but not with the thread count.
 */
#include "risk/monte_carlo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "common/check.h"
#include "common/errors.h"
#include "common/numbers.h"
#include "risk/config.h"
#include "risk/cpm_engine.h"
#include "risk/network_passes.h"
#include "risk/random_draws.h"
#include "risk/workdays.h"

namespace corvalith::risk {
namespace {

// Tiles are grouped into about this many blocks of iterations; a block is the unit a thread takes, and the
// sensitivity sums of each block are added in block order, so the totals do not depend on the thread count.
constexpr std::int64_t TARGET_BLOCKS = 32;
// Bytes of the five pass buffers (durations, ES, EF, LS, LF) of one tile that the automatic tile size aims for.
constexpr double TILE_BUFFER_BYTES = 4.0 * 1024 * 1024;

// One activity with an estimate: every iteration gives it low + Beta draw * range, written at its
// topological position `pos`.
struct SimRow {
    std::uint32_t pos = 0;            // topological position
    double low = 0.0;                 // O
    double range = 0.0;               // P - O
    double shift = 0.0;               // M: the sensitivity sums are taken around it for precision
    const BetaTable* table = nullptr; // the Beta draw: by table when the shape allows, else by gamma draws
    BetaSampler beta;
    std::uint32_t key = 0; // productivity factor key
};

// One register risk: it occurs in an iteration with `probability`, and its impact is a PERT Beta
// draw on [low, low + range], or `mode` when range is 0.
struct RiskPlan {
    std::string id;
    std::string title;
    // Clamped to [0, 1] in make_plan.
    double probability = 0.0;
    double low = 0.0;
    double mode = 0.0;
    double range = 0.0; // 0: the impact is the mode, nothing is drawn
    const BetaTable* table = nullptr;
    BetaSampler beta;
    std::vector<std::uint32_t> rows; // positions that take the delay, in list order (a repeat adds twice)
    std::int64_t found = 0;          // listed keys that are in the network
};

// One table per distinct Beta shape; rows share them.
class BetaTables
{
public:
    // Returns nullptr when BetaTable::serves refuses the shape; callers then draw through their
    // BetaSampler instead.
    const BetaTable* get(const PertShape& shape)
    {
        if (!BetaTable::serves(shape.alpha, shape.beta))
            return nullptr;
        // Keys are the exact pair of doubles, so two shapes that differ only in their last bit get
        // separate tables.
        const auto key = std::make_pair(shape.alpha, shape.beta);
        auto it = _index.find(key);
        if (it == _index.end()) {
            // Each table lives behind a unique_ptr, so the pointers handed out stay valid as
            // `_tables` grows or the owning Plan is moved.
            _tables.push_back(std::make_unique<BetaTable>(shape.alpha, shape.beta));
            it = _index.emplace(key, _tables.back().get()).first;
        }
        return it->second;
    }

private:
    std::map<std::pair<double, double>, const BetaTable*> _index;
    std::vector<std::unique_ptr<BetaTable>> _tables;
};

// Everything a tile reads. It is built once by make_plan and simulate and then shared by every
// worker thread without locking, so nothing in it may change during run_blocks.
struct Plan {
    passes::PassNetwork net;
    BetaTables tables;
    std::vector<double> base; // deterministic duration by position
    std::vector<SimRow> rows;
    // Number of distinct productivity factor keys, left at 0 when correlation is off.
    std::size_t n_keys = 0;
    bool correlation = true;
    // Each factor is uniform on [factor_low, factor_low + factor_span).
    double factor_low = 0.7;
    double factor_span = 0.6;
    std::vector<RiskPlan> risks;
    std::vector<std::uint32_t> refill; // positions not sampled but hit by risks: reset every tile
    std::uint64_t seed = 0;
    // Float threshold in days: an activity is counted critical when LS - ES is at most this plus
    // passes::CRITICAL_TOLERANCE.
    double threshold = 0.0;
    // Baseline deterministic finish, subtracted from every finish in the sensitivity sums.
    double finish_shift = 0.0;
    std::int64_t n_iter = 0;
    // Iterations per block, always a multiple of the tile size, so a tile never straddles two
    // blocks and `first / T` is a whole tile index.
    std::int64_t block = 0;
    bool keep_durations = false;
    CancelToken cancel;                                // checked before every tile
    const std::function<void()>* block_done = nullptr; // called once a block, from the thread that ran it
};

// The sums one block adds to the totals.
struct BlockSums {
    std::vector<double> sd, sdd, sdf; // per row: sum of x, x^2 and x * y, x = d - shift, y = finish - shift
    std::vector<double> delay;        // per risk: sum of delays
};

// Per thread. Every field is an integer count or a min/max, so merging them in thread order gives
// the same result whichever thread ran which block.
struct Totals {
    std::vector<std::uint32_t> critical; // per position
    std::vector<double> dmin, dmax;      // per row
    std::vector<std::int64_t> occurred;  // per risk
    std::vector<double> max_delay;       // per risk
};

// Per thread. d, es, ef, ls and lf hold n * T values with the T lanes of position i at i * T.
// finish, occurs, impact and delay hold T values, and factors holds n_keys * T.
struct Buffers {
    std::vector<double> d, es, ef, ls, lf, finish, factors, occurs, impact, delay;
};

// Round half to even to a whole number, for the non-negative values of sampled durations. Adding and subtracting
// 2^52 rounds in the current (to-nearest-even) mode without a library call.
inline double round_even(double x)
{
    // Example: 2.5 becomes 2 and 3.5 becomes 4. At 2^52 and above every double is already whole
    // and is returned as is.
    constexpr double TWO52 = 0x1p52;
    return x < TWO52 ? (x + TWO52) - TWO52 : x;
}

// Overwrites the d rows of sampled positions only; every other row keeps its base value or the
// refill of apply_risks. The draws come off `rng` in a fixed order: rows in topological order,
// then n_keys * T factor draws. Reordering them changes the results for a given seed.
template <int T> void sample_tile(const Plan& plan, Buffers& buf, Xoshiro256& rng)
{
    const Ziggurat& normal = Ziggurat::instance();
    double* d = buf.d.data();
    for (const SimRow& row : plan.rows) {
        double* r = d + static_cast<std::size_t>(row.pos) * T;
        // Zero-range rows take the optimistic value and use no draws.
        if (row.range == 0.0) {
            passes::fill_row<T>(r, row.low);
        } else if (row.table != nullptr) {
            // A local copy of the engine stays in registers through the loop.
            Xoshiro256 local = rng;
            const BetaTable& table = *row.table;
            const double low = row.low;
            const double range = row.range;
            for (int t = 0; t < T; ++t)
                r[t] = low + table.draw(local) * range;
            // Writing the engine back lets the next row continue the same stream.
            rng = local;
        } else {
            // Shapes the table does not serve fall back on BetaSampler, fed by the shared ziggurat
            // normal generator.
            for (int t = 0; t < T; ++t)
                r[t] = row.low + row.beta.draw(rng, normal) * row.range;
        }
    }
    // All rows sharing a key get the same factor in a given lane, which is what correlates
    // activities of one group or trade.
    if (plan.correlation && !plan.rows.empty()) {
        double* factors = buf.factors.data();
        for (std::size_t k = 0; k < plan.n_keys * T; ++k)
            factors[k] = plan.factor_low + plan.factor_span * rng.uniform();
        for (const SimRow& row : plan.rows) {
            double* __restrict r = d + static_cast<std::size_t>(row.pos) * T;
            const double* __restrict f = factors + static_cast<std::size_t>(row.key) * T;
            for (int t = 0; t < T; ++t)
                r[t] *= f[t];
        }
    }
    // Rounding comes after the factors, so the factored duration is what gets snapped to a
    // multiple of DURATION_ROUNDING and floored at MIN_SAMPLED_DURATION. With a step s, 2.5s
    // rounds to 2s.
    for (const SimRow& row : plan.rows) {
        double* __restrict r = d + static_cast<std::size_t>(row.pos) * T;
        for (int t = 0; t < T; ++t) {
            const double rounded = round_even(r[t] / DURATION_ROUNDING) * DURATION_ROUNDING;
            r[t] = rounded < MIN_SAMPLED_DURATION ? MIN_SAMPLED_DURATION : rounded;
        }
    }
}

// Adds register risk delays to d after sampling and records occurrence statistics. Only the first
// `valid` lanes count towards the statistics.
template <int T>
void apply_risks(const Plan& plan, Buffers& buf, Xoshiro256& rng, int valid, BlockSums& sums, Totals& totals)
{
    const Ziggurat& normal = Ziggurat::instance();
    double* d = buf.d.data();
    // Non-sampled positions that take delays still hold the previous tile's additions; resetting
    // them to base keeps delays from piling up across tiles. Sampled rows need no reset, since
    // sample_tile rewrites them.
    for (const std::uint32_t pos : plan.refill)
        passes::fill_row<T>(d + static_cast<std::size_t>(pos) * T, plan.base[pos]);
    double* occurs = buf.occurs.data();
    double* impact = buf.impact.data();
    double* delay = buf.delay.data();
    for (std::size_t j = 0; j < plan.risks.size(); ++j) {
        const RiskPlan& risk = plan.risks[j];
        // Draws are taken for all T lanes even on a short last tile, so how much of the stream is
        // used never depends on `valid`.
        for (int t = 0; t < T; ++t)
            occurs[t] = rng.uniform() < risk.probability ? 1.0 : 0.0;
        if (risk.range > 0.0 && risk.table != nullptr) {
            for (int t = 0; t < T; ++t)
                impact[t] = risk.low + risk.table->draw(rng) * risk.range;
        } else if (risk.range > 0.0) {
            for (int t = 0; t < T; ++t)
                impact[t] = risk.low + risk.beta.draw(rng, normal) * risk.range;
        } else {
            passes::fill_row<T>(impact, risk.mode);
        }
        for (int t = 0; t < T; ++t)
            delay[t] = occurs[t] != 0.0 ? impact[t] : 0.0;
        // Lanes past n_iter in the last tile are padding and are left out of the counts, sums and
        // maximum.
        for (int t = 0; t < valid; ++t) {
            if (occurs[t] != 0.0)
                ++totals.occurred[j];
            sums.delay[j] += delay[t];
            totals.max_delay[j] = std::max(totals.max_delay[j], delay[t]);
        }
        // Delays go in after rounding, so they are neither rounded nor floored. A position listed
        // twice takes the delay twice.
        for (const std::uint32_t pos : risk.rows) {
            double* __restrict r = d + static_cast<std::size_t>(pos) * T;
            for (int t = 0; t < T; ++t)
                r[t] += delay[t];
        }
    }
}

// Runs the T iterations starting at `first`: sampling, risks, both passes, then criticality,
// finishes and sensitivity sums for the valid lanes.
template <int T>
void run_tile(const Plan& plan, Buffers& buf, std::int64_t first, BlockSums& sums, Totals& totals,
              SimulationResult& out)
{
    // Example: n_iter 100, T 32, first 96 gives valid 4.
    const int valid = static_cast<int>(std::min<std::int64_t>(T, plan.n_iter - first));
    // The stream is chosen by tile index, so a tile draws the same numbers whichever thread runs
    // it.
    Xoshiro256 rng(plan.seed, static_cast<std::uint64_t>(first / T));
    sample_tile<T>(plan, buf, rng);
    apply_risks<T>(plan, buf, rng, valid, sums, totals);

    const passes::PassNetwork& net = plan.net;
    const double* d = buf.d.data();
    const double* es = buf.es.data();
    const double* finish = buf.finish.data();
    passes::forward_pass<T>(net, d, buf.es.data(), buf.ef.data(), buf.finish.data());
    // Only full tiles let the backward pass count criticality itself; a short tile passes nullptr
    // and is counted below over its valid lanes only.
    passes::backward_pass<T>(net, d, es, finish, buf.lf.data(), buf.ls.data(), plan.threshold,
                             valid == T ? totals.critical.data() : nullptr);
    if (valid != T) {
        const double limit = plan.threshold + passes::CRITICAL_TOLERANCE;
        for (std::uint32_t i = 0; i < net.n; ++i) {
            // Completed activities are never counted critical.
            if (net.completed[i])
                continue;
            const std::size_t at = static_cast<std::size_t>(i) * T;
            for (int t = 0; t < valid; ++t)
                if (buf.ls[at + t] - es[at + t] <= limit)
                    ++totals.critical[i];
        }
    }

    // Each iteration index belongs to exactly one tile, so threads write disjoint parts of
    // finish_offsets without a lock.
    std::copy(finish, finish + valid, out.finish_offsets.begin() + first);
    for (std::size_t r = 0; r < plan.rows.size(); ++r) {
        const double* row = d + static_cast<std::size_t>(plan.rows[r].pos) * T;
        const double shift = plan.rows[r].shift;
        // Sums for the tile are gathered in locals and added to the block's slot once per row.
        double sd = 0.0, sdd = 0.0, sdf = 0.0;
        double low = totals.dmin[r], high = totals.dmax[r];
        for (int t = 0; t < valid; ++t) {
            // Centering x on the most likely duration and y on the baseline finish keeps the sums
            // small, which limits cancellation in the variance formulas of correlation.
            const double x = row[t] - shift;
            const double y = finish[t] - plan.finish_shift;
            sd += x;
            sdd += x * x;
            sdf += x * y;
            low = std::min(low, row[t]);
            high = std::max(high, row[t]);
        }
        sums.sd[r] += sd;
        sums.sdd[r] += sdd;
        sums.sdf[r] += sdf;
        totals.dmin[r] = low;
        totals.dmax[r] = high;
        if (plan.keep_durations)
            std::copy(row, row + valid,
                      out.sim_durations.begin() + static_cast<std::ptrdiff_t>(r * plan.n_iter + first));
    }
}

// Runs every block of iterations on `threads` threads; each block's sums land in its own slot.
template <int T>
void run_blocks(const Plan& plan, int threads, std::vector<BlockSums>& blocks, std::vector<Totals>& totals,
                SimulationResult& out)
{
    // Shared block counter: each worker claims the next unclaimed block until none are left.
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_lock;
    // `index` picks the worker's own Totals slot; its Buffers are private, so only `out` and the
    // block slots are shared, and those at disjoint places.
    auto worker = [&](int index) {
        try {
            Buffers buf;
            const std::size_t cells = static_cast<std::size_t>(plan.net.n) * T;
            buf.d.assign(cells, 0.0);
            buf.es.assign(cells, 0.0);
            buf.ef.assign(cells, 0.0);
            buf.ls.assign(cells, 0.0);
            buf.lf.assign(cells, 0.0);
            buf.finish.assign(T, 0.0);
            buf.factors.assign(std::max<std::size_t>(plan.n_keys, 1) * T, 1.0);
            buf.occurs.assign(T, 0.0);
            buf.impact.assign(T, 0.0);
            buf.delay.assign(T, 0.0);
            // Every row starts at its deterministic duration. Positions neither sampled nor
            // refilled keep this value in every tile.
            for (std::uint32_t i = 0; i < plan.net.n; ++i)
                passes::fill_row<T>(buf.d.data() + static_cast<std::size_t>(i) * T, plan.base[i]);
            Totals& own = totals[static_cast<std::size_t>(index)];
            // next++ is an atomic fetch-add, so no block is run twice or skipped.
            for (std::size_t b = next++; b < blocks.size(); b = next++) {
                BlockSums& sums = blocks[b];
                // Clearing the slot makes it hold exactly one block's sums, which simulate adds in
                // block order.
                sums.sd.assign(plan.rows.size(), 0.0);
                sums.sdd.assign(plan.rows.size(), 0.0);
                sums.sdf.assign(plan.rows.size(), 0.0);
                sums.delay.assign(plan.risks.size(), 0.0);
                // Block b covers iterations [b * block, min((b + 1) * block, n_iter)).
                const std::int64_t begin = static_cast<std::int64_t>(b) * plan.block;
                const std::int64_t end = std::min(begin + plan.block, plan.n_iter);
                for (std::int64_t first = begin; first < end; first += T) {
                    plan.cancel.checkpoint();
                    run_tile<T>(plan, buf, first, sums, own, out);
                }
                if (plan.block_done != nullptr)
                    (*plan.block_done)();
            }
        } catch (...) {
            // Only the first exception is kept. Setting `next` past the end makes the other
            // workers stop after their current block.
            const std::lock_guard<std::mutex> guard(failure_lock);
            if (!failure)
                failure = std::current_exception();
            next = blocks.size();
        }
    };
    std::vector<std::thread> pool;
    // The calling thread runs worker 0, so `threads` workers run in all.
    for (int k = 1; k < threads; ++k)
        pool.emplace_back(worker, k);
    worker(0);
    for (auto& thread : pool)
        thread.join();
    // Rethrown only after every thread has joined, so no worker is still writing to `out` or the
    // slots.
    if (failure)
        std::rethrow_exception(failure);
}

// Turns the runtime tile size into a compile-time T, so the inner lane loops have a fixed length.
// Both tile sources yield powers of two from 1 to 256.
void dispatch(int tile, const Plan& plan, int threads, std::vector<BlockSums>& blocks, std::vector<Totals>& totals,
              SimulationResult& out)
{
    switch (tile) {
    case 1:
        run_blocks<1>(plan, threads, blocks, totals, out);
        break;
    case 2:
        run_blocks<2>(plan, threads, blocks, totals, out);
        break;
    case 4:
        run_blocks<4>(plan, threads, blocks, totals, out);
        break;
    case 8:
        run_blocks<8>(plan, threads, blocks, totals, out);
        break;
    case 16:
        run_blocks<16>(plan, threads, blocks, totals, out);
        break;
    case 32:
        run_blocks<32>(plan, threads, blocks, totals, out);
        break;
    case 64:
        run_blocks<64>(plan, threads, blocks, totals, out);
        break;
    case 128:
        run_blocks<128>(plan, threads, blocks, totals, out);
        break;
    default:
        CORVALITH_ASSERT(tile == 256); // tiles are powers of two up to 256
        run_blocks<256>(plan, threads, blocks, totals, out);
        break;
    }
}

// Largest power of two no greater than `value`, capped at 256; values below 2 give 1. Example: 100
// gives 64 and 1000 gives 256.
int power_of_two_at_most(int value)
{
    int tile = 1;
    while (tile * 2 <= value && tile < 256)
        tile *= 2;
    return tile;
}

std::uint64_t fresh_seed()
{
    std::random_device device;
    // Two draws form 64 bits, the first shifted into the high half.
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// Productivity factor key of every simulated row: the last user group listing the activity, else its trade.
std::vector<std::string> group_keys(const AnalysisConfig& config, const std::vector<const RiskEstimate*>& estimates)
{
    // Membership in a later group overwrites an earlier one for the same task.
    StringMap<std::string> group_of;
    for (const auto& [label, members] : config.correlation_groups)
        for (const auto& task_id : members)
            group_of[task_id] = label;
    std::vector<std::string> keys;
    keys.reserve(estimates.size());
    for (const RiskEstimate* estimate : estimates) {
        const auto it = group_of.find(estimate->task_id);
        // The prefixes keep group labels and trade names apart, so a group named like a trade does
        // not share its factor.
        keys.push_back(it != group_of.end() ? "grp:" + it->second : "trade:" + estimate->trade);
    }
    return keys;
}

// Whether a count of working days can take part in a run: finite and no larger than MAX_SIMULATED_DAYS either way.
bool simulable_days(double days)
{
    // NaN and infinities fail isfinite; a negative value within the limit passes, so callers that
    // need non-negative figures check that themselves.
    return std::isfinite(days) && std::fabs(days) <= MAX_SIMULATED_DAYS;
}

std::string limit_text()
{
    return "at most " + thousands(static_cast<std::int64_t>(MAX_SIMULATED_DAYS)) + " working days";
}

// Figures that no iteration could sample or solve are refused before the first draw, naming the activity or
// relationship that holds them: a non-finite or enormous one would stall the sampling or carry the finish past any
// date. Negative remaining durations are taken as 0 and stay allowed.
void require_simulable(const Schedule& schedule, const std::vector<RiskEstimate>& estimates)
{
    const OrderedMap<const Activity*> activities = schedule.activity_map();
    const auto label = [&](const std::string& task_id) {
        const Activity* const* activity = activities.find(task_id);
        return activity ? activity_label(**activity) : "activity " + task_id;
    };
    for (const Activity& activity : schedule.activities)
        if (!activity.is_complete() && !(activity.remaining_days <= MAX_SIMULATED_DAYS))
            throw UserError("The remaining duration of " + activity_label(activity) + ", " +
                            shortest(activity.remaining_days) + " working days, cannot be simulated (" + limit_text() +
                            ").");
    for (const Relationship& relationship : schedule.relationships)
        if (!simulable_days(relationship.lag_days))
            throw UserError("The lag of the relationship from " + label(relationship.pred_id) + " to " +
                            label(relationship.succ_id) + ", " + shortest(relationship.lag_days) +
                            " working days, cannot be simulated (" + limit_text() + ").");
    for (const RiskEstimate& estimate : estimates)
        for (const auto& [key, days] :
             {std::pair{"optimistic", estimate.optimistic}, std::pair{"most_likely", estimate.most_likely},
              std::pair{"pessimistic", estimate.pessimistic}})
            if (!simulable_days(days) || days < 0.0)
                throw UserError("The " + std::string(key) + " duration of " + label(estimate.task_id) + ", " +
                                shortest(days) + " working days, cannot be simulated (from 0 to " +
                                thousands(static_cast<std::int64_t>(MAX_SIMULATED_DAYS)) + ").");
}

// The same for one risk of the register: a probability that is a number, impacts from 0 to the limit.
void require_simulable(const Risk& risk)
{
    const std::string name = risk_label(risk);
    // Only finiteness is checked here; make_plan clamps out-of-range probabilities to [0, 1].
    if (!std::isfinite(risk.probability))
        throw UserError("Risk register, " + name + ": the probability " + shortest(risk.probability) +
                        " is not a usable number.");
    for (const auto& [key, days] :
         {std::pair{"impact_min_days", risk.impact_min_days}, std::pair{"impact_likely_days", risk.impact_likely_days},
          std::pair{"impact_max_days", risk.impact_max_days}})
        if (!simulable_days(days) || days < 0.0)
            throw UserError("Risk register, " + name + ": '" + key + "' of " + shortest(days) +
                            " working days cannot be simulated (from 0 to " +
                            thousands(static_cast<std::int64_t>(MAX_SIMULATED_DAYS)) + ").");
}

// Also fills plan.base with the deterministic duration of each position through
// build_pass_network.
Plan make_plan(const Schedule& schedule, const std::vector<RiskEstimate>& estimates, const AnalysisConfig& config,
               const LogicGraph& graph, const std::optional<DateTime>& data_date, const Calendar& calendar)
{
    Plan plan;
    plan.net = build_pass_network(schedule, graph, data_date, calendar, &plan.base);
    const std::uint32_t n = plan.net.n;
    plan.n_iter = config.iterations;
    plan.threshold = config.float_threshold_days;
    plan.correlation = config.correlation;
    plan.factor_low = TRADE_PRODUCTIVITY_RANGE.first;
    plan.factor_span = TRADE_PRODUCTIVITY_RANGE.second - TRADE_PRODUCTIVITY_RANGE.first;

    StringMap<std::uint32_t> position;
    // Position i is the node at topo_order[i], which matches the rows of the pass network.
    for (std::uint32_t i = 0; i < n; ++i)
        position.emplace(graph.nodes[graph.topo_order[i]], i);

    // The simulated rows: activities with an estimate, in topological order (a later estimate of a key wins).
    std::vector<const RiskEstimate*> estimate_at(n, nullptr);
    for (const auto& estimate : estimates) {
        const auto it = position.find(estimate.task_id);
        // Estimates for unknown or completed activities are dropped.
        if (it != position.end() && !plan.net.completed[it->second])
            estimate_at[it->second] = &estimate;
    }
    std::vector<const RiskEstimate*> sampled;
    for (std::uint32_t i = 0; i < n; ++i)
        if (estimate_at[i] != nullptr) {
            const RiskEstimate& estimate = *estimate_at[i];
            SimRow row;
            row.pos = i;
            row.low = estimate.optimistic;
            row.range = estimate.pessimistic - estimate.optimistic;
            row.shift = estimate.most_likely;
            const PertShape shape = pert_shape(estimate.optimistic, estimate.most_likely, estimate.pessimistic);
            // Zero-range rows get neither a table nor a sampler; sample_tile fills them with the
            // constant.
            if (row.range != 0.0) {
                row.table = plan.tables.get(shape);
                row.beta = BetaSampler(shape.alpha, shape.beta);
            }
            plan.rows.push_back(row);
            sampled.push_back(&estimate);
        }
    if (plan.correlation) {
        const std::vector<std::string> keys = group_keys(config, sampled);
        // Each key's index is its rank in the sorted distinct list, so the numbering depends only
        // on which keys occur, not on their order.
        std::vector<std::string> distinct = keys;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        plan.n_keys = distinct.size();
        for (std::size_t r = 0; r < plan.rows.size(); ++r)
            plan.rows[r].key = static_cast<std::uint32_t>(std::lower_bound(distinct.begin(), distinct.end(), keys[r]) -
                                                          distinct.begin());
    }

    std::vector<char> sampled_at(n, 0);
    for (const SimRow& row : plan.rows)
        sampled_at[row.pos] = 1;
    std::vector<char> refill_at(n, 0);
    for (const RiskEntry& entry : config.risks) {
        const Risk risk = risk_of(entry);
        require_simulable(risk);
        RiskPlan item;
        item.id = risk.id;
        item.title = risk.title;
        item.probability = std::clamp(risk.probability, 0.0, 1.0);
        // Taking low = min(min, likely) and high = max(max, likely) keeps the mode inside the
        // range even when the register lists them out of order. Example: min 5, likely 3, max 4
        // gives low 3, mode 3, high 4.
        item.low = std::min(risk.impact_min_days, risk.impact_likely_days);
        item.mode = risk.impact_likely_days;
        const double high = std::max(risk.impact_max_days, risk.impact_likely_days);
        // When high equals low, range stays 0 and the impact is the fixed mode.
        if (high > item.low) {
            item.range = high - item.low;
            const PertShape shape = pert_shape(item.low, item.mode, high);
            item.table = plan.tables.get(shape);
            item.beta = BetaSampler(shape.alpha, shape.beta);
        }
        for (const auto& task_id : risk.activity_ids) {
            const auto it = position.find(task_id);
            // Unknown activity ids count nowhere, not even in `found`.
            if (it == position.end())
                continue;
            ++item.found;
            // A completed activity keeps duration 0 in the passes: the delay has no effect on it.
            if (plan.net.completed[it->second])
                continue;
            item.rows.push_back(it->second);
            // A position enters refill at most once, and only if it is not already resampled every
            // tile.
            if (!sampled_at[it->second] && !refill_at[it->second]) {
                refill_at[it->second] = 1;
                plan.refill.push_back(it->second);
            }
        }
        plan.risks.push_back(std::move(item));
    }
    return plan;
}

// Percentages and the mean are taken over all n iterations, so the mean delay counts iterations
// where the risk did not occur as 0.
Doc risk_outcome(const RiskPlan& risk, std::int64_t occurred, double delay_sum, double max_delay, std::int64_t n)
{
    Doc record = Doc::object();
    record["id"] = risk.id;
    record["title"] = risk.title;
    record["probability_pct"] = round_half_even(100.0 * risk.probability, 1);
    record["occurred_pct"] = round_half_even(100.0 * static_cast<double>(occurred) / static_cast<double>(n), 1);
    record["mean_delay_days"] = round_half_even(delay_sum / static_cast<double>(n), 2);
    record["max_delay_days"] = round_half_even(max_delay, 1);
    record["activities"] = risk.found;
    return record;
}

// Pearson correlation from raw sums. Shifting x or y by a constant leaves r unchanged, which is
// why centred sums can be passed in. Example: x = (1, 2, 3), y = (2, 4, 6): cov = 28 - 24 = 4,
// var_x = 2, var_y = 8, r = 4 / 4 = 1.
double correlation(double sxy, double sx, double sxx, double sy, double syy, double n)
{
    const double cov = sxy - sx * sy / n;
    const double var_x = sxx - sx * sx / n;
    const double var_y = syy - sy * sy / n;
    const double divisor = std::sqrt(var_x * var_y);
    // A zero or NaN divisor means one side did not vary, and 0 is returned.
    if (!(divisor > 0.0))
        return 0.0;
    const double r = cov / divisor;
    if (!std::isfinite(r))
        return 0.0;
    // Clamping absorbs rounding that puts r just outside [-1, 1].
    return std::clamp(r, -1.0, 1.0);
}

} // namespace

// Picks the tile size so the five n * T pass buffers fill about TILE_BUFFER_BYTES, at 8 bytes a
// value. Example: 1000 activities give 40000 bytes a lane, 104.9 lanes, and a tile of 64. The
// floor of 8 applies even when a very large network overshoots the target.
int tile_iterations_for(std::size_t activities)
{
    const double per_lane = 5.0 * 8.0 * static_cast<double>(std::max<std::size_t>(activities, 1));
    const double lanes = TILE_BUFFER_BYTES / per_lane;
    return std::max(8, power_of_two_at_most(lanes >= 256.0 ? 256 : static_cast<int>(lanes)));
}

SimulationResult simulate(const Schedule& schedule, const std::vector<RiskEstimate>& estimates,
                          const AnalysisConfig& config, const ProgressCallback& progress,
                          const SimulationOptions& options)
{
    if (schedule.activities.empty())
        throw UserError("The schedule has no activities to simulate.");
    if (config.iterations < 1)
        throw UserError("The number of iterations must be at least 1.");
    require_simulable(schedule, estimates);

    SimulationResult out;
    out.n_iter = config.iterations;
    out.data_date = data_date_of(schedule);
    out.calendar = primary_calendar(schedule);
    out.graph = build_logic_graph(schedule);
    out.cycles = out.graph.cycles;
    const LogicGraph& graph = out.graph;

    Plan plan = make_plan(schedule, estimates, config, graph, out.data_date, out.calendar);
    // A configured seed reproduces a run exactly, given the same tile size.
    plan.seed = config.random_seed ? *config.random_seed : fresh_seed();
    plan.keep_durations = options.keep_durations;
    // The deterministic finish, solved first: the sensitivity sums are taken around it.
    out.baseline_finish_offset =
        compute_cpm(schedule, nullptr, config.float_threshold_days, false, &graph).finish_offset;
    plan.finish_shift = out.baseline_finish_offset;

    const int tile =
        options.tile_iterations > 0 ? power_of_two_at_most(options.tile_iterations) : tile_iterations_for(plan.net.n);
    // About TARGET_BLOCKS blocks, each rounded up to whole tiles. Example: 10000 iterations with
    // tile 64 give 313, then a block of 320 and 32 blocks; 100 iterations give a block of 64 and 2
    // blocks.
    const std::int64_t per_block = (plan.n_iter + TARGET_BLOCKS - 1) / TARGET_BLOCKS;
    plan.block = (per_block + tile - 1) / tile * tile;
    const auto n_blocks = static_cast<std::size_t>((plan.n_iter + plan.block - 1) / plan.block);
    const unsigned hardware = std::max(1U, std::thread::hardware_concurrency());
    const int wanted = options.threads > 0 ? options.threads : static_cast<int>(hardware);
    // Never more threads than blocks, so none starts with nothing to do.
    const int threads = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(wanted), n_blocks));

    for (std::uint32_t i = 0; i < plan.net.n; ++i)
        out.node_ids.push_back(graph.nodes[graph.topo_order[i]]);
    for (const SimRow& row : plan.rows)
        out.sim_task_ids.push_back(out.node_ids[row.pos]);
    // Sized before any thread starts, since tiles write into it by index.
    out.finish_offsets.assign(static_cast<std::size_t>(plan.n_iter), 0.0);
    if (plan.keep_durations)
        out.sim_durations.assign(plan.rows.size() * static_cast<std::size_t>(plan.n_iter), 0.0);

    const std::string stage = "Running " + thousands(plan.n_iter) + " simulations...";
    if (progress)
        progress(stage, 0.45);
    plan.cancel = options.cancel;
    std::mutex progress_lock;
    std::size_t blocks_done = 0;
    std::function<void()> block_done;
    if (progress && options.block_progress)
        block_done = [&] {
            const std::lock_guard<std::mutex> guard(progress_lock);
            ++blocks_done;
            progress(stage, 0.45 + 0.33 * static_cast<double>(blocks_done) / static_cast<double>(n_blocks));
        };
    // Points at a local that outlives dispatch, the only place the pointer is used.
    plan.block_done = block_done ? &block_done : nullptr;
    std::vector<BlockSums> blocks(n_blocks);
    std::vector<Totals> totals(static_cast<std::size_t>(threads));
    for (auto& own : totals) {
        own.critical.assign(plan.net.n, 0);
        // Infinite starting extremes give way to the first valid value of each row.
        own.dmin.assign(plan.rows.size(), std::numeric_limits<double>::infinity());
        own.dmax.assign(plan.rows.size(), -std::numeric_limits<double>::infinity());
        own.occurred.assign(plan.risks.size(), 0);
        own.max_delay.assign(plan.risks.size(), 0.0);
    }
    dispatch(tile, plan, threads, blocks, totals, out);
    if (progress)
        progress("Analyzing results...", 0.78);

    // Totals in a fixed order: integers and extremes by thread, floating sums by block.
    const std::size_t n_rows = plan.rows.size();
    std::vector<double> sd(n_rows, 0.0), sdd(n_rows, 0.0), sdf(n_rows, 0.0);
    std::vector<double> delay_sum(plan.risks.size(), 0.0);
    // Adding block sums in block order fixes the floating-point rounding whatever the thread
    // count.
    for (const BlockSums& sums : blocks) {
        for (std::size_t r = 0; r < n_rows; ++r) {
            sd[r] += sums.sd[r];
            sdd[r] += sums.sdd[r];
            sdf[r] += sums.sdf[r];
        }
        for (std::size_t j = 0; j < plan.risks.size(); ++j)
            delay_sum[j] += sums.delay[j];
    }
    std::vector<std::int64_t> critical(plan.net.n, 0);
    std::vector<double> dmin(n_rows, std::numeric_limits<double>::infinity());
    std::vector<double> dmax(n_rows, -std::numeric_limits<double>::infinity());
    std::vector<std::int64_t> occurred(plan.risks.size(), 0);
    std::vector<double> max_delay(plan.risks.size(), 0.0);
    for (const Totals& own : totals) {
        for (std::uint32_t i = 0; i < plan.net.n; ++i)
            critical[i] += own.critical[i];
        for (std::size_t r = 0; r < n_rows; ++r) {
            dmin[r] = std::min(dmin[r], own.dmin[r]);
            dmax[r] = std::max(dmax[r], own.dmax[r]);
        }
        for (std::size_t j = 0; j < plan.risks.size(); ++j) {
            occurred[j] += own.occurred[j];
            max_delay[j] = std::max(max_delay[j], own.max_delay[j]);
        }
    }

    // Completed activities get no criticality count at all, rather than a 0.
    for (std::uint32_t i = 0; i < plan.net.n; ++i)
        if (!plan.net.completed[i])
            out.crit_counts.set(out.node_ids[i], critical[i]);
    double sf = 0.0, sff = 0.0;
    double fmin = std::numeric_limits<double>::infinity(), fmax = -fmin;
    // Finish sums are taken here, serially and in iteration order, from finish_offsets.
    for (const double finish : out.finish_offsets) {
        const double y = finish - plan.finish_shift;
        sf += y;
        sff += y * y;
        fmin = std::min(fmin, finish);
        fmax = std::max(fmax, finish);
    }
    const auto n = static_cast<double>(plan.n_iter);
    out.ssi.assign(n_rows, 0.0);
    for (std::size_t r = 0; r < n_rows; ++r)
        if (dmin[r] < dmax[r] && fmin < fmax)
            out.ssi[r] = correlation(sdf[r], sd[r], sdd[r], sf, sff, n);
    for (std::size_t j = 0; j < plan.risks.size(); ++j)
        out.risk_stats.push_back(risk_outcome(plan.risks[j], occurred[j], delay_sum[j], max_delay[j], plan.n_iter));
    if (progress)
        progress("Analyzing results...", 0.8);
    return out;
}

} // namespace corvalith::risk

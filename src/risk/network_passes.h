#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

// The forward and backward passes over a tile of `T` iterations at once. Every quantity is a row of T values per
// activity, rows stored one after another in topological order (row i of a tile starts at i * T). The deterministic
// solve runs the same code with T = 1, so both apply exactly the same rules in the same arithmetic order.
// The lanes of one row are independent iterations: tell the compiler so, so it vectorises the row loops without
// run-time overlap checks.
#if defined(__GNUC__) && !defined(__clang__)
#define CORVALITH_LANES _Pragma("GCC ivdep")
#elif defined(__clang__)
#define CORVALITH_LANES _Pragma("clang loop vectorize(enable)")
#else
#define CORVALITH_LANES
#endif

namespace corvalith::risk::passes {

// Relationship kinds, in the order of RelType.
enum Link : std::uint8_t { LINK_FS = 0, LINK_SS = 1, LINK_FF = 2, LINK_SF = 3 };

// Constraint rules that act in the passes (those without a date, or of a kind that never acts, are NONE).
enum Rule : std::uint8_t {
    RULE_NONE = 0,
    RULE_START_ON,      // START_ON, MANDATORY_START: forward ES = C
    RULE_START_AFTER,   // START_ON_OR_AFTER: forward ES = max(ES, C)
    RULE_START_BEFORE,  // START_ON_OR_BEFORE: backward LF = min(LF, C + d)
    RULE_FINISH_ON,     // FINISH_ON, MANDATORY_FINISH: forward ES = C - d, backward LF = C
    RULE_FINISH_AFTER,  // FINISH_ON_OR_AFTER: forward ES = max(ES, C - d)
    RULE_FINISH_BEFORE, // FINISH_ON_OR_BEFORE: backward LF = min(LF, C)
};

// A total float within this many working days of the threshold counts as at or below it: float is a difference of
// sums of fractional lags and durations, and rounding must not drop an activity of the longest path from the
// critical set.
inline constexpr double CRITICAL_TOLERANCE = 1e-9;

// The acyclic network, indexed by topological position.
struct PassNetwork {
    std::uint32_t n = 0;
    std::vector<std::uint8_t> completed;
    std::vector<std::uint8_t> rule;
    std::vector<double> rule_offset;
    std::vector<std::uint32_t> pred_begin; // n + 1 entries; predecessors of i are [pred_begin[i], pred_begin[i+1])
    std::vector<std::uint32_t> pred_pos;
    std::vector<std::uint8_t> pred_link;
    std::vector<double> pred_lag;
    std::vector<std::uint32_t> succ_begin;
    std::vector<std::uint32_t> succ_pos;
    std::vector<std::uint8_t> succ_link;
    std::vector<double> succ_lag;
};

template <int T> inline void fill_row(double* __restrict row, double value)
{
    CORVALITH_LANES
    for (int t = 0; t < T; ++t)
        row[t] = value;
}

// ES and EF = ES + d of every activity from the durations `d`; `finish` receives the largest EF of each iteration,
// completed activities counting with 0. Completed activities must have duration 0.
template <int T>
void forward_pass(const PassNetwork& net, const double* __restrict d, double* __restrict es, double* __restrict ef,
                  double* __restrict finish)
{
    fill_row<T>(finish, -std::numeric_limits<double>::infinity());
    for (std::uint32_t i = 0; i < net.n; ++i) {
        double* __restrict own = es + static_cast<std::size_t>(i) * T;
        double* __restrict own_ef = ef + static_cast<std::size_t>(i) * T;
        const double* __restrict dur = d + static_cast<std::size_t>(i) * T;
        fill_row<T>(own, 0.0);
        if (net.completed[i]) {
            fill_row<T>(own_ef, 0.0);
            CORVALITH_LANES
            for (int t = 0; t < T; ++t)
                finish[t] = finish[t] < 0.0 ? 0.0 : finish[t];
            continue;
        }
        for (std::uint32_t k = net.pred_begin[i]; k < net.pred_begin[i + 1]; ++k) {
            const double* __restrict pes = es + static_cast<std::size_t>(net.pred_pos[k]) * T;
            const double* __restrict pef = ef + static_cast<std::size_t>(net.pred_pos[k]) * T;
            const double lag = net.pred_lag[k];
            switch (net.pred_link[k]) {
            case LINK_FS:
                CORVALITH_LANES
                for (int t = 0; t < T; ++t) {
                    const double c = pef[t] + lag;
                    own[t] = own[t] < c ? c : own[t];
                }
                break;
            case LINK_SS:
                CORVALITH_LANES
                for (int t = 0; t < T; ++t) {
                    const double c = pes[t] + lag;
                    own[t] = own[t] < c ? c : own[t];
                }
                break;
            case LINK_FF:
                CORVALITH_LANES
                for (int t = 0; t < T; ++t) {
                    const double c = (pef[t] + lag) - dur[t];
                    own[t] = own[t] < c ? c : own[t];
                }
                break;
            default:
                CORVALITH_LANES
                for (int t = 0; t < T; ++t) {
                    const double c = (pes[t] + lag) - dur[t];
                    own[t] = own[t] < c ? c : own[t];
                }
                break;
            }
        }
        const double offset = net.rule_offset[i];
        switch (net.rule[i]) {
        case RULE_START_ON:
            fill_row<T>(own, offset);
            break;
        case RULE_START_AFTER:
            CORVALITH_LANES
            for (int t = 0; t < T; ++t)
                own[t] = own[t] < offset ? offset : own[t];
            break;
        case RULE_FINISH_AFTER:
            CORVALITH_LANES
            for (int t = 0; t < T; ++t) {
                const double c = offset - dur[t];
                own[t] = own[t] < c ? c : own[t];
            }
            break;
        case RULE_FINISH_ON:
            CORVALITH_LANES
            for (int t = 0; t < T; ++t)
                own[t] = offset - dur[t];
            break;
        default:
            break;
        }
        CORVALITH_LANES
        for (int t = 0; t < T; ++t) {
            own_ef[t] = own[t] + dur[t];
            finish[t] = finish[t] < own_ef[t] ? own_ef[t] : finish[t];
        }
    }
}

// LF and LS = LF - d of every activity, from the durations, the ES rows and each iteration's finish. When
// `critical` is given, it counts per activity the iterations whose total float LS - ES is at or below `threshold`;
// completed activities get no count.
template <int T>
void backward_pass(const PassNetwork& net, const double* __restrict d, const double* __restrict es,
                   const double* __restrict finish, double* __restrict lf, double* __restrict ls, double threshold,
                   std::uint32_t* __restrict critical)
{
    const double limit = threshold + CRITICAL_TOLERANCE;
    for (std::uint32_t i = net.n; i-- > 0;) {
        double* __restrict own = lf + static_cast<std::size_t>(i) * T;
        double* __restrict own_ls = ls + static_cast<std::size_t>(i) * T;
        const double* __restrict dur = d + static_cast<std::size_t>(i) * T;
        if (net.completed[i]) {
            fill_row<T>(own, 0.0);
            fill_row<T>(own_ls, 0.0);
            continue;
        }
        const std::uint32_t first = net.succ_begin[i];
        const std::uint32_t last = net.succ_begin[i + 1];
        if (first == last) {
            CORVALITH_LANES
            for (int t = 0; t < T; ++t)
                own[t] = finish[t];
        } else {
            fill_row<T>(own, std::numeric_limits<double>::infinity());
        }
        for (std::uint32_t k = first; k < last; ++k) {
            const double* __restrict slf = lf + static_cast<std::size_t>(net.succ_pos[k]) * T;
            const double* __restrict sls = ls + static_cast<std::size_t>(net.succ_pos[k]) * T;
            const double lag = net.succ_lag[k];
            switch (net.succ_link[k]) {
            case LINK_FS:
                CORVALITH_LANES
                for (int t = 0; t < T; ++t) {
                    const double c = sls[t] - lag;
                    own[t] = c < own[t] ? c : own[t];
                }
                break;
            case LINK_SS:
                CORVALITH_LANES
                for (int t = 0; t < T; ++t) {
                    const double c = (sls[t] - lag) + dur[t];
                    own[t] = c < own[t] ? c : own[t];
                }
                break;
            case LINK_FF:
                CORVALITH_LANES
                for (int t = 0; t < T; ++t) {
                    const double c = slf[t] - lag;
                    own[t] = c < own[t] ? c : own[t];
                }
                break;
            default:
                CORVALITH_LANES
                for (int t = 0; t < T; ++t) {
                    const double c = (slf[t] - lag) + dur[t];
                    own[t] = c < own[t] ? c : own[t];
                }
                break;
            }
        }
        const double offset = net.rule_offset[i];
        switch (net.rule[i]) {
        case RULE_FINISH_ON:
            fill_row<T>(own, offset);
            break;
        case RULE_FINISH_BEFORE:
            CORVALITH_LANES
            for (int t = 0; t < T; ++t)
                own[t] = offset < own[t] ? offset : own[t];
            break;
        case RULE_START_BEFORE:
            CORVALITH_LANES
            for (int t = 0; t < T; ++t) {
                const double c = offset + dur[t];
                own[t] = c < own[t] ? c : own[t];
            }
            break;
        default:
            break;
        }
        CORVALITH_LANES
        for (int t = 0; t < T; ++t)
            own_ls[t] = own[t] - dur[t];
        if (critical != nullptr) {
            const double* __restrict own_es = es + static_cast<std::size_t>(i) * T;
            std::uint32_t count = 0;
            CORVALITH_LANES
            for (int t = 0; t < T; ++t)
                count += (own_ls[t] - own_es[t]) <= limit ? 1U : 0U;
            critical[i] += count;
        }
    }
}

} // namespace corvalith::risk::passes

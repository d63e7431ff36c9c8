#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/dates.h"
#include "common/doc.h"
#include "common/string_map.h"

// The records of the schedule risk engine. Every stage takes and gives these: the schedule builders produce a
// `Schedule`, trade classification and estimating fill and read its activities, the CPM engine returns a
// `CPMResult` and the pipeline an `AnalysisResult`, whose `to_dict` is the result document. Durations are kept in
// hours as P6 stores them and in working days of the activity's own calendar, converted once by the builders.
namespace corvalith::risk {

// ---- Enumerations: each member has the text value that reaches documents and counts. ----

enum class TaskType { TASK, MILESTONE, LOE, WBS_SUMMARY };
enum class TaskStatus { NOT_STARTED, IN_PROGRESS, COMPLETED };
enum class RelType { FS, SS, FF, SF };
enum class ConstraintType {
    START_ON,
    START_ON_OR_AFTER,
    START_ON_OR_BEFORE,
    FINISH_ON,
    FINISH_ON_OR_AFTER,
    FINISH_ON_OR_BEFORE,
    MANDATORY_START,
    MANDATORY_FINISH,
    AS_LATE_AS_POSSIBLE,
};

std::string_view value_of(TaskType type);       // "task", "milestone", "loe", "wbs"
std::string_view value_of(TaskStatus status);   // "not_started", "in_progress", "completed"
std::string_view value_of(RelType type);        // "FS", "SS", "FF", "SF"
std::string_view value_of(ConstraintType type); // "start_on", ..., "alap"

// P6 code tables of the XER form. `p6_lookup` returns the member of a code, absent for an unknown or empty code.
template <typename Member, std::size_t N> using CodeTable = std::array<std::pair<std::string_view, Member>, N>;

inline constexpr CodeTable<TaskType, 5> P6_TASK_TYPE{{{"TT_Task", TaskType::TASK},
                                                      {"TT_Mile", TaskType::MILESTONE},
                                                      {"TT_FinMile", TaskType::MILESTONE},
                                                      {"TT_LOE", TaskType::LOE},
                                                      {"TT_WBS", TaskType::WBS_SUMMARY}}};
inline constexpr CodeTable<TaskStatus, 3> P6_STATUS{{{"TK_NotStart", TaskStatus::NOT_STARTED},
                                                     {"TK_Active", TaskStatus::IN_PROGRESS},
                                                     {"TK_Complete", TaskStatus::COMPLETED}}};
inline constexpr CodeTable<RelType, 4> P6_REL_TYPE{
    {{"PR_FS", RelType::FS}, {"PR_SS", RelType::SS}, {"PR_FF", RelType::FF}, {"PR_SF", RelType::SF}}};
inline constexpr CodeTable<ConstraintType, 9> P6_CONSTRAINT{{{"CS_MSO", ConstraintType::START_ON},
                                                             {"CS_MSOA", ConstraintType::START_ON_OR_AFTER},
                                                             {"CS_MSOB", ConstraintType::START_ON_OR_BEFORE},
                                                             {"CS_MEO", ConstraintType::FINISH_ON},
                                                             {"CS_MEOA", ConstraintType::FINISH_ON_OR_AFTER},
                                                             {"CS_MEOB", ConstraintType::FINISH_ON_OR_BEFORE},
                                                             {"CS_MANDSTART", ConstraintType::MANDATORY_START},
                                                             {"CS_MANDFIN", ConstraintType::MANDATORY_FINISH},
                                                             {"CS_ALAP", ConstraintType::AS_LATE_AS_POSSIBLE}}};

template <typename Member, std::size_t N>
constexpr std::optional<Member> p6_lookup(const CodeTable<Member, N>& table, std::string_view code)
{
    for (const auto& [text, member] : table)
        if (text == code)
            return member;
    return std::nullopt;
}

// ---- A map that keeps the order in which keys were first set. ----

// Setting an existing key replaces its value in place (the key keeps its first position), as the schedule's
// maps require: later calendar rows replace earlier ones, later code assignments of a type replace earlier ones.
template <typename Value> class OrderedMap
{
public:
    using Entry = std::pair<std::string, Value>;

    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    bool contains(std::string_view key) const { return position(key).has_value(); }

    // Null when the key is not set.
    const Value* find(std::string_view key) const
    {
        const auto at = position(key);
        return at ? &_entries[*at].second : nullptr;
    }
    Value* find(std::string_view key)
    {
        const auto at = position(key);
        return at ? &_entries[*at].second : nullptr;
    }
    // Position of the key in insertion order, absent when not set.
    std::optional<std::size_t> position(std::string_view key) const
    {
        if (_index.empty()) {
            for (std::size_t i = 0; i < _entries.size(); ++i)
                if (_entries[i].first == key)
                    return i;
            return std::nullopt;
        }
        const auto it = _index.find(key);
        return it == _index.end() ? std::nullopt : std::optional<std::size_t>(it->second);
    }
    const Value& at(std::string_view key) const
    {
        const Value* value = find(key);
        if (value == nullptr)
            throw std::out_of_range("unknown key: " + std::string(key));
        return *value;
    }

    Value& set(std::string key, Value value)
    {
        if (const auto at = position(key))
            return _entries[*at].second = std::move(value);
        if (!_index.empty() || _entries.size() >= SMALL) {
            if (_index.empty())
                for (std::size_t i = 0; i < _entries.size(); ++i)
                    _index.emplace(_entries[i].first, i);
            _index.emplace(key, _entries.size());
        }
        _entries.emplace_back(std::move(key), std::move(value));
        return _entries.back().second;
    }
    // The value of a key, inserted default-constructed at the end when not set.
    Value& operator[](std::string_view key)
    {
        if (Value* value = find(key))
            return *value;
        return set(std::string(key), Value{});
    }
    void reserve(std::size_t n)
    {
        _entries.reserve(n);
        if (n > SMALL)
            _index.reserve(n);
    }

    const std::vector<Entry>& entries() const { return _entries; }
    auto begin() const { return _entries.begin(); }
    auto end() const { return _entries.end(); }
    auto begin() { return _entries.begin(); }
    auto end() { return _entries.end(); }

    bool operator==(const OrderedMap& other) const { return _entries == other._entries; }

private:
    // Small maps (an activity's codes) are searched in order; larger ones keep a hash index.
    static constexpr std::size_t SMALL = 8;
    std::vector<Entry> _entries;
    StringMap<std::size_t> _index;
};

// ---- Schedule records. ----

// One P6 work calendar. Weekdays count Monday = 0 to Sunday = 6.
struct Calendar {
    std::string clndr_id;
    std::string name;
    double hours_per_day = 8.0;
    std::optional<double> hours_per_week;
    std::string pattern; // "5x8", "elapsed" or the calendar's name
    std::set<int> work_weekdays{0, 1, 2, 3, 4};
    std::set<Date> holidays;            // non-working exception dates
    std::set<Date> workdays_exceptions; // working days the week pattern leaves free

    bool operator==(const Calendar&) const = default;
};

struct Activity {
    std::string task_id;   // internal key; relationships and inputs refer to it
    std::string task_code; // the activity ID users see
    std::string name;
    TaskType task_type = TaskType::TASK;
    TaskStatus status = TaskStatus::NOT_STARTED;
    double target_drtn_hr = 0.0;
    double remain_drtn_hr = 0.0;
    double duration_days = 0.0;  // planned, working days
    double remaining_days = 0.0; // working days left at the data date, 0 when completed
    double target_work_qty = 0.0;
    std::optional<double> total_float_hr;
    std::optional<double> free_float_hr;
    std::optional<double> total_float_days;
    std::optional<DateTime> act_start_date, act_end_date;
    std::optional<DateTime> early_start_date, early_end_date;
    std::optional<DateTime> late_start_date, late_end_date;
    std::optional<DateTime> target_start_date, target_end_date;
    std::optional<ConstraintType> constraint_type;
    std::optional<DateTime> constraint_date;
    std::optional<std::string> wbs_id;
    std::optional<std::string> clndr_id; // absent when the source names no calendar
    double hours_per_day = 8.0;
    std::optional<std::string> trade; // set by trade classification
    std::string trade_source;
    OrderedMap<std::string> activity_codes;  // code type name -> code value, assignment order
    std::vector<std::string> resource_names; // no repeats, first-seen order

    bool is_milestone() const { return task_type == TaskType::MILESTONE; }
    bool is_complete() const { return status == TaskStatus::COMPLETED; }
    bool is_in_progress() const { return status == TaskStatus::IN_PROGRESS; }
    // Whether the simulation samples a duration for this activity: not a milestone, summary or level of effort,
    // not completed, and with remaining work. Every filter of simulated activities uses this one value.
    bool simulate() const;
};

// How messages name an activity: "activity A1000 (Pour slab)", its key standing in for a missing code.
std::string activity_label(const Activity& activity);

struct Relationship {
    std::string pred_id;
    std::string succ_id;
    RelType rel_type = RelType::FS;
    double lag_hr = 0.0;
    double lag_days = 0.0; // working days of the successor's calendar
};

// The project header; an empty header is valid.
struct ProjectInfo {
    std::string proj_id;
    std::string name;
    std::string client;
    std::optional<DateTime> plan_start_date;
    std::optional<DateTime> plan_end_date;
    std::optional<DateTime> scheduled_finish_date;
    std::optional<DateTime> data_date;
    std::optional<std::string> default_clndr_id;
    std::string prepared_by;
    std::optional<DateTime> report_date;
};

struct WbsNode {
    std::string name;
    std::optional<std::string> parent_id;
};

// The whole parsed schedule. Activities and relationships are in file order. The engine stages change the
// activities' trade and trade source in place and otherwise only read.
struct Schedule {
    ProjectInfo project;
    std::vector<Activity> activities;
    std::vector<Relationship> relationships;
    OrderedMap<Calendar> calendars; // calendar key -> calendar
    OrderedMap<WbsNode> wbs;        // WBS key -> node
    std::vector<std::string> warnings;
    std::string source_format; // "xer" or "xml"

    // Activity key -> index into `activities`. A key given twice keeps the position of its first occurrence and
    // points at the later activity.
    OrderedMap<std::size_t> activity_index() const;
    // Activity key -> activity, same rule. The pointers stay valid while `activities` is not resized.
    OrderedMap<const Activity*> activity_map() const;

    std::size_t n_activities() const { return activities.size(); }
    std::size_t n_milestones() const;
    std::size_t n_relationships() const { return relationships.size(); }

    // Counts, dates and warnings of the parsed schedule: project_name, activities, milestones, relationships,
    // calendars, wbs_nodes, data_date, plan_start, baseline_finish, task_types, statuses, relationship_types,
    // warnings (in this order).
    Doc parse_summary() const;
};

// ---- Analysis inputs. ----

// Risk-level factor of the trade-derived pessimistic durations.
inline constexpr std::array<std::pair<std::string_view, double>, 3> RISK_MODIFIER_FACTORS{
    {{"conservative", 0.85}, {"standard", 1.0}, {"aggressive", 1.15}}};

// The risk modifier of a risk level: "low", "medium" and "high" (the Monte Carlo tab's words) give "conservative",
// "standard" and "aggressive", which stand for themselves; case and surrounding blanks do not matter. Absent for
// any other text.
std::optional<std::string> risk_modifier_for(std::string_view level);

// One risk-register entry: when it occurs in an iteration (a draw against `probability`, a fraction 0..1), one
// delay drawn from the three-point impact (working days) is added to every listed activity.
struct Risk {
    std::string id;
    std::string title;
    double probability = 0.0;
    double impact_min_days = 0.0;
    double impact_likely_days = 0.0;
    double impact_max_days = 0.0;
    std::vector<std::string> activity_ids;
    std::string note;

    bool operator==(const Risk&) const = default;
};

// How messages name a risk: "risk R1", else by its title.
std::string risk_label(const Risk& risk);

// A risk register entry as given: a `Risk`, or a plain record with the same keys (as read from an inputs file,
// kept untouched so it is written back as it was).
using RiskEntry = std::variant<Risk, Doc>;

// The `Risk` an entry stands for. A plain record reads missing, null, empty or zero values as 0 or empty text;
// an entry that is not a record is an empty risk. Throws UserError naming the risk when a present value has the
// wrong kind (text where a number belongs, numeric text and true or false included).
Risk risk_of(const RiskEntry& entry);

// The plain record of a risk: id, title, probability, impact_min_days, impact_likely_days, impact_max_days,
// activity_ids, note.
Doc risk_record(const Risk& risk);

// Every setting of one analysis run.
struct AnalysisConfig {
    std::int64_t iterations = 10000;
    double float_threshold_days = 0.0;
    std::string risk_modifier = "standard";
    bool correlation = true;
    std::optional<std::uint64_t> random_seed; // absent: a fresh, unseeded generator
    bool use_activity_codes = true;
    bool use_resources = true;
    bool ignore_generic_resources = false;
    Doc trade_factors = Doc::object();                       // trade -> {optimistic?, pessimistic?}
    Doc activity_estimates = Doc::object();                  // activity key -> {optimistic, most_likely, pessimistic}
    OrderedMap<std::vector<std::string>> correlation_groups; // group label -> activity keys
    std::vector<RiskEntry> risks;
    std::optional<std::string> project_name;
    std::optional<std::string> client;
    std::optional<std::string> prepared_by;
    std::optional<std::string> report_date; // ISO date or date-time text
    bool generate_narrative = true;
    std::optional<std::string> anthropic_api_key; // never written out
    std::string model = "claude-sonnet-4-20250514";

    // Factor of `risk_modifier` in RISK_MODIFIER_FACTORS, 1.0 for any other text.
    double pessimistic_modifier() const;
};

// ---- Stage results. ----

// Three-point estimate of one simulated activity, working days: O, M, P rounded to 3 decimals, the PERT mean and
// standard deviation to 4.
struct RiskEstimate {
    std::string task_id;
    std::string trade;
    double optimistic = 0.0;
    double most_likely = 0.0;
    double pessimistic = 0.0;
    std::string risk_note;
    double pert_mean = 0.0;
    double pert_std = 0.0;
};

// Offsets of one activity in a CPM solve, working days from the data date, rounded to 3 decimals.
struct CpmActivity {
    double es = 0.0;
    double ef = 0.0;
    double ls = 0.0;
    double lf = 0.0;
    std::optional<double> tf; // absent for completed activities
};

struct ConstraintLogEntry {
    std::string task_id;
    std::string code;                // the constraint type's value
    std::optional<std::string> date; // ISO text
};

struct CPMResult {
    double finish_offset = 0.0; // rounded to 3 decimals
    std::optional<DateTime> finish_date;
    OrderedMap<CpmActivity> activity;      // topological order
    std::vector<std::string> critical_ids; // topological order
    std::vector<ConstraintLogEntry> constraint_log;
    std::vector<std::vector<std::string>> cycles;
};

// Everything one run produces. The record-valued fields hold their documents as built by the statistics.
struct AnalysisResult {
    ProjectInfo project;
    AnalysisConfig config;
    std::optional<DateTime> baseline_finish;
    Doc p_dates = Doc::object();            // "P10" ... "P95" -> ISO text or null
    std::optional<std::string> mean_finish; // ISO text
    double std_finish_days = 0.0;
    std::int64_t risk_exposure_days = 0;
    std::string risk_rating; // empty before a run
    Doc activity_stats = Doc::array();
    Doc top_by_ci = Doc::array();
    Doc top_by_ssi = Doc::array();
    Doc float_summary = Doc::object();
    std::vector<std::string> health_flags;
    Doc trade_breakdown = Doc::object(); // trade -> percentage
    Doc risk_register = Doc::array();
    Doc charts = Doc::object();
    std::string narrative_markdown; // always empty: no narrative generator here
    Doc parse_summary = Doc::object();
    std::vector<std::string> raw_finish_sample; // "YYYY-MM-DD"
    Doc convergence;                            // convergence_record of the finish offsets; null before a run

    // The result document: the fields above in order, dates as ISO text, the credential always null.
    Doc to_dict() const;
};

// Record forms used by `to_dict`, keys in field order, dates as ISO text or null.
Doc project_record(const ProjectInfo& project);
Doc config_record(const AnalysisConfig& config);

// ISO text of an optional date-time ("2024-03-05T08:00:00"), null when absent.
Doc iso_or_null(const std::optional<DateTime>& value);

} // namespace corvalith::risk

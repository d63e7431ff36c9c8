/*
 * Gives the schedule and analysis records their behaviour: the text value of each enumeration
 * member, the filter for simulated activities, key indexes over a schedule, and the Doc forms of
 * schedules, risks, configs and results. Risk entries round-trip: risk_of reads a plain record
 * strictly into a Risk, and risk_record writes its fixed key set back. to_dict puts the result
 * document together from project_record, config_record and the documents the result already holds.
 */
#include "risk/models.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "common/errors.h"
#include "common/numbers.h"
#include "common/text.h"

namespace corvalith::risk {

std::string_view value_of(TaskType type)
{
    switch (type) {
    case TaskType::TASK:
        return "task";
    case TaskType::MILESTONE:
        return "milestone";
    case TaskType::LOE:
        return "loe";
    case TaskType::WBS_SUMMARY:
        return "wbs";
    }
    // Each member returns inside the switch; this line is reached only for a value outside the
    // enumeration, such as a cast integer, and gives the first member's text.
    return "task";
}

std::string_view value_of(TaskStatus status)
{
    switch (status) {
    case TaskStatus::NOT_STARTED:
        return "not_started";
    case TaskStatus::IN_PROGRESS:
        return "in_progress";
    case TaskStatus::COMPLETED:
        return "completed";
    }
    return "not_started";
}

std::string_view value_of(RelType type)
{
    switch (type) {
    case RelType::FS:
        return "FS";
    case RelType::SS:
        return "SS";
    case RelType::FF:
        return "FF";
    case RelType::SF:
        return "SF";
    }
    return "FS";
}

std::string_view value_of(ConstraintType type)
{
    switch (type) {
    case ConstraintType::START_ON:
        return "start_on";
    case ConstraintType::START_ON_OR_AFTER:
        // These texts drop the "or": START_ON_OR_AFTER gives start_on_after, and documents hold
        // exactly this text.
        return "start_on_after";
    case ConstraintType::START_ON_OR_BEFORE:
        return "start_on_before";
    case ConstraintType::FINISH_ON:
        return "finish_on";
    case ConstraintType::FINISH_ON_OR_AFTER:
        return "finish_on_after";
    case ConstraintType::FINISH_ON_OR_BEFORE:
        return "finish_on_before";
    case ConstraintType::MANDATORY_START:
        return "mandatory_start";
    case ConstraintType::MANDATORY_FINISH:
        return "mandatory_finish";
    case ConstraintType::AS_LATE_AS_POSSIBLE:
        return "alap";
    }
    return "start_on";
}

bool Activity::simulate() const
{
    // The type is checked first, so a milestone with remaining days is still not sampled.
    if (task_type == TaskType::MILESTONE || task_type == TaskType::WBS_SUMMARY || task_type == TaskType::LOE)
        return false;
    // A completed activity is excluded even when its remaining_days is above 0.
    if (is_complete())
        return false;
    // Zero or negative remaining work excludes the activity; for example an in-progress task with
    // remaining_days 0 is not sampled.
    return remaining_days > 0.0;
}

std::string activity_label(const Activity& activity)
{
    // The code is preferred: a key "1234" with an empty code and no name gives "activity 1234".
    std::string label = "activity " + (activity.task_code.empty() ? activity.task_id : activity.task_code);
    if (!activity.name.empty())
        label += " (" + activity.name + ")";
    return label;
}

OrderedMap<std::size_t> Schedule::activity_index() const
{
    OrderedMap<std::size_t> index;
    index.reserve(activities.size());
    // set replaces the value of a repeated key, so the later index wins while the key keeps its
    // first position.
    for (std::size_t i = 0; i < activities.size(); ++i)
        index.set(activities[i].task_id, i);
    return index;
}

OrderedMap<const Activity*> Schedule::activity_map() const
{
    OrderedMap<const Activity*> map;
    map.reserve(activities.size());
    for (const Activity& activity : activities)
        map.set(activity.task_id, &activity);
    return map;
}

std::size_t Schedule::n_milestones() const
{
    std::size_t count = 0;
    for (const Activity& activity : activities)
        count += activity.is_milestone() ? 1 : 0;
    return count;
}

namespace {

// Counts of enumeration values, keys in first-seen order.
template <typename Items, typename Value> Doc count_values(const Items& items, Value value)
{
    Doc counts = Doc::object();
    for (const auto& item : items) {
        const std::string key(value_of(value(item)));
        auto it = counts.find(key);
        // The first occurrence stores 1 and each later one adds 1; for example task, milestone,
        // task gives task 2 and milestone 1.
        if (it == counts.end())
            counts[key] = 1;
        else
            *it = it->template get<std::int64_t>() + 1;
    }
    return counts;
}

Doc text_or_null(const std::optional<std::string>& value)
{
    // An absent value is null, while present text, empty text included, stays text.
    return value ? Doc(*value) : Doc();
}

// A risk field that should hold a number: missing, null and empty text read as 0. Anything else that is not a
// number, numeric text and true or false included, fails the run: a hand-edited file must not run on a guess.
double risk_number(const Doc& record, const char* key, const Risk& risk)
{
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return 0.0;
    if (it->is_number())
        return it->get<double>();
    // Only empty text counts as 0; text such as "5" falls through to the error.
    if (it->is_string() && it->get_ref<const std::string&>().empty())
        return 0.0;
    // The message names the risk and shows the offending value as JSON text.
    throw UserError("Risk register, " + risk_label(risk) + ": the value of '" + std::string(key) +
                    "' is not a number: " + dump_json(*it, -1));
}

std::string risk_text(const Doc& value)
{
    // Null gives empty text, text gives itself, and any other value gives its JSON text; for
    // example an id of 7 reads as "7".
    if (value.is_null())
        return {};
    if (value.is_string())
        return value.get<std::string>();
    return dump_json(value, -1);
}

} // namespace

Doc Schedule::parse_summary() const
{
    Doc summary = Doc::object();
    summary["project_name"] = project.name;
    summary["activities"] = n_activities();
    summary["milestones"] = n_milestones();
    summary["relationships"] = n_relationships();
    summary["calendars"] = calendars.size();
    summary["wbs_nodes"] = wbs.size();
    summary["data_date"] = iso_or_null(project.data_date);
    summary["plan_start"] = iso_or_null(project.plan_start_date);
    // baseline_finish comes from the project's scheduled finish date, not from plan_end_date.
    summary["baseline_finish"] = iso_or_null(project.scheduled_finish_date);
    summary["task_types"] = count_values(activities, [](const Activity& a) { return a.task_type; });
    summary["statuses"] = count_values(activities, [](const Activity& a) { return a.status; });
    summary["relationship_types"] = count_values(relationships, [](const Relationship& r) { return r.rel_type; });
    summary["warnings"] = warnings;
    return summary;
}

std::string risk_label(const Risk& risk)
{
    // The id wins over the title, and the title is quoted.
    if (!risk.id.empty())
        return "risk " + risk.id;
    if (!risk.title.empty())
        return "risk \"" + risk.title + "\"";
    return "a risk without id or title";
}

Risk risk_of(const RiskEntry& entry)
{
    // A Risk entry is returned as it is, without the checks a plain record gets.
    if (const Risk* risk = std::get_if<Risk>(&entry))
        return *risk;
    const Doc& record = std::get<Doc>(entry);
    Risk risk;
    // Anything that is not an object, such as an array or a number, gives a default risk without
    // an error.
    if (!record.is_object())
        return risk;
    if (const auto it = record.find("id"); it != record.end())
        risk.id = risk_text(*it);
    if (const auto it = record.find("title"); it != record.end())
        risk.title = risk_text(*it);
    // id and title are read before the numbers, so an error raised here can name the risk by them.
    risk.probability = risk_number(record, "probability", risk);
    risk.impact_min_days = risk_number(record, "impact_min_days", risk);
    risk.impact_likely_days = risk_number(record, "impact_likely_days", risk);
    risk.impact_max_days = risk_number(record, "impact_max_days", risk);
    // A non-array value is ignored and null keys are skipped; other keys pass through risk_text,
    // so 12 becomes "12".
    if (const auto it = record.find("activity_ids"); it != record.end() && it->is_array())
        for (const Doc& key : *it)
            if (!key.is_null())
                risk.activity_ids.push_back(risk_text(key));
    if (const auto it = record.find("note"); it != record.end())
        risk.note = risk_text(*it);
    return risk;
}

Doc risk_record(const Risk& risk)
{
    // All eight keys are always written; keys outside Risk are lost, which is why an unedited
    // entry stays a plain record.
    Doc record = Doc::object();
    record["id"] = risk.id;
    record["title"] = risk.title;
    record["probability"] = risk.probability;
    record["impact_min_days"] = risk.impact_min_days;
    record["impact_likely_days"] = risk.impact_likely_days;
    record["impact_max_days"] = risk.impact_max_days;
    record["activity_ids"] = risk.activity_ids;
    record["note"] = risk.note;
    return record;
}

std::optional<std::string> risk_modifier_for(std::string_view level)
{
    // Blanks are trimmed first, then each byte is lowered through unsigned char so tolower never
    // sees a negative value; " High " becomes "high" and then "aggressive".
    std::string text(trim_blanks(level));
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    if (text == "low")
        return "conservative";
    if (text == "medium")
        return "standard";
    if (text == "high")
        return "aggressive";
    // A modifier name stands for itself after lowering, so "Standard" gives "standard"; anything
    // else gives no value.
    for (const auto& [name, factor] : RISK_MODIFIER_FACTORS)
        if (text == name)
            return text;
    return std::nullopt;
}

double AnalysisConfig::pessimistic_modifier() const
{
    // The match is exact and case-sensitive: "Aggressive" finds no entry and gives 1.0, since only
    // risk_modifier_for lowers text.
    for (const auto& [name, factor] : RISK_MODIFIER_FACTORS)
        if (name == risk_modifier)
            return factor;
    return 1.0;
}

Doc iso_or_null(const std::optional<DateTime>& value)
{
    return value ? Doc(value->iso()) : Doc();
}

Doc project_record(const ProjectInfo& project)
{
    Doc record = Doc::object();
    record["proj_id"] = project.proj_id;
    record["name"] = project.name;
    record["client"] = project.client;
    record["plan_start_date"] = iso_or_null(project.plan_start_date);
    record["plan_end_date"] = iso_or_null(project.plan_end_date);
    record["scheduled_finish_date"] = iso_or_null(project.scheduled_finish_date);
    record["data_date"] = iso_or_null(project.data_date);
    // default_clndr_id is null when absent, while the plain text fields are always strings, empty
    // ones included.
    record["default_clndr_id"] = text_or_null(project.default_clndr_id);
    record["prepared_by"] = project.prepared_by;
    record["report_date"] = iso_or_null(project.report_date);
    return record;
}

Doc config_record(const AnalysisConfig& config)
{
    Doc record = Doc::object();
    record["iterations"] = config.iterations;
    record["float_threshold_days"] = config.float_threshold_days;
    record["risk_modifier"] = config.risk_modifier;
    record["correlation"] = config.correlation;
    // An absent seed is written as null.
    record["random_seed"] = config.random_seed ? Doc(*config.random_seed) : Doc();
    record["use_activity_codes"] = config.use_activity_codes;
    record["use_resources"] = config.use_resources;
    record["ignore_generic_resources"] = config.ignore_generic_resources;
    record["trade_factors"] = config.trade_factors;
    record["activity_estimates"] = config.activity_estimates;
    Doc groups = Doc::object();
    // Groups become an object in label insertion order, each label holding an array of keys.
    for (const auto& [label, keys] : config.correlation_groups)
        groups[label] = keys;
    record["correlation_groups"] = std::move(groups);
    Doc risks = Doc::array();
    // A plain record is written back as it was; a Risk goes through risk_record, the same rule
    // save_mc_inputs uses.
    for (const RiskEntry& entry : config.risks) {
        if (const Risk* risk = std::get_if<Risk>(&entry))
            risks.push_back(risk_record(*risk));
        else
            risks.push_back(std::get<Doc>(entry));
    }
    record["risks"] = std::move(risks);
    record["project_name"] = text_or_null(config.project_name);
    record["client"] = text_or_null(config.client);
    record["prepared_by"] = text_or_null(config.prepared_by);
    record["report_date"] = text_or_null(config.report_date);
    record["generate_narrative"] = config.generate_narrative;
    record["anthropic_api_key"] = nullptr; // the credential never leaves the process
    record["model"] = config.model;
    return record;
}

Doc AnalysisResult::to_dict() const
{
    // Keys are set in field order, which fixes their order in the result document.
    Doc doc = Doc::object();
    doc["project"] = project_record(project);
    doc["config"] = config_record(config);
    doc["baseline_finish"] = iso_or_null(baseline_finish);
    doc["p_dates"] = p_dates;
    doc["mean_finish"] = text_or_null(mean_finish);
    doc["std_finish_days"] = std_finish_days;
    doc["risk_exposure_days"] = risk_exposure_days;
    doc["risk_rating"] = risk_rating;
    doc["activity_stats"] = activity_stats;
    doc["top_by_ci"] = top_by_ci;
    doc["top_by_ssi"] = top_by_ssi;
    doc["float_summary"] = float_summary;
    doc["health_flags"] = health_flags;
    doc["trade_breakdown"] = trade_breakdown;
    doc["risk_register"] = risk_register;
    doc["charts"] = charts;
    doc["narrative_markdown"] = narrative_markdown;
    doc["parse_summary"] = parse_summary;
    doc["raw_finish_sample"] = raw_finish_sample;
    doc["convergence"] = convergence;
    return doc;
}

} // namespace corvalith::risk

/*
 * Compares two P6 schedule updates, a base and a current, and builds one document of what changed
 * between them. Activities are matched by task code through UpdateFile lookups, and only the first
 * activity of a duplicated code takes part. The matched pairs feed separate builders for
 * activities, durations, logic, constraints, calendars, actual dates, progress and float, each
 * returning its own lists and only reading the two files. diff_schedules collects those lists,
 * counts them with summary_of, then writes the two sides, the finish record and its explanation,
 * milestones, the lists and warnings about duplicate codes.
 */
#include "forensics/update_diff.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/numbers.h"
#include "forensics/finish_movement.h"
#include "forensics/update_file.h"
#include "risk/xer_schedule.h"
#include "xer/cells.h"

namespace corvalith::forensics {
namespace {

// Names for weekday numbers as calendar_change reads them: the number modulo 7 picks the entry, so
// 0 and 7 both give "Mon".
constexpr std::array<const char*, 7> WEEKDAYS = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// A base activity index and the current activity index that hold the same task code.
struct Pair {
    std::size_t base, current;
};

// The activities of the two files matched by code, each code standing for its first activity in a file.
struct Matching {
    std::vector<std::size_t> in_base;    // by current activity: the base activity of its code, NONE when none
    std::vector<std::size_t> in_current; // by base activity: the same the other way
    std::vector<Pair> pairs;             // the codes of the current file the base also holds, in current order
};

// For each activity of `from`, the index that to.find gives for its task code; every activity of
// `from` sharing a code therefore gets the same counterpart.
std::vector<std::size_t> counterparts(const UpdateFile& from, const UpdateFile& to)
{
    std::vector<std::size_t> other(from.activity_count());
    for (std::size_t i = 0; i < other.size(); ++i)
        other[i] = to.find(from.activity(i).task_code);
    return other;
}

// in_base and in_current cover every activity, duplicates included, but pairs keeps only the first
// current activity of each code. Example: current A, B, A against base A gives one pair, (base A,
// current 0); current index 2 still has an in_base entry but is never paired.
Matching matched(const UpdateFile& base, const UpdateFile& current)
{
    // The aggregate order matters: in_base maps current into base, in_current maps base into
    // current.
    Matching m{counterparts(current, base), counterparts(base, current), {}};
    m.pairs.reserve(current.activity_count());
    for (std::size_t i = 0; i < current.activity_count(); ++i)
        if (m.in_base[i] != NONE && current.first_of_code(i))
            m.pairs.push_back({m.in_base[i], i});
    return m;
}

// Copies the view into a std::string before it becomes a Doc.
Doc text(std::string_view value)
{
    return std::string(value);
}

// An absent date becomes a default Doc rather than an empty string.
Doc date_time_or_null(const std::optional<DateTime>& value)
{
    return value ? Doc(value->iso()) : Doc();
}

// The code and name every per-activity record starts from; builders add their own fields to it.
Doc activity_entry(const engine::Activity& a)
{
    Doc entry = Doc::object();
    entry["task_code"] = text(a.task_code);
    entry["task_name"] = text(a.task_name);
    return entry;
}

// Only the first project's short name is shown, and a file without projects gives a default Doc.
// relationship_count counts every relationship row, including those with an end outside the file
// that logic_record skips.
Doc side_record(const UpdateFile& file)
{
    Doc side = Doc::object();
    const auto& projects = file.reader().projects();
    side["project_name"] = projects.empty() ? Doc() : text(projects.front().proj_short_name);
    side["data_date"] = date_time_or_null(file.data_date());
    side["activity_count"] = file.activity_count();
    side["relationship_count"] = file.reader().relationships().size();
    return side;
}

// Added and deleted each list one entry per code, the first activity of it; renamed compares names
// of matched pairs only, so a code that moved to another activity name in both files reads as a
// rename.
Doc activities_record(const UpdateFile& base, const UpdateFile& current, const Matching& matching)
{
    Doc added = Doc::array();
    Doc deleted = Doc::array();
    Doc renamed = Doc::array();
    for (std::size_t i = 0; i < current.activity_count(); ++i)
        if (matching.in_base[i] == NONE && current.first_of_code(i))
            added.push_back(activity_entry(current.activity(i)));
    for (std::size_t i = 0; i < base.activity_count(); ++i)
        if (matching.in_current[i] == NONE && base.first_of_code(i))
            deleted.push_back(activity_entry(base.activity(i)));
    for (const Pair& p : matching.pairs) {
        const engine::Activity& was = base.activity(p.base);
        const engine::Activity& is = current.activity(p.current);
        if (was.task_name == is.task_name)
            continue;
        Doc entry = Doc::object();
        entry["task_code"] = text(is.task_code);
        entry["base_name"] = text(was.task_name);
        entry["current_name"] = text(is.task_name);
        renamed.push_back(std::move(entry));
    }
    Doc record = Doc::object();
    record["added"] = std::move(added);
    record["deleted"] = std::move(deleted);
    record["renamed"] = std::move(renamed);
    return record;
}

// Original and remaining durations are compared in days of each file's own calendar. Because the
// quick skip also requires equal hours per day, a calendar change alone can report a change in
// days while the hour counts stay the same.
Doc duration_records(const UpdateFile& base, const UpdateFile& current, const std::vector<Pair>& pairs)
{
    Doc records = Doc::array();
    for (const Pair& p : pairs) {
        const engine::Activity& was = base.activity(p.base);
        const engine::Activity& is = current.activity(p.current);
        // P6 keeps durations in hours; a day is a day of the activity's own calendar in each file.
        if (was.target_drtn_hr_cnt == is.target_drtn_hr_cnt && was.remain_drtn_hr_cnt == is.remain_drtn_hr_cnt &&
            base.calendars().hours_per_day(was) == current.calendars().hours_per_day(is))
            continue; // the common case, without the cost of rounding
        // A missing duration counts as zero: absent in one file and 0 hours in the other passes
        // the quick skip but gives no change in days and is dropped below.
        const double original_was = base.calendars().to_days(was.target_drtn_hr_cnt.value_or(0.0), was);
        const double original_is = current.calendars().to_days(is.target_drtn_hr_cnt.value_or(0.0), is);
        const double remaining_was = base.calendars().to_days(was.remain_drtn_hr_cnt.value_or(0.0), was);
        const double remaining_is = current.calendars().to_days(is.remain_drtn_hr_cnt.value_or(0.0), is);
        const double original_change = days_value(original_is - original_was);
        const double remaining_change = days_value(remaining_is - remaining_was);
        // Both changes went through days_value, so a difference it reduces to zero is not reported
        // even when the hours differ.
        if (original_change == 0.0 && remaining_change == 0.0)
            continue;
        Doc record = activity_entry(is);
        record["base_original_days"] = days_value(original_was);
        record["current_original_days"] = days_value(original_is);
        record["original_change_days"] = original_change;
        record["base_remaining_days"] = days_value(remaining_was);
        record["current_remaining_days"] = days_value(remaining_is);
        record["remaining_change_days"] = remaining_change;
        records.push_back(std::move(record));
    }
    return records;
}

// Used only for relationships whose two ends are both in the file; the type is P6's raw pred_type
// text.
Doc link_entry(const UpdateFile& file, std::size_t r)
{
    Doc entry = Doc::object();
    entry["predecessor"] = text(file.activity(file.predecessor_of(r)).task_code);
    entry["successor"] = text(file.activity(file.successor_of(r)).task_code);
    entry["type"] = text(file.reader().relationships()[r].pred_type);
    entry["lag_days"] = days_value(file.lag_days(r));
    return entry;
}

// The relationship of `other` between the counterparts of a relationship's ends; NONE when there is none.
std::size_t counterpart_link(const UpdateFile& file, std::size_t r, const std::vector<std::size_t>& in_other,
                             const UpdateFile& other)
{
    // A later activity of a duplicated code maps to the same counterpart as its first one, so its
    // links are compared against the first activity's links in `other`.
    const std::size_t pred = in_other[file.predecessor_of(r)];
    const std::size_t succ = in_other[file.successor_of(r)];
    return pred == NONE || succ == NONE ? NONE : other.find_relationship(pred, succ);
}

// Relationships are matched by the codes at their ends, not by their ids, so a link deleted and
// recreated between the same two codes reads as unchanged. Current relationships give added and
// changed; base relationships give removed.
Doc logic_record(const UpdateFile& base, const UpdateFile& current, const Matching& matching)
{
    const std::vector<std::size_t>& in_base = matching.in_base;
    const std::vector<std::size_t>& in_current = matching.in_current;
    // A relationship with an end outside the file has no codes to match; a pair of codes linked twice in one file
    // counts once, as its last relationship (the one the lookup keeps).
    const auto counted = [](const UpdateFile& file, std::size_t r) {
        return file.predecessor_of(r) != NONE && file.successor_of(r) != NONE &&
               file.find_relationship(file.predecessor_of(r), file.successor_of(r)) == r;
    };
    Doc added = Doc::array();
    Doc removed = Doc::array();
    Doc changed = Doc::array();
    for (std::size_t r = 0; r < current.reader().relationships().size(); ++r) {
        if (!counted(current, r))
            continue;
        const std::size_t before = counterpart_link(current, r, in_base, base);
        // Either no link joins the counterparts in base, or an end has no counterpart at all;
        // every link touching a newly added activity lands here.
        if (before == NONE) {
            added.push_back(link_entry(current, r));
            continue;
        }
        const std::string_view type_was = base.reader().relationships()[before].pred_type;
        const std::string_view type_is = current.reader().relationships()[r].pred_type;
        // The exact-zero test skips the rounding call in the common case; otherwise a lag change
        // that days_value reduces to zero, with the same type, counts as no change.
        const double lag_change = current.lag_days(r) - base.lag_days(before);
        if (type_was == type_is && (lag_change == 0.0 || days_value(lag_change) == 0.0))
            continue;
        Doc entry = Doc::object();
        entry["predecessor"] = text(current.activity(current.predecessor_of(r)).task_code);
        entry["successor"] = text(current.activity(current.successor_of(r)).task_code);
        entry["base_type"] = text(type_was);
        entry["current_type"] = text(type_is);
        entry["base_lag_days"] = days_value(base.lag_days(before));
        entry["current_lag_days"] = days_value(current.lag_days(r));
        changed.push_back(std::move(entry));
    }
    // A link whose type or lag changed still has a counterpart, so it appears under changed only,
    // never here.
    for (std::size_t r = 0; r < base.reader().relationships().size(); ++r)
        if (counted(base, r) && counterpart_link(base, r, in_current, current) == NONE)
            removed.push_back(link_entry(base, r));
    Doc record = Doc::object();
    record["added"] = std::move(added);
    record["removed"] = std::move(removed);
    record["changed"] = std::move(changed);
    return record;
}

// An empty cstr_type counts as no constraint, the same as an absent one.
bool has_constraint(const engine::Activity& a)
{
    return a.cstr_type && !a.cstr_type->empty();
}

Doc constraint_entry(const engine::Activity& a)
{
    Doc entry = activity_entry(a);
    entry["type"] = text(*a.cstr_type);
    entry["date"] = date_time_or_null(a.cstr_date);
    return entry;
}

// Only the primary constraint fields cstr_type and cstr_date are compared. The three outcomes
// exclude each other: gained, lost, or held in both files with a different type or date.
Doc constraints_record(const UpdateFile& base, const UpdateFile& current, const std::vector<Pair>& pairs)
{
    Doc added = Doc::array();
    Doc removed = Doc::array();
    Doc moved = Doc::array();
    for (const Pair& p : pairs) {
        const engine::Activity& was = base.activity(p.base);
        const engine::Activity& is = current.activity(p.current);
        if (!has_constraint(was) && has_constraint(is)) {
            added.push_back(constraint_entry(is));
        } else if (has_constraint(was) && !has_constraint(is)) {
            removed.push_back(constraint_entry(was));
        } else if (has_constraint(was) && (*was.cstr_type != *is.cstr_type || was.cstr_date != is.cstr_date)) {
            Doc entry = activity_entry(is);
            entry["base_type"] = text(*was.cstr_type);
            entry["base_date"] = date_time_or_null(was.cstr_date);
            entry["current_type"] = text(*is.cstr_type);
            entry["current_date"] = date_time_or_null(is.cstr_date);
            moved.push_back(std::move(entry));
        }
    }
    Doc record = Doc::object();
    record["added"] = std::move(added);
    record["removed"] = std::move(removed);
    record["moved"] = std::move(moved);
    return record;
}

// A calendar's definition as the risk engine decodes P6's clndr_data: the week, holidays and working exceptions.
struct Definition {
    // The calendar_key of the calendar, which is how calendars are matched between files.
    std::string key;
    std::optional<double> hours_per_day;
    risk::CalendarData data;
};

// One definition per distinct key, in the reader's calendar order; a later calendar with a key
// already seen is ignored entirely.
std::vector<Definition> definitions(const UpdateFile& file)
{
    std::vector<Definition> list;
    for (const engine::Calendar& c : file.reader().calendars()) {
        std::string key(file.calendar_key(c.clndr_id));
        if (std::any_of(list.begin(), list.end(), [&](const Definition& d) { return d.key == key; }))
            continue; // a name given twice: the first calendar stands for it
        list.push_back(
            {std::move(key), xer::day_hours_cell(c.day_hr_cnt), risk::parse_calendar_data(c.row.value("clndr_data"))});
    }
    return list;
}

// The values of `a` that `b` lacks, in the set's order, each turned to a Doc by to_text.
template <typename T, typename Text> Doc only_in(const std::set<T>& a, const std::set<T>& b, Text to_text)
{
    Doc list = Doc::array();
    for (const T& value : a)
        if (!b.contains(value))
            list.push_back(to_text(value));
    return list;
}

// Each pair of sets is compared both ways; hours per day becomes a default Doc when the cell gave
// no value.
Doc calendar_change(const Definition& was, const Definition& is)
{
    const auto weekday = [](int day) { return std::string(WEEKDAYS[static_cast<std::size_t>(day) % 7]); };
    const auto iso = [](const Date& day) { return day.iso(); };
    Doc change = Doc::object();
    change["calendar"] = is.key;
    change["base_hours_per_day"] = was.hours_per_day ? Doc(*was.hours_per_day) : Doc();
    change["current_hours_per_day"] = is.hours_per_day ? Doc(*is.hours_per_day) : Doc();
    change["work_days_added"] = only_in(is.data.work_weekdays, was.data.work_weekdays, weekday);
    change["work_days_removed"] = only_in(was.data.work_weekdays, is.data.work_weekdays, weekday);
    change["holidays_added"] = only_in(is.data.holidays, was.data.holidays, iso);
    change["holidays_removed"] = only_in(was.data.holidays, is.data.holidays, iso);
    change["work_exceptions_added"] = only_in(is.data.workdays_exceptions, was.data.workdays_exceptions, iso);
    change["work_exceptions_removed"] = only_in(was.data.workdays_exceptions, is.data.workdays_exceptions, iso);
    return change;
}

// Calendars are matched by key. A calendar counts as changed only when hours per day, work
// weekdays, holidays or working exceptions differ; differences in any other part of its data are
// not reported.
Doc calendars_record(const UpdateFile& base, const UpdateFile& current, const std::vector<Pair>& pairs)
{
    const std::vector<Definition> before = definitions(base);
    const std::vector<Definition> now = definitions(current);
    // A linear search, so comparing calendars costs the product of the two calendar counts.
    const auto find = [](const std::vector<Definition>& list, const std::string& key) -> const Definition* {
        const auto it = std::find_if(list.begin(), list.end(), [&](const Definition& d) { return d.key == key; });
        return it == list.end() ? nullptr : &*it;
    };
    Doc added = Doc::array();
    Doc removed = Doc::array();
    Doc changed = Doc::array();
    for (const Definition& is : now) {
        const Definition* was = find(before, is.key);
        if (!was) {
            added.push_back(is.key);
            continue;
        }
        if (was->hours_per_day != is.hours_per_day || was->data.work_weekdays != is.data.work_weekdays ||
            was->data.holidays != is.data.holidays || was->data.workdays_exceptions != is.data.workdays_exceptions)
            changed.push_back(calendar_change(*was, is));
    }
    for (const Definition& was : before)
        if (!find(now, was.key))
            removed.push_back(was.key);

    // Reassignment compares keys too, so a calendar renamed between files shows once as removed
    // and once as added, and every matched activity on it as reassigned.
    Doc reassigned = Doc::array();
    for (const Pair& p : pairs) {
        const std::string_view was = base.calendar_key(base.activity(p.base).clndr_id);
        const std::string_view is = current.calendar_key(current.activity(p.current).clndr_id);
        if (was == is)
            continue;
        Doc entry = activity_entry(current.activity(p.current));
        // An empty key is written as a default Doc rather than an empty string.
        entry["base_calendar"] = was.empty() ? Doc() : text(was);
        entry["current_calendar"] = is.empty() ? Doc() : text(is);
        reassigned.push_back(std::move(entry));
    }
    Doc record = Doc::object();
    record["added"] = std::move(added);
    record["removed"] = std::move(removed);
    record["changed"] = std::move(changed);
    record["reassigned"] = std::move(reassigned);
    return record;
}

// Only actual dates that the base already held are checked; one set for the first time in the
// current file is ordinary progress and is not listed.
Doc actual_date_records(const UpdateFile& base, const UpdateFile& current, const std::vector<Pair>& pairs)
{
    Doc records = Doc::array();
    const auto check = [&](const engine::Activity& is, const char* field, const std::optional<DateTime>& before,
                           const std::optional<DateTime>& now) {
        // Example: a base start that the current file no longer holds is reported with a default
        // Doc as its current value; equal dates, or none in base, return here.
        if (!before || before == now)
            return;
        Doc record = activity_entry(is);
        record["field"] = field;
        record["base"] = before->iso();
        record["current"] = date_time_or_null(now);
        records.push_back(std::move(record));
    };
    for (const Pair& p : pairs) {
        const engine::Activity& was = base.activity(p.base);
        const engine::Activity& is = current.activity(p.current);
        check(is, "act_start_date", was.act_start_date, is.act_start_date);
        check(is, "act_end_date", was.act_end_date, is.act_end_date);
    }
    return records;
}

// Complete ranks 2 and active 1; any other status, or none, ranks 0.
int status_rank(const engine::Activity& a)
{
    const std::string_view status = a.status_code.value_or("");
    return status == "TK_Complete" ? 2 : status == "TK_Active" ? 1 : 0;
}

// Progress counts as reversed when the status rank drops or when the percent fell by an amount
// round_half_even does not reduce to zero. Example: TK_Complete in base and TK_Active now ranks 2
// then 1 and is listed. A missing percent in either file disables the percent test.
Doc progress_records(const UpdateFile& base, const UpdateFile& current, const std::vector<Pair>& pairs)
{
    Doc records = Doc::array();
    for (const Pair& p : pairs) {
        const engine::Activity& was = base.activity(p.base);
        const engine::Activity& is = current.activity(p.current);
        const bool percent_back = was.phys_complete_pct && is.phys_complete_pct &&
                                  round_half_even(*is.phys_complete_pct - *was.phys_complete_pct, 1) < 0.0;
        if (!percent_back && status_rank(is) >= status_rank(was))
            continue;
        Doc record = activity_entry(is);
        record["base_percent"] = was.phys_complete_pct ? Doc(*was.phys_complete_pct) : Doc();
        record["current_percent"] = is.phys_complete_pct ? Doc(*is.phys_complete_pct) : Doc();
        record["base_status"] = was.status_code ? text(*was.status_code) : Doc();
        record["current_status"] = is.status_code ? text(*is.status_code) : Doc();
        records.push_back(std::move(record));
    }
    return records;
}

// The current activity index, float in days before and now, and the days lost.
struct Erosion {
    std::size_t current;
    double base_days, current_days, erosion;
};

// Erosion needs float in both files and fewer hours now. `before` uses the base calendar while
// `now` and `lost` use the current one, so lost need not equal before minus now: 80 hours on 8
// hours a day, then 40 hours on 10, gives 10, 4 and a loss of 4, not 6.
Doc float_record(const UpdateFile& base, const UpdateFile& current, const std::vector<Pair>& pairs)
{
    std::vector<Erosion> eroded;
    for (const Pair& p : pairs) {
        const engine::Activity& was = base.activity(p.base);
        const engine::Activity& is = current.activity(p.current);
        if (!was.total_float_hr_cnt || !is.total_float_hr_cnt || *was.total_float_hr_cnt <= *is.total_float_hr_cnt)
            continue;
        // The hours lost, in days of the activity's calendar now: a calendar whose days grew longer turns the same
        // float into fewer days without losing any of it.
        const double before = base.calendars().to_days(*was.total_float_hr_cnt, was);
        const double now = current.calendars().to_days(*is.total_float_hr_cnt, is);
        const double lost = current.calendars().to_days(*was.total_float_hr_cnt - *is.total_float_hr_cnt, is);
        if (days_value(lost) > 0.0)
            eroded.push_back({p.current, before, now, lost});
    }
    // Largest loss first; the stable sort keeps equal losses in current pair order.
    std::stable_sort(eroded.begin(), eroded.end(),
                     [](const Erosion& a, const Erosion& b) { return a.erosion > b.erosion; });

    // The first element of a repeated wbs_id is the one kept, as emplace leaves an existing key
    // alone.
    std::unordered_map<std::string_view, const engine::WbsElement*> elements;
    for (const engine::WbsElement& w : current.reader().wbs())
        elements.emplace(w.wbs_id, &w);
    // Falls back to the raw id when the element is unknown or its short name is empty.
    const auto wbs_code = [&](std::string_view wbs_id) -> std::string_view {
        const auto it = elements.find(wbs_id);
        return it == elements.end() || it->second->wbs_short_name.empty() ? wbs_id : it->second->wbs_short_name;
    };

    struct Group {
        std::string_view wbs_id;
        std::size_t count = 0;
        double total = 0.0;
        const Erosion* worst = nullptr;
    };
    // Groups are created in the order their first activity is met; group_of holds indexes, not
    // pointers, so growth of `groups` leaves it valid.
    std::vector<Group> groups;
    std::unordered_map<std::string_view, std::size_t> group_of;
    Doc activities = Doc::array();
    for (const Erosion& e : eroded) {
        const engine::Activity& a = current.activity(e.current);
        Doc entry = activity_entry(a);
        entry["wbs"] = a.wbs_id.empty() ? Doc() : text(wbs_code(a.wbs_id));
        entry["base_float_days"] = days_value(e.base_days);
        entry["current_float_days"] = days_value(e.current_days);
        entry["erosion_days"] = days_value(e.erosion);
        activities.push_back(std::move(entry));
        // Activities with an empty wbs_id all share one group, written with a default Doc as its
        // wbs.
        const auto [at, added] = group_of.emplace(a.wbs_id, groups.size());
        if (added)
            groups.push_back({a.wbs_id});
        Group& group = groups[at->second];
        ++group.count;
        group.total += e.erosion;
        // `worst` points into `eroded`, which is no longer reordered after its sort.
        if (!group.worst) // the list is sorted, so the first one met is the worst
            group.worst = &e;
    }
    // Ties in total keep first-met order, which is the order of each group's worst loss.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.total > b.total; });
    Doc by_wbs = Doc::array();
    for (const Group& g : groups) {
        const auto element = elements.find(g.wbs_id);
        Doc entry = Doc::object();
        entry["wbs"] = g.wbs_id.empty() ? Doc() : text(wbs_code(g.wbs_id));
        // The name is a default Doc when the id is not among the current file's WBS elements.
        entry["wbs_name"] = element == elements.end() ? Doc() : text(element->second->wbs_name);
        entry["activity_count"] = g.count;
        entry["total_erosion_days"] = days_value(g.total);
        entry["worst_erosion_days"] = days_value(g.worst->erosion);
        entry["worst_task_code"] = text(current.activity(g.worst->current).task_code);
        by_wbs.push_back(std::move(entry));
    }
    Doc record = Doc::object();
    record["activities"] = std::move(activities);
    record["by_wbs"] = std::move(by_wbs);
    return record;
}

// One warning per duplicate code per file, base file first.
Doc warnings_of(const UpdateFile& base, const UpdateFile& current)
{
    Doc warnings = Doc::array();
    for (const auto& [file, name] : {std::pair{&base, "base"}, std::pair{&current, "current"}})
        for (const std::string_view code : file->duplicate_codes())
            warnings.push_back("Activity code " + std::string(code) + " appears more than once in the " + name +
                               " file; its first activity is compared.");
    return warnings;
}

// The keys read here must match those diff_schedules gives the lists. Calendars added or removed
// and the by-WBS groups have no count.
Doc summary_of(const Doc& doc)
{
    Doc summary = Doc::object();
    summary["added_activities"] = doc["activities"]["added"].size();
    summary["deleted_activities"] = doc["activities"]["deleted"].size();
    summary["renamed_activities"] = doc["activities"]["renamed"].size();
    summary["duration_changes"] = doc["durations"].size();
    summary["relationships_added"] = doc["logic"]["added"].size();
    summary["relationships_removed"] = doc["logic"]["removed"].size();
    summary["relationships_changed"] = doc["logic"]["changed"].size();
    summary["constraints_added"] = doc["constraints"]["added"].size();
    summary["constraints_removed"] = doc["constraints"]["removed"].size();
    summary["constraints_moved"] = doc["constraints"]["moved"].size();
    summary["calendars_changed"] = doc["calendars"]["changed"].size();
    summary["calendar_reassignments"] = doc["calendars"]["reassigned"].size();
    summary["actual_dates_changed"] = doc["actual_dates_changed"].size();
    summary["progress_reversed"] = doc["progress_reversed"].size();
    summary["float_eroded"] = doc["float"]["activities"].size();
    return summary;
}

} // namespace

// Both UpdateFile views live only for this call; every builder reads them and the matching, never
// changes them.
Doc diff_schedules(const engine::ScheduleReader& base_reader, const engine::ScheduleReader& current_reader)
{
    const UpdateFile base(base_reader);
    const UpdateFile current(current_reader);
    const Matching matching = matched(base, current);
    const std::vector<Pair>& pairs = matching.pairs;

    // The lists are built first; the document then takes them in its own order, with their counts before them.
    Doc lists = Doc::object();
    lists["activities"] = activities_record(base, current, matching);
    lists["durations"] = duration_records(base, current, pairs);
    lists["logic"] = logic_record(base, current, matching);
    lists["constraints"] = constraints_record(base, current, pairs);
    lists["calendars"] = calendars_record(base, current, pairs);
    lists["actual_dates_changed"] = actual_date_records(base, current, pairs);
    lists["progress_reversed"] = progress_records(base, current, pairs);
    lists["float"] = float_record(base, current, pairs);

    Doc doc = Doc::object();
    doc["base"] = side_record(base);
    doc["current"] = side_record(current);
    doc["finish"] = finish_record(base, current);
    // The explanation reads the finish record just stored, so the finish must be written first.
    doc["explanation"] = explain_finish(doc["finish"]);
    // Counting has to happen here, before the loop below moves the lists out of `lists`.
    doc["summary"] = summary_of(lists);
    doc["milestones"] = milestone_records(base, current);
    for (auto& list : lists.items())
        doc[list.key()] = std::move(list.value());
    doc["warnings"] = warnings_of(base, current);
    return doc;
}

} // namespace corvalith::forensics

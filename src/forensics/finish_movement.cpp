/*
 * Explains how far the project finish moved between a base update and a current update, measured
 * in the current file's workdays. finish_record recomputes both finishes and walks the current
 * driving path. For each step it records a data-date shift, logic or constraint changes that moved
 * the step's start, and changes in remaining duration; it then adds removed base drivers and a
 * primary-calendar change. explained_days is the sum of the days_added of those items.
 * milestone_records compares milestones matched by task code, explain_finish turns a finish record
 * into prose, and every day figure passes through days_value.
 */
#include "forensics/finish_movement.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/numbers.h"
#include "risk/workdays.h"

namespace corvalith::forensics {
namespace {

// Unknown dates become null rather than text, so readers can tell them apart.
Doc date_or_null(const std::optional<Date>& day)
{
    return day ? Doc(day->iso()) : Doc();
}

// "1 day", "3 days", "2.5 days": the size of a number of days, without its sign.
std::string days_text(double days)
{
    // The size is rounded first and the sign dropped, so -2.54 gives "2.5 days" and 0.96 gives "1
    // day". Callers add "later", "earlier" or "minus" themselves.
    const double size = std::fabs(days_value(days));
    const std::string number = size == std::floor(size) ? fixed(size, 0) : fixed(size, 1);
    return number + (size == 1.0 ? " day" : " days");
}

std::string relationship_text(std::string_view type, double lag_days)
{
    // Strips the "PR_" prefix, so PR_FS with a lag of -2 reads "FS lag -2 days". A lag that rounds
    // to 0.0 is left out.
    std::string text(type.size() > 3 && type.substr(0, 3) == "PR_" ? type.substr(3) : type);
    if (days_value(lag_days) != 0.0)
        text += (lag_days < 0 ? " lag -" : " lag ") + days_text(lag_days);
    return text;
}

// The latest finish a file reports of its own: actual finishes of completed work, early finishes of the rest.
std::optional<Date> reported_finish(const UpdateFile& file)
{
    // Takes the latest date over all activities, preferring each activity's actual finish to its
    // early finish. Activities with neither are skipped, and a file with none gives no date.
    std::optional<Date> latest;
    for (const engine::Activity& a : file.reader().activities()) {
        const std::optional<DateTime>& end = a.act_end_date ? a.act_end_date : a.early_end_date;
        if (end && (!latest || end->date() > *latest))
            latest = end->date();
    }
    return latest;
}

std::optional<Date> recomputed_finish(const UpdateFile& file)
{
    // Falls back to the reported finish when the file has no computed finish.
    if (!file.finish())
        return reported_finish(file);
    return UpdateFile::day_of(*file.finish());
}

bool same_constraint(const engine::Activity& a, const engine::Activity& b)
{
    // value_or("") makes a missing type equal an empty one. Dates are compared whole, as optional
    // date-times.
    return a.cstr_type.value_or("") == b.cstr_type.value_or("") && a.cstr_date == b.cstr_date;
}

std::string constraint_text(const engine::Activity& a)
{
    if (!a.cstr_type || a.cstr_type->empty())
        return "none";
    std::string text(*a.cstr_type);
    if (a.cstr_date)
        text += " " + a.cstr_date->date().iso();
    return text;
}

// A null activity gives null task fields, as the calendar item does. days_added is stored already
// rounded, and explained_days sums those rounded values.
Doc change_item(const engine::Activity* activity, std::string kind, std::string change, double days)
{
    Doc item = Doc::object();
    item["task_code"] = activity ? Doc(std::string(activity->task_code)) : Doc();
    item["task_name"] = activity ? Doc(std::string(activity->task_name)) : Doc();
    item["kind"] = std::move(kind);
    item["change"] = std::move(change);
    item["days_added"] = days_value(days);
    return item;
}

// What moved the start of one step of the path, when its base relationships or constraint would start it elsewhere.
void add_start_change(const UpdateFile& base, const UpdateFile& current, const PathStep& step, std::size_t b,
                      Doc& items)
{
    const std::size_t s = step.activity;
    // Both starts come from the same arithmetic, so rules that did not change credit nothing.
    const Minute now_start = current.start_under(s, current.rules_of(current, s));
    const Minute base_start = current.start_under(s, current.rules_of(base, b));
    // The credit is the primary-calendar distance from the start under the base rules to the start
    // under the current rules. Its sign picks "adding" or "taking off".
    const double credit = current.primary_days(base_start, now_start);
    if (days_value(credit) == 0.0)
        return;
    const engine::Activity& now = current.activity(s);
    const engine::Activity& was = base.activity(b);
    const std::string adding = (credit > 0 ? ", adding " : ", taking off ") + days_text(credit);
    // Causes are tried in order: new link, changed link, changed constraint, then removed links. A
    // positive credit with the link and constraint unchanged produces no item.
    if (step.driven_by == DrivenBy::RELATIONSHIP) {
        const engine::Relationship& link = current.reader().relationships()[step.relationship];
        const std::string_view pred = current.activity(current.predecessor_of(step.relationship)).task_code;
        // The base link is found by predecessor and successor task codes, because relationship
        // indices differ between the files.
        const std::size_t before = base.find_relationship(pred, now.task_code);
        const std::string ends = " from " + std::string(pred) + " to " + std::string(now.task_code);
        const std::string link_now = relationship_text(link.pred_type, current.lag_days(step.relationship));
        if (before == NONE) {
            items.push_back(
                change_item(&now, "logic_added", "the new link" + ends + " (" + link_now + ")" + adding, credit));
            return;
        }
        const std::string link_was =
            relationship_text(base.reader().relationships()[before].pred_type, base.lag_days(before));
        // The rendered texts are compared, so a change of type counts, and so does a lag change
        // that still differs after rounding to one decimal.
        if (link_was != link_now) {
            items.push_back(change_item(&now, "logic_changed",
                                        "the link" + ends + " changed from " + link_was + " to " + link_now + adding,
                                        credit));
            return;
        }
    }
    if (!same_constraint(now, was)) {
        items.push_back(change_item(&now, "constraint",
                                    "the constraint on " + std::string(now.task_code) + " changed from " +
                                        constraint_text(was) + " to " + constraint_text(now) + adding,
                                    credit));
        return;
    }
    if (credit < 0) {
        items.push_back(
            change_item(&now, "logic_removed", "links removed into " + std::string(now.task_code) + adding, credit));
    }
}

// Tells whether the step's driver fixes its start: an FS or SS link, or a constraint that is not
// one of the three finish kinds. No constraint, or any other driver, counts as a start.
bool from_start(const UpdateFile& file, const PathStep& step)
{
    if (step.driven_by == DrivenBy::RELATIONSHIP) {
        const std::string_view type = file.reader().relationships()[step.relationship].pred_type;
        return type == "PR_FS" || type == "PR_SS";
    }
    if (step.driven_by == DrivenBy::CONSTRAINT) {
        const auto type = file.model(step.activity).constraint_type;
        return !type || (*type != risk::ConstraintType::FINISH_ON && *type != risk::ConstraintType::MANDATORY_FINISH &&
                         *type != risk::ConstraintType::FINISH_ON_OR_AFTER);
    }
    return true;
}

// The last step always counts as ending at the finish. Otherwise the next step's link must be FS
// or FF, meaning this step's finish drives it. Only steps passing both this test and from_start
// earn duration credit.
bool to_finish(const UpdateFile& file, const std::vector<PathStep>& path, std::size_t j)
{
    if (j + 1 == path.size())
        return true;
    const std::string_view type = file.reader().relationships()[path[j + 1].relationship].pred_type;
    return type == "PR_FS" || type == "PR_FF";
}

// Relationships that drove the base file's path and are gone from the current file: what their removal took off the
// start of their successor. A successor still on the current path was credited on the walk along it.
void add_removed_drivers(const UpdateFile& base, const UpdateFile& current, const std::vector<PathStep>& path,
                         Doc& items)
{
    // Matches finish_record's guard: driving_path is read only when a finishing activity exists.
    if (base.finishing_activity() == NONE)
        return;
    // Successors on the current path were already credited in add_start_change, so marking them
    // here avoids counting them twice.
    std::vector<std::uint8_t> on_path(current.activity_count(), 0);
    for (const PathStep& step : path)
        on_path[step.activity] = 1;
    for (const PathStep& step : base.driving_path()) {
        if (step.driven_by != DrivenBy::RELATIONSHIP)
            continue;
        const std::string_view code = base.activity(step.activity).task_code;
        const std::string_view pred = base.activity(base.predecessor_of(step.relationship)).task_code;
        const std::size_t s = current.find(code);
        // Skips successors missing from the current file, on the current path, or unscheduled, and
        // links that still exist in the current file.
        if (s == NONE || on_path[s] || !current.scheduled(s) || current.find_relationship(pred, code) != NONE)
            continue;
        // Uses the same start arithmetic as add_start_change, with the base rules taken from the
        // base activity of the step.
        const Minute base_start = current.start_under(s, current.rules_of(base, step.activity));
        const double credit = current.primary_days(base_start, current.start_under(s, current.rules_of(current, s)));
        if (days_value(credit) == 0.0)
            continue;
        const std::string link = relationship_text(base.reader().relationships()[step.relationship].pred_type,
                                                   base.lag_days(step.relationship));
        items.push_back(change_item(&current.activity(s), "logic_removed",
                                    "the link from " + std::string(pred) + " to " + std::string(code) + " (" + link +
                                        "), which drove the base file's finish, was removed" +
                                        (credit > 0 ? ", adding " : ", taking off ") + days_text(credit),
                                    credit));
    }
}

// The working days of the primary calendar lost between the start of the driving path and the finish, against the base
// file's calendar of the same name, less those gained.
void add_calendar_change(const UpdateFile& base, const UpdateFile& current, const std::vector<PathStep>& path,
                         const std::optional<Date>& finish, Doc& items)
{
    const risk::Calendar& now = current.primary_calendar();
    // The base calendar is matched by name, or by id when the name is empty. Nothing is added when
    // there is no match, no data date, no finish, or the calendar is unchanged.
    const risk::Calendar* was = base.calendar_named(now.name.empty() ? now.clndr_id : now.name);
    if (!was || !current.data_date() || !finish || *was == now)
        return;
    // Days before a path that a constraint or a relationship from completed work starts later move nothing.
    Date from = current.data_date()->date();
    // Counting starts at the later of the data date and the first path activity's early start,
    // unless the path begins at the data date.
    if (!path.empty() && path.front().driven_by != DrivenBy::DATA_DATE)
        from = std::max(from, UpdateFile::day_of(current.early_start(path.front().activity)));
    std::int64_t lost = 0;
    // Each day in the inclusive range adds 1 when only the base calendar works it and -1 when only
    // the current one does. For example, four Saturdays that the base calendar works and the
    // current one does not give lost 4.
    for (Date day = from; day <= *finish; day = day.plus_days(1))
        lost += static_cast<int>(risk::is_workday(day, *was)) - static_cast<int>(risk::is_workday(day, now));
    if (lost == 0)
        return;
    const auto days = static_cast<double>(lost);
    const std::string name = now.name.empty() ? now.clndr_id : now.name;
    items.push_back(change_item(nullptr, "calendar",
                                "calendar " + name + (lost > 0 ? " lost " : " gained ") + days_text(days) +
                                    " of work before the finish",
                                days));
}

} // namespace

double days_value(double days)
{
    // Rounds half-even to one decimal. -0.04 rounds to -0.0, which equals 0.0 and is returned as
    // plain 0.0.
    const double rounded = round_half_even(days, 1);
    return rounded == 0.0 ? 0.0 : rounded; // no "-0.0"
}

Doc finish_record(const UpdateFile& base, const UpdateFile& current)
{
    const std::optional<Date> base_date = recomputed_finish(base);
    const std::optional<Date> current_date = recomputed_finish(current);
    // Stays 0 when either finish is unknown. Otherwise it counts workdays between the two dates on
    // the current file's calendar.
    double moved = 0.0;
    if (base_date && current_date)
        moved = static_cast<double>(current.workdays_between(*base_date, *current_date));

    // With no finishing activity the path is empty, so only removed drivers and calendar changes
    // can yield items.
    const std::vector<PathStep> path =
        current.finishing_activity() == NONE ? std::vector<PathStep>{} : current.driving_path();
    Doc codes = Doc::array();
    Doc items = Doc::array();
    for (std::size_t j = 0; j < path.size(); ++j) {
        const PathStep& step = path[j];
        const engine::Activity& now = current.activity(step.activity);
        codes.push_back(std::string(now.task_code));
        // Only a first step driven by the data date gets a data-date item, sized in the current
        // file's workdays.
        if (j == 0 && step.driven_by == DrivenBy::DATA_DATE && base.data_date() && current.data_date()) {
            const auto shift =
                static_cast<double>(current.workdays_between(base.data_date()->date(), current.data_date()->date()));
            if (shift != 0.0) {
                items.push_back(change_item(
                    &now, "data_date",
                    "the data date moved " + days_text(shift) + (shift > 0 ? " later" : " earlier") + ", from " +
                        base.data_date()->date().iso() + " to " + current.data_date()->date().iso(),
                    shift));
            }
        }
        const std::size_t b = base.find(now.task_code);
        // Activities new in the current file get no start or duration item.
        if (b == NONE)
            continue;
        add_start_change(base, current, step, b, items);
        // Complete activities, and steps not driven from start to finish, get no duration item:
        // their remaining time does not sit wholly on the path.
        if (current.model(step.activity).is_complete() || !from_start(current, step) || !to_finish(current, path, j))
            continue;
        const double was = base.model(b).remaining_days;
        const double is = current.model(step.activity).remaining_days;
        // For example, remaining 5 days growing to 8 gives "grew 3 days (remaining 5 days to 8
        // days)" and adds 3.
        if (days_value(is - was) != 0.0) {
            items.push_back(change_item(&now, "duration",
                                        std::string(now.task_code) + (is > was ? " grew " : " shrank ") +
                                            days_text(is - was) + " (remaining " + days_text(was) + " to " +
                                            days_text(is) + ")",
                                        is - was));
        }
    }
    add_removed_drivers(base, current, path, items);
    add_calendar_change(base, current, path, current_date, items);
    // The sum can differ from moved_days; explain_finish reports that gap.
    double explained = 0.0;
    for (const Doc& item : items)
        explained += item["days_added"].get<double>();

    Doc finish = Doc::object();
    finish["base_date"] = date_or_null(base_date);
    finish["current_date"] = date_or_null(current_date);
    finish["moved_days"] = days_value(moved);
    finish["reported_base_date"] = date_or_null(reported_finish(base));
    finish["reported_current_date"] = date_or_null(reported_finish(current));
    finish["finishing_activity"] = current.finishing_activity() == NONE
                                       ? Doc()
                                       : Doc(std::string(current.activity(current.finishing_activity()).task_code));
    finish["driving_path"] = std::move(codes);
    finish["driving_changes"] = std::move(items);
    finish["explained_days"] = days_value(explained);
    return finish;
}

Doc milestone_records(const UpdateFile& base, const UpdateFile& current)
{
    // A milestone's date: its actual date once reached, else its recomputed date (a start milestone on the day it
    // starts, a finish milestone on the day the work before it ends).
    const auto date_of = [](const UpdateFile& file, std::size_t index) -> std::optional<Date> {
        const engine::Activity& a = file.activity(index);
        // Only TT_Mile is read as a start milestone; every other milestone type uses finish dates.
        const bool start = a.task_type.value_or("") == "TT_Mile";
        if (const auto& actual = start ? a.act_start_date : a.act_end_date; actual)
            return actual->date();
        // An unscheduled milestone with no actual date has no date, which makes moved_days null.
        if (!file.scheduled(index))
            return std::nullopt;
        return UpdateFile::day_of(start ? file.early_start(index) : file.early_finish(index));
    };
    Doc records = Doc::array();
    for (std::size_t i = 0; i < current.activity_count(); ++i) {
        const engine::Activity& a = current.activity(i);
        if (!current.model(i).is_milestone())
            continue;
        const std::size_t b = base.find(a.task_code);
        // Milestones absent from the base are skipped. When a task code repeats, only the index
        // that find returns is reported.
        if (b == NONE || current.find(a.task_code) != i)
            continue;
        const std::optional<Date> was = date_of(base, b);
        const std::optional<Date> is = date_of(current, i);
        Doc record = Doc::object();
        record["task_code"] = std::string(a.task_code);
        record["task_name"] = std::string(a.task_name);
        record["base_date"] = date_or_null(was);
        record["current_date"] = date_or_null(is);
        record["moved_days"] =
            was && is ? Doc(days_value(static_cast<double>(current.workdays_between(*was, *is)))) : Doc();
        records.push_back(std::move(record));
    }
    return records;
}

std::string explain_finish(const Doc& finish)
{
    // Missing fields read as 0 or as non-text, so a partial record still yields a sentence.
    const double moved = number_or(member(finish, "moved_days"), 0.0);
    const Doc& was = member(finish, "base_date");
    const Doc& is = member(finish, "current_date");
    std::string text;
    if (moved == 0.0)
        text = "The finish did not move" + (is.is_string() ? " from " + is.get<std::string>() : std::string()) + ".";
    else
        text = "The finish moved " + days_text(moved) + (moved > 0 ? " later" : " earlier") +
               (was.is_string() && is.is_string() ? ", from " + was.get<std::string>() + " to " + is.get<std::string>()
                                                  : std::string()) +
               ".";
    const Doc& reported_was = member(finish, "reported_base_date");
    const Doc& reported_is = member(finish, "reported_current_date");
    // The reported dates are added only when both are present and at least one differs from the
    // recomputed date.
    if (reported_was.is_string() && reported_is.is_string() && (reported_was != was || reported_is != is))
        text += " The files themselves report " + reported_was.get<std::string>() + " and " +
                reported_is.get<std::string>() + ".";

    const Doc& items = member(finish, "driving_changes");
    if (items.is_array() && !items.empty()) {
        text += " On the driving path: ";
        for (std::size_t i = 0; i < items.size(); ++i)
            text += (i == 0 ? "" : "; ") + member(items[i], "change").get<std::string>();
        text += ".";
        const double explained = number_or(member(finish, "explained_days"), 0.0);
        // This is an exact comparison of the one-decimal figures. For example, moved 5 and
        // explained 3.5 give "come to 3.5 days against a movement of 5 days".
        if (explained == moved)
            text += " Together these account for the whole movement.";
        else
            text += " Together these come to " + std::string(explained < 0 ? "minus " : "") + days_text(explained) +
                    " against a movement of " + std::string(moved < 0 ? "minus " : "") + days_text(moved) +
                    "; float, progress and changes off the path make the difference.";
    } else if (moved != 0.0) {
        // Reached when the finish moved but no item was found on the driving path.
        text += " No change on the driving path accounts for it: it comes from progress and from changes off the path.";
    }
    return text;
}

} // namespace corvalith::forensics

/*
 * Lays out the Manpower, Cost, Comparison, Gantt and Trend sheets through the Sheet wrapper: a
 * merged title row, summary figures or lines, then tables striped by row_fill. Long daily series
 * are written as bulk rows through append_rows, and the chart over them is either built with
 * libxlsxwriter and marked reference-only, or replaced by a PNG whose path goes to TemporaryFiles
 * for later deletion. Keys a sheet must have are read with required_member, so a missing one
 * throws UserError naming the record, while optional keys fall back to zero or blank cells. The
 * Gantt rows are built and sorted first by gantt_rows from the schedule reader, then written as
 * one bulk block.
 */
#include "reports/excel_sheets.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <tuple>

#include "common/numbers.h"
#include "engine/parser.h"
#include "reports/chart_images.h"

namespace corvalith::reports::excel {

namespace {

// Activities whose float is above zero and at most this many days count as near-critical; at or
// below zero they are critical.
constexpr double NEAR_CRITICAL_DAYS = 10;
// 40 float hours read as 5 days, which is near-critical; 96 hours read as 12 days, which is
// normal.
constexpr double HOURS_PER_FLOAT_DAY = 8; // whatever the calendar, as the PDF's Gantt reads the float

// libxlsxwriter sizes charts as 480 x 288 pixels (96 to the inch) times a scale.
double chart_x_scale(double centimetres)
{
    // 22 cm is about 831.5 pixels, a horizontal scale of about 1.73.
    return centimetres / 2.54 * 96.0 / 480.0;
}

double chart_y_scale(double centimetres)
{
    // 9 cm is about 340 pixels, a vertical scale of about 1.18.
    return centimetres / 2.54 * 96.0 / 288.0;
}

// The figures under a row of titles: bold 14 pt, centred and bordered, as text.
void figure_row(Sheet& sheet, int row, const std::vector<std::string>& figures)
{
    // Each figure is written as text, so the cell shows the formatting already applied to the
    // string rather than a number format.
    CellFormat look = coloured(body(), DARK_TEXT);
    look.font_size = 14;
    for (std::size_t i = 0; i < figures.size(); ++i)
        sheet.text(row, static_cast<int>(i), figures[i], bordered(centred(look)));
}

// Counts the entries above zero; non-numbers count as zero and a non-array gives 0. A crew of [0,
// 3, 5, 0] has 2 active days.
int days_above_zero(const Doc& series)
{
    int count = 0;
    if (series.is_array())
        for (const Doc& value : series)
            count += number_or(value, 0.0) > 0 ? 1 : 0;
    return count;
}

std::string money(double value)
{
    // Uses thousands_fixed with no decimal places behind a dollar sign.
    return "$" + thousands_fixed(value, 0);
}

// A day of a daily record as the sheets write it: its date part. Viewed in place, as a curve can run for a million
// days.
std::string_view day_text(const Doc& day)
{
    if (!day.is_string())
        return {};
    // A timestamp such as "2025-03-14T08:00" gives "2025-03-14", a shorter string is kept whole,
    // and a non-string gives an empty view; the view points into `day`.
    return std::string_view(day.get_ref<const std::string&>()).substr(0, 10);
}

// Series whose cells are bulk rows have no cells libxlsxwriter could copy into the chart: the chart then carries only
// its references, which every office program follows when it opens the file (categories stay text references).
void reference_only(lxw_chart_series* series)
{
    series->categories->ignore_cache = LXW_TRUE;
    series->categories->has_string_cache = LXW_TRUE;
    series->values->ignore_cache = LXW_TRUE;
}

// Says which column a chart series plots and which cell names it; native_chart pairs each one with
// the shared category column.
struct ChartSeries {
    int column;    // of the values
    int title_row; // the header cell naming the series
};

// A chart of the sheet's rows [first_row, last_row]: categories in column A, one series per entry. Null when
// libxlsxwriter cannot make it.
lxw_chart* native_chart(Sheet& sheet, std::uint8_t type, const char* title, const char* y_title, const char* x_title,
                        int first_row, int last_row, int category_column, const std::vector<ChartSeries>& series,
                        bool bulk)
{
    lxw_chart* chart = sheet.book().add_chart(type);
    if (!chart)
        return nullptr;
    // The sheet name is read once and reused for every range, so all series point at this sheet.
    const char* name = sheet.sheet().name().c_str();
    chart_title_set_name(chart, title);
    chart_axis_set_name(chart->y_axis, y_title);
    chart_axis_set_name(chart->x_axis, x_title);
    for (const ChartSeries& entry : series) {
        // The series is added with null ranges and its categories, values and name are then set by
        // row and column below; if an add fails, the whole chart is given up.
        lxw_chart_series* added = chart_add_series(chart, nullptr, nullptr);
        if (!added)
            return nullptr;
        chart_series_set_categories(added, name, static_cast<lxw_row_t>(first_row),
                                    static_cast<lxw_col_t>(category_column), static_cast<lxw_row_t>(last_row),
                                    static_cast<lxw_col_t>(category_column));
        chart_series_set_values(added, name, static_cast<lxw_row_t>(first_row), static_cast<lxw_col_t>(entry.column),
                                static_cast<lxw_row_t>(last_row), static_cast<lxw_col_t>(entry.column));
        // The series name is the header cell above its values, for example "Crew (peak)" on the
        // Manpower sheet.
        chart_series_set_name_range(added, name, static_cast<lxw_row_t>(entry.title_row),
                                    static_cast<lxw_col_t>(entry.column));
        // Only bulk-written rows are made reference-only; the trend table, written cell by cell,
        // keeps its cached values.
        if (bulk)
            reference_only(added);
    }
    return chart;
}

// The picture in the cell when one was made; it is removed once the workbook is saved.
void place_picture(Sheet& sheet, int row, int column, const std::optional<std::string>& png, TemporaryFiles& files)
{
    // With no PNG, the sheet simply has no chart.
    if (!png)
        return;
    // Registered with TemporaryFiles, whose destructor deletes the file.
    files.add(*png);
    sheet.sheet().insert_image(row, column, std::filesystem::path(*png));
}

std::string first_upper(std::string text)
{
    // Capitalises the first byte and lowers the rest, so "SPIKE" and "spike" both become "Spike".
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        text[i] = static_cast<char>(i == 0 ? std::toupper(byte) : std::tolower(byte));
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------------- manpower

void write_manpower_sheet(Sheet& sheet, const Doc& manpower, bool pictures, TemporaryFiles& files)
{
    // Rows are laid out as 0 title, 1 figure headings, 2 figures, 3 blank, then issues from row 4;
    // freeze_rows(5) keeps rows 0-4 in view.
    sheet.merge(0, 0, 0, 5, "Manpower Analysis", left(title()));
    sheet.height(0, 28);
    const Doc& days = member(manpower, "days");
    const Doc& crew = member(manpower, "manpower");
    // Both series must be non-empty arrays; otherwise the sheet stops after two explanatory lines,
    // with no table, chart, widths or frozen rows.
    if (!days.is_array() || days.empty() || !crew.is_array() || crew.empty()) {
        sheet.text(1, 0, "No labor resource assignments found in this schedule.", body());
        sheet.text(2, 0, "Resource-load the schedule in P6 to enable manpower analysis.", body());
        return;
    }
    const Doc& issues = member(manpower, "issues");
    const std::size_t issue_count = issues.is_array() ? issues.size() : 0;
    sheet.header_row(1, {"Peak crew", "Avg crew", "Total hours", "Active days", "Issues"}, 20);
    // Peak crew has no decimals and average crew has one; active days counts the crew values above
    // zero, not the dates.
    figure_row(sheet, 2,
               {fixed(number_or(member(manpower, "peak_crew"), 0.0), 0),
                fixed(number_or(member(manpower, "avg_crew"), 0.0), 1),
                thousands_fixed(number_or(member(manpower, "total_hours"), 0.0), 0),
                std::to_string(days_above_zero(crew)), std::to_string(issue_count)});
    sheet.height(2, 28);

    int row = 4;
    if (issue_count > 0) {
        sheet.text(row++, 0, "Detected Issues", section());
        sheet.header_row(row++, {"Type", "Window", "Peak", "Severity", "Description"});
        std::size_t index = 0;
        for (const Doc& issue : issues) {
            // Numbered from 1, so a missing key throws UserError naming, for example, "manpower
            // issue 3".
            const std::string what = "manpower issue " + std::to_string(index + 1);
            const CellFormat cell = left(bordered(filled(body(), row_fill(index++))));
            std::string type = text_of(required_member(issue, "type", what));
            // Lower-cased only to match the colour rule; the cell shows the type through
            // first_upper.
            for (char& c : type)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            CellFormat type_look = cell;
            // Spikes and overloads take the fail colour, drops and gaps the N/A colour, and any
            // other type the row's plain text.
            if (type == "spike" || type == "overload")
                type_look = coloured(cell, FAIL_TEXT);
            else if (type == "drop" || type == "gap")
                type_look = coloured(cell, NA_TEXT);
            const std::string start = text_of(required_member(issue, "start", what));
            const std::string end = text_of(required_member(issue, "end", what));
            sheet.text(row, 0, first_upper(type), type_look);
            // A one-day issue shows a single date; otherwise the window reads "start to end".
            sheet.text(row, 1, start == end ? start : start + " to " + end, cell);
            sheet.text(row, 2, fixed(number_or(required_member(issue, "peak", what), 0.0), 0), cell);
            sheet.text(row, 3, text_of(required_member(issue, "severity", what)), cell);
            sheet.text(row, 4, text_of(required_member(issue, "label", what)), cell);
            ++row;
        }
    } else {
        sheet.text(row++, 0, "No manpower issues detected.", body());
    }
    ++row; // one empty row

    const int anchor = row;
    sheet.text(row++, 0, "Daily Curve", section());
    const int title_row = row;
    sheet.header_row(row++, {"Date", "Crew (peak)", "Labor hours"});
    const Doc& hours = member(manpower, "labor_hours");
    // Writes one row per date: format 0 is the left-aligned date and format 1 the centred numbers.
    // The returned row count bounds the chart range.
    const std::size_t count = sheet.sheet().append_rows(
        row, days.size(), {sheet.format(left(bordered(body()))), sheet.format(centred(bordered(body())))},
        [&days, &crew, &hours](std::size_t day, BulkRow& cells) {
            cells.text(0, day_text(days[day]), 0);
            // A day past the end of the crew or hours array, or a value that is not a number, is
            // left blank rather than written as zero.
            if (day < crew.size() && crew[day].is_number())
                cells.number(1, crew[day].get<double>(), 1);
            else
                cells.blank(1, 1);
            if (hours.is_array() && day < hours.size() && hours[day].is_number())
                cells.number(2, hours[day].get<double>(), 1);
            else
                cells.blank(2, 1);
        });

    // The picture and the chart both anchor at the Daily Curve heading, column E. Only the crew
    // column is charted; labour hours stay in the table. The range runs from row to row + count -
    // 1, so 30 dates starting at row 20 chart rows 20-49.
    if (pictures) {
        place_picture(sheet, anchor, 4, manpower_png(manpower), files);
    } else if (lxw_chart* chart =
                   native_chart(sheet, LXW_CHART_COLUMN, "Daily Manpower (peak workers)", "Workers", "Date", row,
                                row + static_cast<int>(count) - 1, 0, {{1, title_row}}, true)) {
        chart_set_style(chart, 11);
        chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
        chart_set_series_gap(chart, 30);
        sheet.sheet().insert_chart(anchor, 4, chart, chart_x_scale(22), chart_y_scale(9));
    }
    sheet.widths({14, 14, 14, 12, 48});
    sheet.freeze_rows(5);
}

// ---------------------------------------------------------------------------------------------------- cost

bool has_cost_days(const Doc& cost)
{
    // False for a missing, non-array or empty "days".
    const Doc& days = member(cost, "days");
    return days.is_array() && !days.empty();
}

void write_cost_sheet(Sheet& sheet, const Doc& cost, bool pictures, TemporaryFiles& files)
{
    sheet.merge(0, 0, 0, 5, "Cost Analysis", left(title()));
    sheet.height(0, 28);
    const Doc& days = member(cost, "days");
    const Doc& daily = member(cost, "daily_cost");
    const Doc& cumulative = member(cost, "cumulative");
    // The total is read once; it is shown as a figure and is also the divisor for each type's
    // share.
    const double total = number_or(member(cost, "total_cost"), 0.0);
    sheet.header_row(1, {"Total cost", "Peak daily", "Avg daily", "Active days"});
    figure_row(sheet, 2,
               {money(total), money(number_or(member(cost, "peak_daily"), 0.0)),
                money(number_or(member(cost, "avg_daily"), 0.0)), std::to_string(days_above_zero(daily))});

    int row = 4;
    // The dollar format is a number format, so these cells stay numeric and chartable, unlike the
    // text figures above.
    const CellFormat dollars = [] {
        CellFormat look = centred(bordered(body()));
        look.number_format = "\"$\"#,##0";
        return look;
    }();
    const Doc& by_type = member(cost, "by_type");
    if (by_type.is_object() && !by_type.empty()) {
        std::vector<std::pair<std::string, double>> types;
        // Each resource type maps to a series of amounts; a non-array sums to 0 and non-numbers
        // add nothing.
        for (auto it = by_type.begin(); it != by_type.end(); ++it) {
            double sum = 0;
            if (it->is_array())
                for (const Doc& value : *it)
                    sum += number_or(value, 0.0);
            types.emplace_back(it.key(), sum);
        }
        // Sorted largest total first; the sort is stable, so equal totals keep the record's key
        // order.
        std::stable_sort(types.begin(), types.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        sheet.text(row++, 0, "Cost by Resource Type", section());
        sheet.header_row(row++, {"Resource Type", "Total Cost", "Share"});
        std::size_t index = 0;
        for (const auto& [name, sum] : types) {
            const std::uint32_t fill = row_fill(index++);
            sheet.text(row, 0, name, left(bordered(filled(body(), fill))));
            sheet.number(row, 1, sum, filled(dollars, fill));
            // 25,000 of a 100,000 total shows "25.0%"; a zero total gives "0.0%" instead of
            // dividing.
            sheet.text(row, 2, fixed(total != 0 ? sum / total * 100 : 0.0, 1) + "%",
                       centred(bordered(filled(body(), fill))));
            ++row;
        }
        ++row; // one empty row
    }

    sheet.text(row++, 0, "Daily Cost Curve", section());
    const int title_row = row;
    sheet.header_row(row++, {"Date", "Daily Cost", "Cumulative"});
    // The curve starts right after its heading whether or not the type table was written, so the
    // chart range follows `row`.
    const std::size_t count = sheet.sheet().append_rows(
        row, days.size(), {sheet.format(left(bordered(body()))), sheet.format(dollars)},
        [&days, &daily, &cumulative](std::size_t day, BulkRow& cells) {
            cells.text(0, day_text(days[day]), 0);
            // Both columns follow the same rule: a missing, short or non-numeric series leaves the
            // cell blank.
            for (const auto& [column, series] : {std::pair{1, &daily}, std::pair{2, &cumulative}}) {
                if (series->is_array() && day < series->size() && (*series)[day].is_number())
                    cells.number(column, (*series)[day].get<double>(), 1);
                else
                    cells.blank(column, 1);
            }
        });

    // Both the picture and the chart anchor at the first data row, column E, not at the heading as
    // on the Manpower sheet; the chart draws daily and cumulative cost as two line series named
    // from the heading row.
    if (pictures) {
        place_picture(sheet, row, 4, cost_png(cost), files);
    } else if (lxw_chart* chart =
                   native_chart(sheet, LXW_CHART_LINE, "Daily Cost & Cumulative Spend", "Cost ($)", "Date", row,
                                row + static_cast<int>(count) - 1, 0, {{1, title_row}, {2, title_row}}, true)) {
        sheet.sheet().insert_chart(row, 4, chart, chart_x_scale(22), chart_y_scale(10));
    }
    sheet.widths({14, 16, 18, 12});
    sheet.freeze_rows(7);
}

// ---------------------------------------------------------------------------------------------------- comparison

void write_comparison_sheet(Sheet& sheet, const Doc& comparison)
{
    sheet.merge(0, 0, 0, 5, "Baseline vs Current Comparison", left(title()));
    sheet.height(0, 28);
    // Builds one summary line per side, for example "Alpha  (2025-03-14)  DCMA 85%  SQ 70%"; a
    // missing score shows as 0%.
    const auto side = [](const Doc& record) {
        return text_member(record, "project_name") + "  (" + text_member(record, "data_date") + ")  DCMA " +
               fixed(number_or(member(record, "dcma_score"), 0.0), 0) + "%  SQ " +
               fixed(number_or(member(record, "sq_score"), 0.0), 0) + "%";
    };
    const Doc& delta = member(comparison, "score_delta");
    const Doc& summary = member(comparison, "summary");
    // A transition count the summary lacks shows as "0".
    const auto count = [&summary](const char* key) { return text_member(summary, key, "0"); };
    const std::string lines[] = {
        "Baseline: " + side(member(comparison, "baseline")),
        "Current:  " + side(member(comparison, "current")),
        "Delta DCMA: " + signed_fixed(number_or(member(delta, "dcma"), 0.0), 1) +
            "%   Delta SQ: " + signed_fixed(number_or(member(delta, "sq"), 0.0), 1) + "%",
        "Transitions: " + count("improved") + " improved  /  " + count("regressed") + " regressed  /  " +
            count("still_failing") + " still failing  /  " + count("still_passing") + " still passing",
    };
    // Rows 1-4 hold the four lines, each merged across columns A-F; row 5 stays empty before the
    // table heading in row 6.
    for (int i = 0; i < 4; ++i) {
        sheet.merge(1 + i, 0, 1 + i, 5, lines[i], body());
        sheet.height(1 + i, 18);
    }

    int row = 6;
    sheet.header_row(row++, {"Check", "Name", "Baseline", "Current", "Flagged Δ", "Transition"});
    std::size_t index = 0;
    // DCMA rows come first, then SQ rows, in one table. `index` is shared, so the stripes carry on
    // across the join; a table that is not an array is skipped.
    for (const auto& [key, number_key, prefix] :
         {std::tuple{"dcma_checks", "check", "#"}, std::tuple{"sq_checks", "sq_check", "SQ-"}}) {
        const Doc& rows = member(comparison, key);
        if (!rows.is_array())
            continue;
        for (const Doc& entry : rows) {
            const std::string what = std::string("comparison row ") + prefix + text_member(entry, number_key);
            const CellFormat cell = bordered(filled(body(), row_fill(index++)));
            // 12 flagged in the baseline and 9 now give -3; growth gets a plus sign.
            const double change = number_or(required_member(entry, "current_flagged", what), 0.0) -
                                  number_or(required_member(entry, "baseline_flagged", what), 0.0);
            std::string transition = text_of(required_member(entry, "transition", what));
            // Colours are picked from the raw key before it is reworded; still_passing and any
            // other value keep dark text on the grey fill.
            std::uint32_t text = DARK_TEXT, fill = ALT_FILL;
            if (transition == "improved") {
                text = PASS_TEXT;
                fill = PASS_FILL;
            } else if (transition == "regressed") {
                text = FAIL_TEXT;
                fill = FAIL_FILL;
            } else if (transition == "still_failing") {
                text = NA_TEXT;
                fill = NA_FILL;
            }
            // Underscores become spaces and letters become capitals, so "still_failing" shows as
            // "STILL FAILING".
            for (char& c : transition)
                c = c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            sheet.text(row, 0, prefix + text_of(required_member(entry, number_key, what)), centred(cell));
            sheet.text(row, 1, text_of(required_member(entry, "name", what)), left(cell));
            sheet.text(row, 2, text_of(required_member(entry, "baseline_metric", what)), left(cell));
            sheet.text(row, 3, text_of(required_member(entry, "current_metric", what)), left(cell));
            sheet.text(row, 4, signed_fixed(change, 0), centred(cell));
            sheet.text(row, 5, transition, centred(filled(coloured(cell, text), fill)));
            ++row;
        }
    }
    sheet.widths({10, 30, 16, 16, 12, 18});
    sheet.freeze_rows(7);
}

// ---------------------------------------------------------------------------------------------------- Gantt

std::vector<GanttRow> gantt_rows(const engine::ScheduleReader& reader)
{
    // Pairs each row with its early start as a day number, so the sort does not have to compare
    // ISO text.
    struct Dated {
        GanttRow row;
        std::int64_t start_day;
    };
    std::vector<Dated> dated;
    for (const engine::Activity& activity : reader.activities()) {
        // Activities missing either early date are left off the sheet.
        if (!activity.early_start_date || !activity.early_end_date)
            continue;
        const Date start = activity.early_start_date->date();
        const Date finish = activity.early_end_date->date();
        GanttRow row;
        row.code = std::string(activity.task_code);
        row.name = std::string(activity.task_name);
        row.start = start.iso();
        row.finish = finish.iso();
        // Both ends are counted: a start on day 100 and a finish on day 104 give 5 days.
        row.duration_days = finish.days - start.days + 1;
        // Without total float, the row keeps NORMAL status and has no float value.
        if (activity.total_float_hr_cnt) {
            row.float_days = *activity.total_float_hr_cnt / HOURS_PER_FLOAT_DAY;
            // 0 hours gives 0 days and is critical; 40 hours gives 5 days and is near-critical; 96
            // hours gives 12 days and is normal.
            row.status = *row.float_days <= 0                    ? GanttRow::CRITICAL
                         : *row.float_days <= NEAR_CRITICAL_DAYS ? GanttRow::NEAR_CRITICAL
                                                                 : GanttRow::NORMAL;
        }
        dated.push_back({std::move(row), start.days});
    }
    // The Status enum order puts critical first; the sort is stable, so activities that start the
    // same day keep the reader's order.
    std::stable_sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) {
        return std::tie(a.row.status, a.start_day) < std::tie(b.row.status, b.start_day);
    });
    std::vector<GanttRow> rows;
    rows.reserve(dated.size());
    for (Dated& entry : dated)
        rows.push_back(std::move(entry.row));
    return rows;
}

void write_gantt_sheet(Sheet& sheet, const std::vector<GanttRow>& rows)
{
    sheet.merge(0, 0, 0, 6, "Gantt - Activities by Criticality", left(title()));
    sheet.height(0, 28);
    // Indexed by the Status values 0, 1 and 2.
    std::size_t counts[3] = {0, 0, 0};
    for (const GanttRow& row : rows)
        ++counts[row.status];
    sheet.merge(1, 0, 1, 6,
                "Critical: " + std::to_string(counts[0]) + "  /  Near-critical: " + std::to_string(counts[1]) +
                    "  /  Normal: " + std::to_string(counts[2]),
                body());
    sheet.header_row(3,
                     {"Activity ID", "Activity Name", "Start", "Finish", "Duration (d)", "Total Float (d)", "Status"});

    // This width also feeds wrapped_height to estimate how tall a long name's row must be.
    constexpr double NAME_WIDTH = 42;
    // Styles by the row's fill (white, grey) and role; the two marked statuses carry their own fill.
    enum { LEFT, CENTRE, NORMAL_STATUS, PER_FILL, CRITICAL_STATUS = 2 * PER_FILL, NEAR_STATUS };
    // Style indices: 0-2 are left, centred and normal status on white, 3-5 the same on grey, 6 is
    // critical and 7 near-critical. An odd row's centred cell uses 3 + 1 = 4.
    std::vector<lxw_format*> styles;
    for (const std::uint32_t fill : {WHITE, ALT_FILL}) {
        const CellFormat cell = bordered(filled(body(), fill));
        styles.push_back(sheet.format(left(cell)));
        styles.push_back(sheet.format(centred(cell)));
        styles.push_back(sheet.format(centred(coloured(cell, DARK_TEXT))));
    }
    styles.push_back(sheet.format(centred(bordered(filled(coloured(body(), FAIL_TEXT), FAIL_FILL)))));
    styles.push_back(sheet.format(centred(bordered(filled(coloured(body(), NA_TEXT), NA_FILL)))));
    // Bulk rows start at row 4, under the heading in row 3.
    sheet.sheet().append_rows(4, rows.size(), styles, [&rows](std::size_t index, BulkRow& cells) {
        const GanttRow& row = rows[index];
        const int base = index % 2 == 0 ? 0 : PER_FILL;
        // wrapped_height returns 0 when the name fits on one line, which leaves the row at its
        // default height.
        if (const double height = wrapped_height(row.name, NAME_WIDTH); height > 0)
            cells.height(height);
        cells.text(0, row.code, base + CENTRE);
        cells.text(1, row.name, base + LEFT);
        cells.text(2, row.start, base + LEFT);
        cells.text(3, row.finish, base + LEFT);
        cells.number(4, static_cast<double>(row.duration_days), base + CENTRE);
        if (row.float_days)
            cells.number(5, *row.float_days, base + CENTRE);
        else
            cells.blank(5, base + CENTRE);
        // The two marked statuses ignore the stripe and use their own fill.
        switch (row.status) {
        case GanttRow::CRITICAL:
            cells.text(6, "Critical", CRITICAL_STATUS);
            break;
        case GanttRow::NEAR_CRITICAL:
            cells.text(6, "Near-critical", NEAR_STATUS);
            break;
        case GanttRow::NORMAL:
            cells.text(6, "Normal", base + NORMAL_STATUS);
            break;
        }
    });
    sheet.widths({14, NAME_WIDTH, 12, 12, 12, 14, 14});
    sheet.freeze_rows(5);
}

// ---------------------------------------------------------------------------------------------------- trend

void write_trend_sheet(Sheet& sheet, const Doc& trend, bool pictures, TemporaryFiles& files)
{
    const Doc& revisions = member(trend, "revisions");
    // A missing or non-array "revisions" counts as 0.
    const std::size_t count = revisions.is_array() ? revisions.size() : 0;
    sheet.merge(0, 0, 0, 5, "Schedule Trend Across Revisions", left(title()));
    sheet.height(0, 28);
    const auto score = [&revisions](std::size_t index, const char* key) {
        return fixed(number_or(member(revisions[index], key), 0.0), 0);
    };
    // Reads the first and last revision, so at least one revision must exist; the header requires
    // two.
    sheet.merge(1, 0, 1, 5,
                std::to_string(count) + " revisions  -  DCMA " + score(0, "dcma_score") + "% -> " +
                    score(count - 1, "dcma_score") + "%  -  SQ " + score(0, "sq_score") + "% -> " +
                    score(count - 1, "sq_score") + "%",
                body());

    // keys[i] fills column i, under the heading in the same position.
    const char* const keys[] = {"label",       "data_date", "dcma_score",   "sq_score",      "peak_crew",
                                "total_hours", "neg_float", "slippage_pct", "activity_count"};
    sheet.header_row(3, {"Revision", "Data Date", "DCMA %", "SQ %", "Peak Crew", "Total Hours", "Neg Float",
                         "Slippage %", "Activities"});
    int row = 4;
    for (std::size_t index = 0; index < count; ++index) {
        const std::string what = "trend revision " + std::to_string(index + 1);
        const CellFormat cell = bordered(filled(body(), row_fill(index)));
        // value writes numbers as numbers and strings as text; the label and date are left-aligned
        // and the figures centred.
        for (int column = 0; column < 9; ++column)
            sheet.value(row, column, required_member(revisions[index], keys[column], what),
                        column < 2 ? left(cell) : centred(cell));
        ++row;
    }

    // The chart's categories are the data dates in column B and its values the DCMA and SQ columns
    // C and D, named from heading row 3; these cells were written one by one, so the chart keeps
    // its cache. Both the picture and the chart sit at row 4, column K.
    if (pictures) {
        place_picture(sheet, 4, 10, trend_png(trend), files);
    } else if (lxw_chart* chart = native_chart(sheet, LXW_CHART_LINE, "Schedule Score Trend", "Score (%)", "Revision",
                                               4, row - 1, 1, {{2, 3}, {3, 3}}, false)) {
        sheet.sheet().insert_chart(4, 10, chart, chart_x_scale(20), chart_y_scale(9));
    }

    const Doc& deltas = member(trend, "deltas");
    if (deltas.is_array() && !deltas.empty()) {
        row += 2; // two empty rows below the table
        sheet.text(row++, 0, "Revision-Over-Revision Deltas", section());
        sheet.header_row(row++, {"From", "To", "Delta DCMA", "Delta SQ", "Delta Neg Float"});
        std::size_t index = 0;
        for (const Doc& delta : deltas) {
            const std::string what = "trend delta " + std::to_string(index + 1);
            const CellFormat cell = bordered(filled(body(), row_fill(index++)));
            // A rise takes the pass colour, a fall the fail colour, and no change stays
            // uncoloured.
            const auto score_look = [&cell](double change) {
                if (change == 0)
                    return centred(cell);
                CellFormat look = coloured(cell, change > 0 ? PASS_TEXT : FAIL_TEXT);
                look.font_size = 11;
                return centred(look);
            };
            const double dcma = number_or(required_member(delta, "dcma_delta", what), 0.0);
            const double sq = number_or(required_member(delta, "sq_delta", what), 0.0);
            sheet.text(row, 0, text_of(required_member(delta, "from", what)), left(cell));
            sheet.text(row, 1, text_of(required_member(delta, "to", what)), left(cell));
            sheet.text(row, 2, signed_fixed(dcma, 1), score_look(dcma));
            sheet.text(row, 3, signed_fixed(sq, 1), score_look(sq));
            // The negative-float change is never coloured and has no decimals.
            sheet.text(row, 4, signed_fixed(number_or(required_member(delta, "neg_float_delta", what), 0.0), 0),
                       centred(cell));
            ++row;
        }
    }
    sheet.widths({32, 16, 12, 12, 12, 14, 12, 12, 12});
    sheet.freeze_rows(5);
}

} // namespace corvalith::reports::excel

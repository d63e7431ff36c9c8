/*
 * Builds the manpower, cost, Gantt, baseline-comparison and trend sections of the report, each
 * returned as its own element list for generate_pdf to append. Each list starts with
 * open_section's page break, title and rule. When a section's data is missing, it shows a muted
 * explanatory paragraph in place of the charts and tables. Headline figures go in summary_table,
 * charts come from the drawing functions, and detail rows use grid_table. Numbers are read with a
 * 0 fallback, so missing values print as zero instead of stopping the report.
 */
#include "reports/pdf_sections.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "common/numbers.h"
#include "reports/pdf_drawings.h"
#include "reports/pdf_styles.h"

namespace corvalith::reports::pdf {

namespace {

// Escapes the text, so callers pass plain text; a default QColor argument is passed through as the
// background.
Cell cell(const QString& text, const Style& style, const QColor& background = {})
{
    return Cell{escape(text), style, background};
}

QString text_member(const Doc& record, const char* key)
{
    return value_text(member(record, key));
}

// Missing or non-numeric members count as 0, so summary figures and deltas print as zero instead
// of stopping the report.
double number_member(const Doc& record, const char* key)
{
    return number_or(member(record, key), 0.0);
}

void open_section(std::vector<Element>& out, const QString& title)
{
    out.push_back(PageBreak{});
    out.push_back(paragraph(escape(title), h1()));
    out.push_back(rule(10));
}

// A row of bold labels in white on the header colour over a row of bold 14 pt figures.
Table summary_table(double column_inches, const QStringList& labels, const QStringList& values)
{
    Table table;
    std::vector<Cell> top, bottom;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        table.widths.push_back(column_inches * INCH);
        top.push_back(cell(labels[i], plain(9, true, true, Qt::white), HEADER_COLOR));
        Style figure = plain(14, true, true);
        figure.leading = 17;
        bottom.push_back(cell(values.value(i), figure));
    }
    table.rows = {top, bottom};
    table.body_padding = {6, 6, 6, 6};
    table.grid = 0.5;
    return table;
}

// Counts the entries above zero, treating non-numbers as 0, so [0, 3, 5, 0] gives 2; a non-array
// gives 0.
int days_above_zero(const Doc& series)
{
    int count = 0;
    if (series.is_array())
        for (const Doc& value : series)
            count += number_or(value, 0.0) > 0 ? 1 : 0;
    return count;
}

} // namespace

// ---------------------------------------------------------------------------------------------------- manpower

std::vector<Element> manpower_section(const Doc& manpower)
{
    std::vector<Element> out;
    open_section(out, QStringLiteral("Manpower Analysis"));
    const Doc& days = member(manpower, "days");
    // A missing or empty `days` array means there is no labour loading, so only the note is shown
    // and no figures, chart or issue table.
    if (!days.is_array() || days.empty()) {
        out.push_back(paragraph(
            QStringLiteral("This schedule contains no labor resource assignments, so a manpower curve cannot be "
                           "produced. Resource-load the schedule in P6 to enable this report section."),
            muted()));
        return out;
    }
    const Doc& issues = member(manpower, "issues");
    const std::size_t issue_count = issues.is_array() ? issues.size() : 0;
    out.push_back(
        summary_table(1.5, {"Peak crew", "Avg crew", "Total hours", "Active days", "Issues"},
                      {whole_text(number_member(manpower, "peak_crew")),
                       QString::fromStdString(fixed(number_member(manpower, "avg_crew"), 1)),
                       QString::fromStdString(thousands_fixed(number_member(manpower, "total_hours"), 0)),
                       QString::number(days_above_zero(member(manpower, "manpower"))), QString::number(issue_count)}));
    out.push_back(Spacer{12});
    out.push_back(manpower_drawing(manpower));
    out.push_back(Spacer{8});
    Style legend = plain(8, false, false, MUTED_COLOR);
    out.push_back(paragraph(
        QStringLiteral("Bar color legend: <font color=\"#5a6470\">gray</font> = normal day, "
                       "<font color=\"#e74c3c\">red</font> = spike or over capacity, <font color=\"#f39c12\">amber"
                       "</font> = sudden drop. Dotted amber line beneath bars marks zero-labor gaps."),
        legend));
    out.push_back(Spacer{12});
    // Reaching this point with a non-zero count means `issues` is an array, which the loop below
    // relies on.
    if (issue_count == 0) {
        Style note = muted();
        note.italic = true;
        out.push_back(paragraph(
            QStringLiteral("No manpower issues detected. The labor curve is smooth across the project window."), note));
        return out;
    }
    out.push_back(paragraph(QStringLiteral("Detected Issues"), h2()));
    Table table =
        grid_table({0.8, 1.5, 0.6, 4.6}, {"Type", "Window", "Peak", "Description"}, 8, 0.4, {4, 4, 6, 6}, {4, 4, 6, 6});
    table.body_valign = Qt::AlignTop;
    const Style text = plain(8);
    for (const Doc& issue : issues) {
        QString type = text_member(issue, "type");
        // Only the first letter is capitalised, so "spike" becomes "Spike" and "SUDDEN drop"
        // becomes "Sudden drop".
        type = type.left(1).toUpper() + type.mid(1).toLower();
        const QString start = text_member(issue, "start");
        const QString end = text_member(issue, "end");
        // A one-day window shows a single date; otherwise it is shown as "start -> end".
        table.rows.push_back({cell(type, text), cell(start == end ? start : start + " -> " + end, text),
                              cell(whole_text(number_member(issue, "peak")), text),
                              cell(text_member(issue, "label"), text)});
    }
    out.push_back(table);
    return out;
}

// ---------------------------------------------------------------------------------------------------- cost

std::vector<Element> cost_section(const Doc& cost)
{
    std::vector<Element> out;
    open_section(out, QStringLiteral("Cost Analysis"));
    const Doc& days = member(cost, "days");
    if (!days.is_array() || days.empty()) {
        out.push_back(paragraph(
            QStringLiteral("No cost data found in this schedule. Cost analysis requires either a target_cost on "
                           "resource assignments, or a cost_per_qty rate combined with target_qty. Load costs in P6 "
                           "and re-export."),
            muted()));
        return out;
    }
    const double total = number_member(cost, "total_cost");
    const auto money = [](double value) { return QString::fromStdString(money_text(value)); };
    out.push_back(
        summary_table(1.85, {"Total cost", "Peak daily", "Average daily", "Active days"},
                      {money(total), money(number_member(cost, "peak_daily")), money(number_member(cost, "avg_daily")),
                       QString::number(days_above_zero(member(cost, "daily_cost")))}));
    out.push_back(Spacer{12});
    out.push_back(cost_drawing(cost));
    out.push_back(Spacer{6});
    out.push_back(paragraph(
        QStringLiteral("Bars = daily $ demand (left axis). Green line = cumulative spend / S-curve (right axis)."),
        plain(8, false, false, MUTED_COLOR)));
    out.push_back(Spacer{12});

    const Doc& by_type = member(cost, "by_type");
    if (!by_type.is_object() || by_type.empty())
        return out;
    std::vector<std::pair<QString, double>> types;
    // Each resource type's value is summed as an array of daily amounts; a non-array value counts
    // as 0.
    for (auto it = by_type.begin(); it != by_type.end(); ++it) {
        double sum = 0;
        if (it->is_array())
            for (const Doc& value : *it)
                sum += number_or(value, 0.0);
        types.emplace_back(QString::fromStdString(it.key()), sum);
    }
    // Largest cost first. stable_sort keeps equal totals in the order they were read.
    std::stable_sort(types.begin(), types.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    out.push_back(paragraph(QStringLiteral("Cost by Resource Type"), h2()));
    Table table =
        grid_table({3.0, 1.5, 1.0}, {"Resource Type", "Total Cost", "Share"}, 9, 0.4, {5, 5, 8, 8}, {4, 4, 8, 8});
    for (const auto& [name, sum] : types) {
        // A type costing 2500 out of a 10000 total shows 25.0%; a total of 0 shows 0.0% for every
        // type instead of dividing by zero.
        const double share = total != 0 ? sum / total * 100 : 0.0;
        table.rows.push_back({cell(name, plain(9)), cell(money(sum), plain(9, false, true)),
                              cell(QString::fromStdString(fixed(share, 1)) + "%", plain(9, false, true))});
    }
    out.push_back(table);
    return out;
}

// ---------------------------------------------------------------------------------------------------- Gantt

std::vector<Element> gantt_section(const engine::ScheduleReader& reader)
{
    std::vector<Element> out;
    open_section(out, QStringLiteral("Gantt - Critical & Near-Critical"));
    out.push_back(paragraph(QStringLiteral("Top 40 activities sorted by criticality. Red bars are on the critical path "
                                           "(TF ≤ 0), amber bars are near-critical (TF ≤ 10d), gray bars are normal."),
                            muted()));
    out.push_back(Spacer{8});
    // A failure to draw the chart becomes an italic note with the error text, so the rest of the
    // report is still written.
    try {
        out.push_back(gantt_drawing(reader));
    } catch (const std::exception& error) {
        Style note = muted();
        note.italic = true;
        out.push_back(paragraph("Could not render Gantt: " + escape(QString::fromUtf8(error.what())), note));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------- comparison

// Why the finish moved between the two files: the paragraph, then the changes on the current driving path in path
// order with the days each added.
void append_finish_movement(std::vector<Element>& out, const Doc& movement)
{
    // Without a string explanation nothing is added, not even the heading; the driving-change
    // table also needs a non-empty array.
    const Doc& explanation = member(movement, "explanation");
    if (!explanation.is_string())
        return;
    out.push_back(Spacer{12});
    out.push_back(paragraph(QStringLiteral("<b>Why the finish moved</b>"), body()));
    out.push_back(paragraph(escape(QString::fromStdString(explanation.get<std::string>())), body()));
    const Doc& drivers = member(member(movement, "finish"), "driving_changes");
    if (!drivers.is_array() || drivers.empty())
        return;
    out.push_back(Spacer{6});
    Table table = grid_table({0.9, 1.9, 3.0, 0.7}, {"Activity", "Name", "Change on the driving path", "Days added"}, 8,
                             0.3, {4, 4, 6, 6}, {4, 4, 6, 6});
    const Style text = plain(8);
    for (const Doc& driver : drivers)
        table.rows.push_back({
            cell(text_member(driver, "task_code"), text),
            cell(text_member(driver, "task_name").left(40), text),
            cell(text_member(driver, "change"), text),
            cell(signed_text(number_member(driver, "days_added"), 1), plain(8, false, true)),
        });
    out.push_back(table);
}

std::vector<Element> comparison_section(const Doc& comparison, const Doc& finish_movement)
{
    std::vector<Element> out;
    open_section(out, QStringLiteral("Baseline Comparison"));
    const auto side = [](const Doc& record) {
        return QStringLiteral("%1 (%2) - DCMA %3%  SQ %4%")
            .arg(escape(text_member(record, "project_name")), escape(text_member(record, "data_date")),
                 whole_text(number_member(record, "dcma_score")), whole_text(number_member(record, "sq_score")));
    };
    const Doc& delta = member(comparison, "score_delta");
    const Doc& summary = member(comparison, "summary");
    // The counts are printed with QString::number, so a missing count shows as 0.
    const auto count = [&summary](const char* key) { return QString::number(number_or(member(summary, key), 0)); };
    out.push_back(paragraph("<b>Baseline:</b> " + side(member(comparison, "baseline")), body()));
    out.push_back(paragraph("<b>Current:</b>  " + side(member(comparison, "current")), body()));
    // An empty paragraph, used as a blank line between the two file lines and the score change.
    out.push_back(paragraph(QString(), body()));
    out.push_back(
        paragraph(QStringLiteral("<b>Score change:</b> DCMA %1%  -  SQ %2%")
                      .arg(signed_text(number_member(delta, "dcma"), 1), signed_text(number_member(delta, "sq"), 1)),
                  body()));
    out.push_back(
        paragraph(QStringLiteral("<b>Transitions:</b> %1 improved  -  %2 regressed  -  %3 still failing  -  "
                                 "%4 still passing")
                      .arg(count("improved"), count("regressed"), count("still_failing"), count("still_passing")),
                  body()));
    out.push_back(Spacer{10});

    Table table = grid_table({0.55, 2.0, 0.95, 0.95, 0.75, 1.3},
                             {"Check", "Name", "Baseline", "Current", "Flagged Δ", "Transition"}, 8, 0.3, {4, 4, 6, 6},
                             {4, 4, 6, 6});
    const Style text = plain(8);
    const Style centered = plain(8, false, true);
    const std::pair<const char*, const char*> groups[] = {{"dcma_checks", "#"}, {"sq_checks", "SQ-"}};
    for (const auto& [key, prefix] : groups) {
        const Doc& rows = member(comparison, key);
        if (!rows.is_array())
            continue;
        for (const Doc& row : rows) {
            // Each row's number comes from `check` when the row has that key and from `sq_check`
            // otherwise, whichever group it is listed in.
            const QString number = text_member(row, row.contains("check") ? "check" : "sq_check");
            // A plus sign is added for zero and above, so going from 5 to 8 flagged shows "+3",
            // from 8 to 6 shows "-2", and no change shows "+0".
            const double change = number_member(row, "current_flagged") - number_member(row, "baseline_flagged");
            const QString transition = text_member(row, "transition");
            // Each of the three named transitions gets its own label colour; any other value, such
            // as still_passing, keeps this default.
            QColor colour(0x7e, 0x86, 0x93);
            if (transition == QLatin1String("improved"))
                colour = QColor(0x22, 0xa0, 0x6b);
            else if (transition == QLatin1String("regressed"))
                colour = QColor(0xc8, 0x3a, 0x30);
            else if (transition == QLatin1String("still_failing"))
                colour = QColor(0xd9, 0x82, 0x1a);
            table.rows.push_back({
                cell(QString::fromUtf8(prefix) + number, text),
                cell(text_member(row, "name").left(32), text),
                cell(text_member(row, "baseline_metric"), text),
                cell(text_member(row, "current_metric"), text),
                cell((change < 0 ? QString() : QStringLiteral("+")) + QString::fromStdString(fixed(change, 0)),
                     centered),
                cell(QString(transition).replace(QLatin1Char('_'), QLatin1Char(' ')).toUpper(),
                     plain(8, true, true, colour)),
            });
        }
    }
    out.push_back(table);
    append_finish_movement(out, finish_movement);
    return out;
}

// ---------------------------------------------------------------------------------------------------- trend

std::vector<Element> trend_section(const Doc& trend)
{
    std::vector<Element> out;
    open_section(out, QStringLiteral("Schedule Trend"));
    const Doc& revisions = member(trend, "revisions");
    // generate_pdf already requires two revisions, so this message appears only when the section
    // is called directly with fewer.
    if (!revisions.is_array() || revisions.size() < 2) {
        out.push_back(paragraph(QStringLiteral("Trend requires at least two revisions."), muted()));
        return out;
    }
    out.push_back(paragraph(QStringLiteral("Comparing %1 schedule revisions. Lines show DCMA score, Schedule Quality "
                                           "score, and peak manpower across the timeline.")
                                .arg(revisions.size()),
                            body()));
    out.push_back(Spacer{8});
    out.push_back(trend_drawing(trend));
    out.push_back(Spacer{8});
    Table table = grid_table({2.1, 2.1, 0.95, 0.95, 1.0}, {"From", "To", "Delta DCMA", "Delta SQ", "Delta Neg Float"},
                             8, 0.3, {4, 4, 6, 6}, {4, 4, 6, 6});
    const Style text = plain(8);
    const Style centered = plain(8, false, true);
    const Doc& deltas = member(trend, "deltas");
    // One row per stored delta; the revision names are cut to 28 characters, and neg-float changes
    // are shown as whole numbers.
    if (deltas.is_array())
        for (const Doc& delta : deltas)
            table.rows.push_back({
                cell(text_member(delta, "from").left(28), text),
                cell(text_member(delta, "to").left(28), text),
                cell(signed_text(number_member(delta, "dcma_delta"), 1), centered),
                cell(signed_text(number_member(delta, "sq_delta"), 1), centered),
                cell(signed_text(number_member(delta, "neg_float_delta"), 0), centered),
            });
    out.push_back(table);
    return out;
}

} // namespace corvalith::reports::pdf

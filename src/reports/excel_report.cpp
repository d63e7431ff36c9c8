/*
 * Builds the Excel schedule-health report from an analysis document. generate_excel first requires
 * the DCMA and Schedule Quality records to be objects, and gathers Gantt rows when a reader is
 * given and the toggle allows. plan_sheets then fixes the whole sheet order up front, because
 * sheets can only be appended. Each planned sheet is created in that order, filled by the writer
 * its Kind selects and finished, and the book is closed last. Report toggles count as on unless
 * explicitly false, and each failed-check sheet name is made unique against every name planned
 * before it.
 */
#include "reports/excel_report.h"

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cctype>
#include <vector>

#include "common/errors.h"
#include "common/numbers.h"
#include "config/settings.h"
#include "engine/parser.h"
#include "reports/excel_sheets.h"
#include "reports/excel_styles.h"
#include "reports/explainers.h"

namespace corvalith::reports {

using namespace excel;

namespace {

// A toggle that is missing or not a boolean counts as on; only an explicit false turns a section
// off.
bool toggle(const Doc& results, const char* key)
{
    const Doc& value = member(member(results, "report_toggles"), key);
    return !value.is_boolean() || value.get<bool>();
}

// Only an object with at least one member counts; an empty object, an array or a scalar does not.
bool non_empty_record(const Doc& value)
{
    return value.is_object() && !value.empty();
}

std::string trimmed(const std::string& text)
{
    // Strips spaces, tabs and line ends from both ends; text made only of these becomes an empty
    // string.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A score or count the report cannot do without.
double required_number(const Doc& record, const char* group, const char* key)
{
    const Doc& value = member(record, key);
    // Absent and non-numeric values both raise the error, whose message joins the group and key,
    // as in "The analysis has no DCMA health_score to report".
    if (!value.is_number())
        throw UserError(std::string("The analysis has no ") + group + " " + key + " to report");
    return value.get<double>();
}

// ---------------------------------------------------------------------------------------------------- sheet order

enum class Kind { SUMMARY, GUIDE, GAO, MONTE_CARLO, MANPOWER, COST, COMPARISON, GANTT, TREND, NOTES, CHECK };

// One entry of the sheet order. Kind picks the writer, and for CHECK entries check and dcma pick
// the check and its DCMA or SQ prefix.
struct PlannedSheet {
    Kind kind;
    std::string name;
    const Doc* check = nullptr; // CHECK: the failed check
    bool dcma = false;          // CHECK: a DCMA check (else Schedule Quality)
};

// A sheet name Excel takes: none of \ / ? * [ ] : (each becomes "-"), no apostrophe at either end, at most 31
// characters, and unlike every name already taken (Excel compares names without regard to case).
std::string sheet_name(std::string wanted, const std::vector<PlannedSheet>& taken)
{
    // A name made only of forbidden characters still keeps its length here, so it becomes dashes
    // rather than empty.
    for (char& c : wanted)
        if (std::string_view("\\/?*[]:").find(c) != std::string_view::npos)
            c = '-';
    if (!wanted.empty() && wanted.front() == '\'')
        wanted.front() = '-';
    // Keeps the first `characters` code points by counting only bytes that are not UTF-8
    // continuation bytes (10xxxxxx), so a multi-byte character is never split; text with no more
    // code points than that is returned whole.
    const auto cut = [](const std::string& text, std::size_t characters) {
        std::size_t seen = 0;
        for (std::size_t i = 0; i < text.size(); ++i)
            if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80 && seen++ == characters)
                return text.substr(0, i);
        return text;
    };
    // Folding is byte by byte with std::tolower and is used only for the case-blind comparison in
    // is_taken.
    const auto folded = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const auto is_taken = [&](const std::string& name) {
        return std::any_of(taken.begin(), taken.end(),
                           [&](const PlannedSheet& sheet) { return folded(sheet.name) == folded(name); });
    };
    // Applied after cutting, because a cut can leave an apostrophe at the end; a leading
    // apostrophe was already replaced above.
    const auto fit = [&](std::string name) {
        if (!name.empty() && name.back() == '\'')
            name.back() = '-';
        return name;
    };
    std::string name = fit(cut(wanted, 31));
    // Starting at copy 2, tries suffixes until the name is free and not empty, cutting the base so
    // the whole stays within 31 code points: with the four-character suffix " (2)" the base keeps
    // at most 27. An empty wanted name comes out as " (2)".
    for (int copy = 2; is_taken(name) || name.empty(); ++copy) {
        const std::string suffix = " (" + std::to_string(copy) + ")";
        name = fit(cut(wanted, 31 - suffix.size())) + suffix;
    }
    return name;
}

// The sheets in their final order. libxlsxwriter cannot insert a sheet before another, so the order is worked out
// first: a sheet with a position goes in at that place of the list as it stands when its turn comes (or at the end
// when the list is shorter), the others are appended.
std::vector<PlannedSheet> plan_sheets(const Doc& results, bool gantt_rows)
{
    // Summary is always present and starts the list; inserting the Guide at 0 then moves Summary
    // to second place.
    std::vector<PlannedSheet> order{{Kind::SUMMARY, "Summary"}};
    // Positions past the end are clamped, so a position refers to the list as it stands at that
    // call: with only Guide and Summary, Manpower at 2 simply lands last.
    const auto insert = [&order](std::size_t position, Kind kind, const char* name) {
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(std::min(position, order.size())),
                     PlannedSheet{kind, name});
    };
    if (toggle(results, "include_glossary"))
        insert(0, Kind::GUIDE, "Guide");
    if (toggle(results, "include_gao") && non_empty_record(member(results, "gao")))
        order.push_back({Kind::GAO, "GAO"});
    if (toggle(results, "include_montecarlo") && non_empty_record(member(results, "montecarlo")))
        order.push_back({Kind::MONTE_CARLO, "Monte Carlo"});
    if (toggle(results, "include_manpower"))
        insert(2, Kind::MANPOWER, "Manpower");
    if (toggle(results, "include_cost") && has_cost_days(member(results, "cost")))
        insert(3, Kind::COST, "Cost");
    // Inserted at the same position as Cost but after it, so Comparison ends up ahead of Cost.
    // With every section present the order is Guide, Summary, Manpower, Comparison, Gantt, Trend,
    // Cost, GAO, Monte Carlo, Notes, then the check sheets.
    if (toggle(results, "include_comparison") && non_empty_record(member(results, "comparison")))
        insert(3, Kind::COMPARISON, "Comparison");
    if (toggle(results, "include_gantt") && gantt_rows)
        insert(4, Kind::GANTT, "Gantt");
    const Doc& revisions = member(member(results, "trend"), "revisions");
    // The Trend sheet appears only when trend.revisions is an array of two or more entries.
    if (toggle(results, "include_trend") && revisions.is_array() && revisions.size() >= 2)
        insert(5, Kind::TREND, "Trend");
    if (toggle(results, "include_annotations") && non_empty_record(member(results, "annotations")))
        order.push_back({Kind::NOTES, "Notes"});

    // DCMA checks come before Schedule Quality. Within each group a sheet is added only for a
    // check whose passed is explicitly false and whose flagged array has items.
    for (const bool dcma : {true, false}) {
        const Doc& checks = member(member(results, dcma ? "dcma" : "sq"), "checks");
        if (!checks.is_array())
            continue;
        for (const Doc& check : checks) {
            const Doc& passed = member(check, "passed");
            const Doc& flagged = member(check, "flagged");
            if (!passed.is_boolean() || passed.get<bool>() || !flagged.is_array() || flagged.empty())
                continue;
            // A check numbered 5 and named "Logic" asks for "DCMA5 Logic". sheet_name then
            // compares it with every sheet planned so far, earlier check sheets included.
            const std::string wanted = std::string(dcma ? "DCMA" : "SQ") +
                                       text_member(check, dcma ? "check" : "sq_check") + " " +
                                       text_member(check, "name");
            // The stored pointer refers into the results array, so results must outlive the plan.
            order.push_back({Kind::CHECK, sheet_name(wanted, order), &check, dcma});
        }
    }
    return order;
}

// ---------------------------------------------------------------------------------------------------- summary

// The firm's logo with its top-left corner in F1, 50 pixels high. A logo that cannot be read is left out.
void place_logo(Sheet& sheet, const Doc& branding)
{
    // A logo path from the settings takes precedence over the branding record's logo_path; a path
    // that is empty or is not a regular file means no logo.
    std::string path = config::get_logo_path();
    if (path.empty())
        path = trimmed(text_member(branding, "logo_path"));
    const QString file = QString::fromStdString(path);
    if (path.empty() || !QFileInfo(file).isFile())
        return;
    QImageReader reader(file);
    // Applies the orientation stored in the image file, so the picture is upright before it is
    // scaled.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    constexpr int HEIGHT = 50;
    // Images more than 50 times taller than wide are skipped, because their scaled width would
    // round down to zero.
    if (image.isNull() || image.height() <= 0 || image.width() * HEIGHT < image.height())
        return;
    // Keeps the aspect ratio at a height of 50 pixels: a 400x100 image becomes 200x50.
    const int width = image.width() * HEIGHT / image.height();
    QImage scaled = image.scaled(width, HEIGHT, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !scaled.save(&buffer, "PNG"))
        return;
    // libxlsxwriter sizes a picture by its dots per inch (96 shows a pixel as a pixel); Qt writes its own.
    const double scale = scaled.dotsPerMeterX() > 0 ? scaled.dotsPerMeterX() * 0.0254 / 96.0 : 1.0;
    const double y_scale = scaled.dotsPerMeterY() > 0 ? scaled.dotsPerMeterY() * 0.0254 / 96.0 : 1.0;
    // Row 0, column 5 is cell F1; the PNG goes in as bytes from memory with the per-axis scales
    // above.
    sheet.sheet().insert_image(0, 5, png.toStdString(), scale, y_scale);
}

// Accepts six hex digits, with or without a leading '#' and surrounding blanks, such as "#336699";
// anything else falls back to DARK_TEXT.
std::uint32_t accent_of(const Doc& branding)
{
    std::string text = trimmed(text_member(branding, "accent_color"));
    if (!text.empty() && text.front() == '#')
        text.erase(0, 1);
    if (text.size() != 6 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(c); }))
        return DARK_TEXT;
    return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
}

// "DCMA 14-Point" over the score over "{passed} pass  •  {failed} fail", in two merged columns from `column`.
void score_block(Sheet& sheet, int row, int column, const char* title, double score, const Doc& group,
                 const char* group_name)
{
    // The values are discarded here. These calls only make a missing passed or failed count throw
    // before the block is written, since the tally line below prints them as text.
    required_number(group, group_name, "passed");
    required_number(group, group_name, "failed");
    sheet.merge(row, column, row, column + 1, title, centred(filled(coloured(body(), WHITE), HEADER_FILL)));
    // Scores of 80 and above take the pass colours, 60 up to 80 the NA colours and lower scores
    // the fail colours, so 72.4 is shown in the NA colours.
    const std::uint32_t text = score >= 80 ? PASS_TEXT : score >= 60 ? NA_TEXT : FAIL_TEXT;
    const std::uint32_t fill = score >= 80 ? PASS_FILL : score >= 60 ? NA_FILL : FAIL_FILL;
    CellFormat big = coloured(body(), text);
    big.font_size = 22;
    // The score spans two rows and two columns, so with the title and tally lines the block is
    // four rows tall.
    sheet.merge(row + 1, column, row + 2, column + 1, fixed(score, 0) + "%", centred(filled(big, fill)));
    sheet.merge(row + 3, column, row + 3, column + 1,
                text_member(group, "passed") + " pass  •  " + text_member(group, "failed") + " fail", centred(body()));
}

// "DCMA 14-Point Assessment" or "Schedule Quality Group", the column titles and one row per check; returns the next
// free row.
int check_table(Sheet& sheet, int row, const char* heading, const Doc& checks, const char* prefix,
                const char* number_key)
{
    sheet.text(row++, 0, heading, section());
    sheet.header_row(row++, {"#", "Check Name", "Metric", "Threshold", "Status", "Flagged Count"});
    // When checks is not an array the heading and column titles are still written, and the row
    // after them is returned.
    if (!checks.is_array())
        return row;
    std::size_t index = 0;
    for (const Doc& check : checks) {
        // The fill is chosen from the check's position in the list, counted from 0, not from the
        // sheet row.
        const std::uint32_t fill = row_fill(index++);
        const CellFormat plain = bordered(filled(body(), fill));
        const Status status = status_of(member(check, "passed"));
        // The prefix is joined directly to the check number, so "#" with 3 gives "#3" and "SQ-"
        // with 2 gives "SQ-2".
        sheet.text(row, 0, prefix + text_member(check, number_key), centred(plain));
        sheet.text(row, 1, text_member(check, "name"), left(plain));
        sheet.text(row, 2, text_member(check, "metric"), left(plain));
        sheet.text(row, 3, text_member(check, "threshold"), left(plain));
        sheet.text(row, 4, status.word, centred(filled(coloured(plain, status.text), status.fill)));
        sheet.number(row, 5, number_or(member(check, "flagged_count"), 0.0), centred(plain));
        ++row;
    }
    return row;
}

void write_summary(Sheet& sheet, const Doc& results)
{
    const Doc& dcma = member(results, "dcma");
    const Doc& sq = member(results, "sq");
    const Doc& branding = member(results, "branding");
    // Both scores are read first, so a missing one throws before the logo or any cell is written.
    const double dcma_score = required_number(dcma, "DCMA", "health_score");
    const double sq_score = required_number(sq, "Schedule Quality", "quality_score");

    place_logo(sheet, branding);
    int row = 0;
    const std::string firm = trimmed(text_member(branding, "firm_name"));
    // A firm name adds an accent-coloured row on top and drops the "Corvalith" prefix from the
    // title; every later row then moves down by one.
    if (!firm.empty()) {
        CellFormat look = coloured(body(), accent_of(branding));
        look.font_size = 11;
        sheet.merge(row, 0, row, 4, firm, left(look));
        sheet.height(row++, 18);
    }
    sheet.merge(row, 0, row, 5, firm.empty() ? "Corvalith  -  Schedule Health Report" : "Schedule Health Report",
                left(title()));
    sheet.height(row++, 28);
    // The local time at generation, to the minute.
    const std::string generated =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
    sheet.text(row, 0, "Project: " + text_member(dcma, "project_name", "Unknown"), bold());
    sheet.text(row, 2, "Data Date: " + text_member(dcma, "data_date"), body());
    sheet.text(row, 4, "Generated: " + generated, body());
    sheet.height(row++, 18);
    sheet.text(row++, 0,
               "Activities: " + text_member(dcma, "activity_count") +
                   "  |  Relationships: " + text_member(dcma, "relationship_count"),
               body());

    ++row; // one empty row above the scores
    score_block(sheet, row, 0, "DCMA 14-Point", dcma_score, dcma, "DCMA");
    score_block(sheet, row, 3, "Schedule Quality", sq_score, sq, "Schedule Quality");
    sheet.height(row, 20);
    sheet.height(row + 1, 30);
    sheet.height(row + 2, 30);
    row += 5; // the four rows of the scores and an empty one

    // check_table returns the row after its last check, and one empty row separates the DCMA table
    // from the Schedule Quality table.
    row = check_table(sheet, row, "DCMA 14-Point Assessment", member(dcma, "checks"), "#", "check");
    ++row;
    check_table(sheet, row, "Schedule Quality Group", member(sq, "checks"), "SQ-", "sq_check");
    sheet.widths({8, 34, 16, 16, 10, 14});
    // Above the scores whether or not the firm's name pushed the rows down.
    sheet.freeze_rows(5);
}

// ---------------------------------------------------------------------------------------------------- guide

int guide_table(Sheet& sheet, int row, const char* heading, const std::map<int, Explainer>& explainers,
                const char* prefix)
{
    CellFormat section_look = coloured(body(), WHITE);
    section_look.font_size = 12;
    // The heading spans the five guide columns as white text on the header fill.
    sheet.merge(row, 0, row, 4, heading, left(filled(section_look, HEADER_FILL)));
    sheet.height(row++, 24);
    const char* const titles[] = {"#", "Check Name", "What it Measures", "Why it Matters / How to Read It",
                                  "Pass Criteria"};
    for (int column = 0; column < 5; ++column)
        sheet.text(row, column, titles[column], filled(header(), GUIDE_HEADER_FILL));
    sheet.height(row++, 24);
    std::size_t index = 0;
    // Explainers come out in ascending check number, because std::map keeps its keys ordered.
    for (const auto& [number, entry] : explainers) {
        CellFormat cell = left(bordered(filled(body(), row_fill(index++))));
        cell.vertical = CellFormat::Vertical::TOP;
        CellFormat number_cell = cell;
        number_cell.bold = true;
        number_cell.centered = true;
        sheet.text(row, 0, prefix + std::to_string(number), number_cell);
        sheet.text(row, 1, entry.name, cell);
        sheet.text(row, 2, entry.what, cell);
        // The why and interpret texts share one column, joined by two spaces.
        sheet.text(row, 3, entry.why + "  " + entry.interpret, cell);
        sheet.text(row, 4, entry.pass_criteria, cell);
        sheet.height(row++, 95);
    }
    return row;
}

void write_guide(Sheet& sheet)
{
    sheet.merge(0, 0, 0, 4, "How to Read This Report", left(title()));
    sheet.height(0, 28);
    CellFormat intro = left(body());
    intro.vertical = CellFormat::Vertical::TOP;
    sheet.merge(1, 0, 1, 4,
                "This workbook scores the schedule against two industry benchmarks: the DCMA 14-Point Assessment and "
                "the Schedule Quality group. The Summary tab gives the overall pass/fail rollup; the per-check tabs "
                "drill into the flagged activities and relationships. Use the tables below to interpret what each "
                "check measures and what to do when it fails.",
                intro);
    sheet.height(1, 60);
    // The DCMA table starts at row 3, leaving row 2 empty below the introduction, and the SQ table
    // starts one row after the DCMA table ends.
    const int next = guide_table(sheet, 3, "DCMA 14-Point Assessment", DCMA_EXPLAINERS, "#");
    guide_table(sheet, next + 1, "Schedule Quality Group", SQ_EXPLAINERS, "SQ-");
    sheet.widths({6, 24, 40, 55, 32});
    sheet.freeze_rows(1);
}

// ---------------------------------------------------------------------------------------------------- checks

bool any_has(const Doc& items, const char* key)
{
    return std::any_of(items.begin(), items.end(), [key](const Doc& item) { return item.contains(key); });
}

// The flagged items from `row` down: relationships when the first item is one, else activities with the optional
// columns that some item fills.
void flagged_table(Sheet& sheet, int row, const Doc& items)
{
    // An empty list writes this single line and no header row.
    if (items.empty()) {
        sheet.text(row, 0, "No flagged items", body());
        return;
    }
    struct Column {
        const char* title;
        std::vector<const char*> keys; // the first one an item has is written
    };
    std::vector<Column> columns;
    const Doc& first = items[0];
    // Only the first item decides the layout: an object with pred_id and no id makes the whole
    // table a relationship table, whatever the later items hold.
    const bool relationships = first.is_object() && first.contains("pred_id") && !first.contains("id");
    if (relationships) {
        // Lag/Lead shows lag_days when an item has it, otherwise lead_days.
        columns = {{"Predecessor ID", {"pred_id"}},
                   {"Successor ID", {"succ_id"}},
                   {"Rel Type", {"type"}},
                   {"Lag/Lead (days)", {"lag_days", "lead_days"}}};
    } else {
        columns = {{"Activity ID", {"id"}}, {"Activity Name", {"name"}}};
        const std::pair<const char*, const char*> optional[] = {
            {"Duration (days)", "duration"}, {"Total Float (days)", "tf_days"}, {"Issue", "issue"}};
        // Each optional activity column appears when any item has its key, always in this order.
        // The three finish columns depend on target_finish alone, so they can show blanks for the
        // forecast and slip values.
        for (const auto& [title, key] : optional)
            if (any_has(items, key))
                columns.push_back({title, {key}});
        if (any_has(items, "target_finish")) {
            columns.push_back({"Target Finish", {"target_finish"}});
            columns.push_back({"Forecast Finish", {"forecast_finish"}});
            columns.push_back({"Slip (days)", {"slip_days"}});
        }
        if (any_has(items, "pred_count"))
            columns.push_back({"Predecessor Count", {"pred_count"}});
    }
    std::vector<std::string> titles;
    for (const Column& column : columns)
        titles.emplace_back(column.title);
    sheet.header_row(row++, titles);

    std::size_t index = 0;
    for (const Doc& item : items) {
        CellFormat look = left(bordered(body()));
        // Activity rows take row_fill by index, while relationship rows keep the plain look on
        // even indexes and ALT_FILL on odd ones.
        if (!relationships)
            look.fill = row_fill(index);
        else if (index % 2 == 1)
            look.fill = ALT_FILL;
        ++index;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const int column = static_cast<int>(c);
            const Doc* value = nullptr;
            // A non-object item matches no key, so every one of its cells is written blank but it
            // still takes a row.
            for (const char* key : columns[c].keys)
                if (item.is_object() && item.contains(key)) {
                    value = &item[key];
                    break;
                }
            // Writing an empty string with the row's format keeps the border and fill unbroken
            // across the row.
            if (!value) {
                sheet.text(row, column, "", look);
                continue;
            }
            // Only a numeric Total Float below zero takes FAIL_TEXT, so -2 does while 0 or a text
            // value does not.
            const bool negative_float = columns[c].title == std::string_view("Total Float (days)") &&
                                        value->is_number() && value->get<double>() < 0;
            sheet.value(row, column, *value, negative_float ? coloured(look, FAIL_TEXT) : look);
        }
        ++row;
    }
}

void write_check_sheet(Sheet& sheet, const Doc& check, bool dcma)
{
    CellFormat heading = bold();
    heading.font_size = 13;
    sheet.merge(0, 0, 0, 5,
                std::string(dcma ? "DCMA" : "SQ") + " #" + text_member(check, dcma ? "check" : "sq_check") + "  –  " +
                    text_member(check, "name"),
                left(heading));
    sheet.height(0, 24);
    const Status status = status_of(member(check, "passed"));
    sheet.text(1, 0, "Status: " + status.word, filled(coloured(body(), status.text), status.fill));
    sheet.text(2, 0,
               "Metric: " + text_member(check, "metric") + "   |   Threshold: " + text_member(check, "threshold") +
                   "   |   Flagged: " + text_member(check, "flagged_count", "0"),
               body());
    // Description and guidance each take a row only when present, so the flagged table starts one
    // empty row below them, at row 4 when neither is present and row 6 when both are.
    int row = 3;
    const std::string description = text_member(check, "description");
    if (!description.empty()) {
        sheet.merge(row, 0, row, 5, description, left(body()));
        sheet.height(row++, 30);
    }
    const std::string guidance = text_member(check, "guidance");
    if (!guidance.empty()) {
        sheet.merge(row, 0, row, 5, "Fix: " + guidance, left(filled(coloured(body(), PASS_TEXT, false), PASS_FILL)));
        sheet.height(row++, 30);
    }
    flagged_table(sheet, row + 1, member(check, "flagged"));
    sheet.auto_widths();
}

// ---------------------------------------------------------------------------------------------------- GAO, risk

std::string capitalised_words(std::string text)
{
    // Underscores become spaces, each word gets an upper-case first byte and lower-case rest, so
    // "well_constructed" gives "Well Constructed".
    std::replace(text.begin(), text.end(), '_', ' ');
    bool word_start = true;
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        c = static_cast<char>(word_start ? std::toupper(byte) : std::tolower(byte));
        word_start = c == ' ';
    }
    return text;
}

void write_gao(Sheet& sheet, const Doc& gao)
{
    sheet.text(0, 0, "GAO Schedule Assessment", title());
    sheet.height(0, 28);
    // A missing count shows as "0".
    const auto count = [&gao](const char* key) { return text_member(gao, key, "0"); };
    sheet.text(1, 0, "Reliability score: " + text_member(gao, "reliable_score") + "%", bold());
    sheet.text(1, 2,
               count("passed") + " pass  |  " + count("failed") + " fail  |  " + count("review") + " review  |  " +
                   count("na") + " N/A",
               body());
    int row = 2;
    std::string scored;
    const Doc& characteristics = member(gao, "characteristics");
    // Characteristics with a null score are left out; the rest are joined by four spaces, as "A:
    // 80%    B: 60%". The line is skipped entirely when nothing is scored.
    if (characteristics.is_array())
        for (const Doc& characteristic : characteristics)
            if (!member(characteristic, "score").is_null())
                scored += (scored.empty() ? "" : "    ") + text_member(characteristic, "name") + ": " +
                          text_member(characteristic, "score") + "%";
    if (!scored.empty())
        sheet.text(row++, 0, scored, body());
    CellFormat note = body();
    note.font_size = 9;
    note.italic = true;
    note.font_color = 0x808080;
    sheet.text(row++, 0, "U.S. GAO Schedule Assessment Guide — four characteristics, ten best practices.", note);

    // The pre-increment leaves one empty row between the note and the header.
    sheet.header_row(++row, {"BP", "Best Practice", "Characteristic", "Status", "Metric"});
    ++row;
    const Doc& practices = member(gao, "practices");
    if (practices.is_array())
        for (const Doc& practice : practices) {
            const std::string status = text_member(practice, "status");
            std::string label = "N/A";
            std::uint32_t fill = NA_FILL;
            // Any status other than pass, fail or review, an empty one included, shows N/A in the
            // NA fill.
            if (status == "pass") {
                label = "PASS";
                fill = PASS_FILL;
            } else if (status == "fail") {
                label = "FAIL";
                fill = FAIL_FILL;
            } else if (status == "review") {
                label = "REVIEW";
                fill = 0xE7EFF9;
            }
            const CellFormat plain = bordered(body());
            sheet.text(row, 0, "#" + text_member(practice, "num"), centred(plain));
            sheet.text(row, 1, text_member(practice, "name"), left(plain));
            sheet.text(row, 2, capitalised_words(text_member(practice, "characteristic")), left(plain));
            sheet.text(row, 3, label, centred(filled(bordered(bold()), fill)));
            sheet.text(row, 4, text_member(practice, "metric"), left(plain));
            ++row;
        }
    sheet.auto_widths();
}

// Keeps at most the first ten characters of a text value; non-text or empty values show a dash.
std::string date_part(const Doc& value)
{
    const std::string text = value.is_string() ? value.get<std::string>() : std::string();
    return text.empty() ? "—" : text.substr(0, 10);
}

void write_montecarlo(Sheet& sheet, const Doc& risk)
{
    sheet.text(0, 0, "Monte Carlo Schedule Risk", title());
    sheet.height(0, 28);
    sheet.text(1, 0,
               "Risk rating: " + text_member(risk, "risk_rating", "—") + "  (exposure " +
                   text_member(risk, "risk_exposure_days", "0") + " days)",
               bold());
    int row = 3;
    sheet.header_row(row++, {"Percentile", "Finish Date"});
    const CellFormat cell = centred(bordered(body()));
    const Doc& dates = member(risk, "p_dates");
    // Percentiles are written in this fixed order, and any the results lack are skipped without
    // leaving a gap in the rows.
    for (const char* percentile : {"P10", "P20", "P30", "P40", "P50", "P60", "P70", "P80", "P90", "P95"}) {
        if (!dates.is_object() || !dates.contains(percentile))
            continue;
        sheet.text(row, 0, percentile, cell);
        sheet.text(row++, 1, date_part(dates[percentile]), cell);
    }
    const Doc& entries = member(risk, "risk_register");
    // The register appears only for a non-empty array and starts one empty row below the
    // percentile table.
    if (entries.is_array() && !entries.empty()) {
        sheet.text(++row, 0, "Risk Register", bold());
        sheet.header_row(++row, {"Risk", "Prob %", "Occurred %", "Mean delay (d)", "Max delay (d)", "Activities"});
        ++row;
        for (const Doc& entry : entries) {
            std::string title = text_member(entry, "title");
            // A risk without a title is labelled by its id.
            if (title.empty())
                title = text_member(entry, "id");
            sheet.text(row, 0, title, left(bordered(body())));
            int column = 1;
            // The five numeric columns follow the Risk column, each using number_or with 0.0 as
            // the fallback.
            for (const char* key :
                 {"probability_pct", "occurred_pct", "mean_delay_days", "max_delay_days", "activities"})
                sheet.number(row, column++, number_or(member(entry, key), 0.0), cell);
            ++row;
        }
    }
    sheet.auto_widths();
}

// ---------------------------------------------------------------------------------------------------- notes

void write_notes(Sheet& sheet, const Doc& notes)
{
    sheet.merge(0, 0, 0, 1, "Activity Notes", left(title()));
    sheet.height(0, 28);
    sheet.header_row(1, {"Activity", "Note"});
    std::vector<std::pair<std::string, std::string>> sorted;
    // Non-text notes are written as JSON text from dump_json.
    for (auto it = notes.begin(); it != notes.end(); ++it)
        sorted.emplace_back(it.key(), it->is_string() ? it->get<std::string>() : dump_json(*it, -1));
    std::sort(sorted.begin(), sorted.end()); // code points of UTF-8 sort as bytes do
    int row = 2;
    std::size_t index = 0;
    for (const auto& [code, note] : sorted) {
        const CellFormat cell = bordered(filled(body(), row_fill(index++)));
        CellFormat text = left(cell);
        text.vertical = CellFormat::Vertical::TOP;
        sheet.text(row, 0, code, left(cell));
        sheet.text(row, 1, note, text);
        // The height grows by 12 for each whole 60 characters: a 130-character note gives 18 + 12
        // × 2 = 42, and anything under 120 characters gets the minimum of 30.
        sheet.height(row++, std::max(30.0, 18.0 + 12.0 * static_cast<double>(char_count(note) / 60)));
    }
    sheet.widths({16, 80});
    sheet.freeze_rows(3);
}

} // namespace

void generate_excel(const Doc& results, const std::string& output_path, const engine::ScheduleReader* reader)
{
    const Doc& dcma = member(results, "dcma");
    const Doc& sq = member(results, "sq");
    // Both records must be objects before any file is created.
    if (!dcma.is_object() || !sq.is_object())
        throw UserError("The analysis has no DCMA or Schedule Quality results to report");

    // Gantt rows are read only when there is a reader and the toggle is on; an empty result also
    // keeps the Gantt sheet out of the plan.
    const std::vector<GanttRow> gantt =
        reader && toggle(results, "include_gantt") ? gantt_rows(*reader) : std::vector<GanttRow>();
    const std::vector<PlannedSheet> plan = plan_sheets(results, !gantt.empty());
    // Pictures are used only for an explicit true; a missing or other value leaves them off.
    const bool pictures = member(member(results, "report_toggles"), "excel_use_images") == Doc(true);

    TemporaryFiles files; // the chart pictures, read when the book is saved and removed after
    // Declared after files, so the book is destroyed before the temporary pictures are removed.
    XlsxBook book(output_path);
    for (const PlannedSheet& planned : plan) {
        // Sheets are added in plan order, which becomes the final tab order.
        Sheet sheet(book, book.add_sheet(planned.name));
        switch (planned.kind) {
        case Kind::SUMMARY:
            write_summary(sheet, results);
            break;
        case Kind::GUIDE:
            write_guide(sheet);
            break;
        case Kind::GAO:
            write_gao(sheet, member(results, "gao"));
            break;
        case Kind::MONTE_CARLO:
            write_montecarlo(sheet, member(results, "montecarlo"));
            break;
        case Kind::MANPOWER:
            write_manpower_sheet(sheet, member(results, "manpower"), pictures, files);
            break;
        case Kind::COST:
            write_cost_sheet(sheet, member(results, "cost"), pictures, files);
            break;
        case Kind::COMPARISON:
            write_comparison_sheet(sheet, member(results, "comparison"));
            break;
        case Kind::GANTT:
            write_gantt_sheet(sheet, gantt);
            break;
        case Kind::TREND:
            write_trend_sheet(sheet, member(results, "trend"), pictures, files);
            break;
        case Kind::NOTES:
            write_notes(sheet, member(results, "annotations"));
            break;
        case Kind::CHECK:
            write_check_sheet(sheet, *planned.check, planned.dcma);
            break;
        }
        // finish runs after each writer and before the next sheet is added.
        sheet.finish();
    }
    book.close();
}

} // namespace corvalith::reports

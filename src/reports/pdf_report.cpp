/*
 * Builds the Schedule Health Report as a flat list of flow elements and hands it to write_pdf with
 * a page decorator that draws the header band and footer. generate_pdf first checks that the
 * results hold `dcma` and `sq` objects. It then appends the cover, the optional guide, the two
 * check tables, the GAO and Monte Carlo summaries and the failed-check detail. After those come
 * the sections from pdf_sections.cpp and the notes, each gated by a report toggle or by its data
 * being present. The helpers only read the results document and push elements in order, so the
 * page order is the order of the calls in generate_pdf.
 */
#include "reports/pdf_report.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <map>

#include "common/errors.h"
#include "common/numbers.h"
#include "config/settings.h"
#include "reports/explainers.h"
#include "reports/pdf_flow.h"
#include "reports/pdf_sections.h"
#include "reports/pdf_styles.h"

namespace corvalith::reports {

using namespace pdf;

namespace {

const QString BULLET = QStringLiteral("  •  ");

// Falls back only when the member is null; any other value, even an empty string, goes through
// value_text.
QString text_member(const Doc& record, const char* key, const QString& fallback = {})
{
    const Doc& value = member(record, key);
    return value.is_null() ? fallback : value_text(value);
}

// Only string members are read; numbers, booleans and nulls all give an empty string, so callers
// can test isEmpty() for "not set".
QString trimmed_text(const Doc& record, const char* key)
{
    const Doc& value = member(record, key);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).trimmed() : QString();
}

// A score or count the report cannot do without.
double required_number(const Doc& record, const char* group, const char* key)
{
    // Anything that is not a number, including a numeric string, throws. For example, a missing
    // DCMA health_score gives "The analysis has no DCMA health_score to report".
    const Doc& value = member(record, key);
    if (!value.is_number())
        throw UserError(std::string("The analysis has no ") + group + " " + key + " to report");
    return value.get<double>();
}

// A switch counts as off only when it is a boolean false; a missing switch, a null, or a string
// such as "no" all leave the section on.
bool toggle(const Doc& results, const char* key)
{
    const Doc& value = member(member(results, "report_toggles"), key);
    return !value.is_boolean() || value.get<bool>();
}

// The thresholds match the green, amber and red bands stated in the Key Terms entry for the DCMA
// Health Score: 80 and above, 60 to 79, and below 60. For example, 79.6 falls in the middle band.
QColor score_color(double score)
{
    if (score >= 80)
        return QColor(0x2e, 0xcc, 0x71);
    if (score >= 60)
        return QColor(0xf3, 0x9c, 0x12);
    return QColor(0xe7, 0x4c, 0x3c);
}

// Label and cell colours for one check's Status column; `fill` becomes the cell background and
// `text` the label colour.
struct Status {
    QString word;
    QColor fill, text;
};

// A boolean true gives PASS and a boolean false gives FAIL; a null, a number or a string gives
// N/A, so a check that was not run is never shown as failed.
Status status_of(const Doc& passed)
{
    if (passed.is_boolean() && passed.get<bool>())
        return {QStringLiteral("PASS"), QColor(0xd4, 0xed, 0xda), QColor(0x15, 0x57, 0x24)};
    if (passed.is_boolean())
        return {QStringLiteral("FAIL"), QColor(0xf8, 0xd7, 0xda), QColor(0x72, 0x1c, 0x24)};
    return {QStringLiteral("N/A"), QColor(0xff, 0xf3, 0xcd), QColor(0x85, 0x64, 0x04)};
}

// Escapes the text first, so callers must pass plain text, not markup; the empty third member
// leaves the cell without a background.
Cell text_cell(const QString& text, const Style& style)
{
    return Cell{escape(text), style, {}};
}

// A check number ("#10", "SQ-3") on one line, centred in its narrow column.
Style number_style()
{
    Style style = plain(9, false, true);
    style.wrap = false;
    return style;
}

// The tip's light bulb, drawn here since the report's faces have no such symbol.
QImage light_bulb()
{
    // Draws on a 96×96 premultiplied image filled transparent, so only the bulb shapes show around
    // the paragraph's marker.
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf5, 0xc5, 0x18));
    painter.drawEllipse(QRectF(22, 6, 52, 52));
    painter.drawRect(QRectF(36, 48, 24, 16));
    painter.setBrush(QColor(0x6c, 0x75, 0x7d));
    painter.drawRoundedRect(QRectF(34, 66, 28, 9), 3, 3);
    painter.drawRoundedRect(QRectF(36, 78, 24, 9), 3, 3);
    painter.setPen(QPen(QColor(0xff, 0xf6, 0xd5), 4, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arc angles in sixteenths of a degree, so this is a 70° highlight starting at
    // 100°.
    painter.drawArc(QRectF(32, 16, 32, 32), 100 * 16, 70 * 16);
    return image;
}

// ------------------------------------------------------------------------------------------------------ header

std::function<void(Canvas&, int)> page_decoration(const Doc& results, const QString& project, const QString& date)
{
    // The lambda below captures only copied strings and a colour, never `results`, so it stays
    // valid for every page that write_pdf draws.
    const Doc& branding = member(results, "branding");
    const QString accent = trimmed_text(branding, "accent_color");
    // The accent is used only when it is non-empty and QColor accepts it as a colour name;
    // otherwise the bar uses HEADER_COLOR.
    const QColor bar = !accent.isEmpty() && QColor(accent).isValid() ? QColor(accent) : HEADER_COLOR;
    const QString firm = trimmed_text(branding, "firm_name");
    const QString title = firm.isEmpty() ? QStringLiteral("Corvalith") : firm;
    const QString right = project + QStringLiteral("  •  Data Date: ") + date;
    // Read once, so that every page shows the same time (and the clock's time-zone lookup is not repeated per page).
    const QString generated = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString footer = QStringLiteral("Generated %1  •  100% offline — schedule data not uploaded").arg(generated);
    // The origin is the bottom-left corner: the header band fills the top 0.55 in and the footer
    // band the bottom 0.4 in. These fit inside the 0.7 in and 0.55 in margins that generate_pdf
    // sets, so body text never overlaps them.
    return [bar, title, right, footer](Canvas& canvas, int page) {
        const double width = 8.5 * INCH;
        const double height = 11 * INCH;
        canvas.rect(0, height - 0.55 * INCH, width, 0.55 * INCH, bar);
        canvas.text(0.5 * INCH, height - 0.35 * INCH, title, 11, Qt::white, Anchor::LEFT, true);
        canvas.text(width - 0.5 * INCH, height - 0.35 * INCH, right, 9, Qt::white, Anchor::RIGHT);
        canvas.rect(0, 0, width, 0.4 * INCH, BORDER_COLOR);
        canvas.text(0.5 * INCH, 0.15 * INCH, footer, 8, MUTED_COLOR);
        canvas.text(width - 0.5 * INCH, 0.15 * INCH, QStringLiteral("Page %1").arg(page), 8, MUTED_COLOR,
                    Anchor::RIGHT);
    };
}

// ------------------------------------------------------------------------------------------------------ cover

void add_cover(std::vector<Element>& out, const Doc& results, const QString& project, const QString& date)
{
    // These come from the results given to generate_pdf, which has already checked that `dcma` and
    // `sq` are objects.
    const Doc& dcma = member(results, "dcma");
    const Doc& sq = member(results, "sq");
    const Doc& branding = member(results, "branding");

    // A logo path in the settings takes priority over the branding group's logo_path; either must
    // name an existing file.
    std::string logo = config::get_logo_path();
    if (logo.empty())
        logo = trimmed_text(branding, "logo_path").toStdString();
    if (!logo.empty() && QFileInfo(QString::fromStdString(logo)).isFile()) {
        QImageReader reader(QString::fromStdString(logo));
        // Applies the image's orientation metadata so that rotated photos and scans appear
        // upright.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        // An unreadable image is skipped without error, and the height check keeps the division
        // below from dividing by zero.
        if (!image.isNull() && image.height() > 0) {
            const double height = 0.9 * INCH;
            // Scales the width to keep the aspect ratio at a fixed 0.9 in height; a 400×200 pixel
            // logo becomes 1.8 in wide.
            out.push_back(Image{image, height * image.width() / image.height(), height});
            out.push_back(Spacer{0.15 * INCH});
        }
    }
    const QString firm = trimmed_text(branding, "firm_name");
    if (!firm.isEmpty()) {
        Style style = plain(12, false, false, QColor(0x55, 0x55, 0x55));
        style.space_after = 4;
        out.push_back(paragraph(escape(firm), style));
    }
    out.push_back(Spacer{0.15 * INCH});
    out.push_back(paragraph(QStringLiteral("Schedule Health Report"), h1()));
    out.push_back(paragraph(QStringLiteral("<b>%1</b>  •  Data Date: %2  •  %3 activities  •  %4 relationships")
                                .arg(escape(project), escape(date), escape(text_member(dcma, "activity_count")),
                                     escape(text_member(dcma, "relationship_count"))),
                            body()));
    out.push_back(rule(12));

    // These two throw UserError, so a bundle without both scores stops the report before anything
    // is written.
    const double dcma_score = required_number(dcma, "DCMA", "health_score");
    const double sq_score = required_number(sq, "Schedule Quality", "quality_score");
    // The two required_number calls only check that the values exist and throw if they do not;
    // their results are discarded, and the text is built from value_text so the counts print as
    // stored.
    const auto counts = [](const Doc& group, const char* name) {
        required_number(group, name, "passed");
        required_number(group, name, "failed");
        return QStringLiteral("%1 pass  •  %2 fail")
            .arg(value_text(member(group, "passed")), value_text(member(group, "failed")));
    };
    Table scores;
    // Two 3.75 in columns fill the 7.5 in between the 0.5 in left and right margins.
    scores.widths = {3.75 * INCH, 3.75 * INCH};
    Style label = plain(9, true, true);
    Style big = plain(28, true, true);
    big.leading = 34;
    Style small = muted();
    small.align = Qt::AlignHCenter;
    // Each score figure gets its own copy of the large style so that each one can take its own
    // band colour.
    Style dcma_big = big;
    dcma_big.color = score_color(dcma_score);
    Style sq_big = big;
    sq_big.color = score_color(sq_score);
    scores.rows = {
        {text_cell(QStringLiteral("DCMA 14-Point"), label), text_cell(QStringLiteral("Schedule Quality"), label)},
        {text_cell(whole_text(dcma_score) + "%", dcma_big), text_cell(whole_text(sq_score) + "%", sq_big)},
        {text_cell(counts(dcma, "DCMA"), small), text_cell(counts(sq, "Schedule Quality"), small)},
    };
    scores.body_padding = {10, 10, 6, 6};
    scores.grid = 0.5;
    scores.box = 1;
    out.push_back(scores);
    out.push_back(Spacer{0.25 * INCH});
}

// ------------------------------------------------------------------------------------------------------ guide

const std::pair<const char*, const char*> KEY_TERMS[] = {
    {"DCMA Health Score", "The weighted percentage of the 14 DCMA checks the schedule passes, 0–100. Higher is better "
                          "— green is 80 or above, amber is 60–79, red is below 60."},
    {"Schedule Quality Score",
     "The percentage of the Schedule Quality checks (SQ-1 through SQ-9) the schedule passes, 0–100."},
    {"Data Date",
     "The point-in-time (as-of) date the schedule was last calculated; all forecast dates run forward from here. A "
     "health score on a data date more than 30 days old can be misleading, because the schedule may no longer reflect "
     "the work."},
    {"Critical Path", "The longest chain of dependent activities — any delay on it pushes the project finish. These "
                      "are the activities with zero or negative total float."},
    {"Total Float (TF)", "How many workdays an activity can slip without delaying the project finish. Zero or negative "
                         "float means the activity is critical."},
    {"Near-Critical", "Activities with low positive float (about 10 days or less) — not on the critical path yet, but "
                      "close enough that small delays could put them there."},
    {"CPLI (Critical Path Length Index)",
     "(Critical path length + project total float) ÷ critical path length. A value of 0.95 or higher means the "
     "critical path is not being compressed to hit the date."},
    {"BEI (Baseline Execution Index)",
     "Activities actually completed ÷ activities that were planned complete by the data date. 0.95 or higher means "
     "execution is keeping pace with the plan. Requires a baseline."},
    {"% Complete", "Completed activities ÷ total activities."},
    {"Forecast Finish & Finish Variance",
     "The forecast (calculated) project finish date. Finish variance is the forecast finish minus the planned finish, "
     "in days — positive means a slip, negative means ahead of plan."},
};

// The table is a std::map, so entries come out in ascending check number. Each check's heading,
// three paragraphs and criteria line go into one KeepTogether element, followed by an 8 pt spacer.
void add_explainers(std::vector<Element>& out, const std::map<int, Explainer>& table, const QString& prefix)
{
    Style criteria = muted();
    criteria.italic = true;
    for (const auto& [number, entry] : table) {
        KeepTogether block;
        // With prefix "SQ-" and number 3 the heading reads "SQ-3 - name".
        block.items.push_back(
            paragraph(QStringLiteral("<b>%1%2 - %3</b>").arg(prefix).arg(number).arg(escape(entry.name)), body()));
        block.items.push_back(paragraph("<b>What it measures:</b> " + escape(entry.what), body()));
        block.items.push_back(paragraph("<b>Why it matters:</b> " + escape(entry.why), body()));
        block.items.push_back(paragraph("<b>How to read it:</b> " + escape(entry.interpret), body()));
        block.items.push_back(paragraph("Pass criteria: " + escape(entry.pass_criteria), criteria));
        block.items.push_back(Spacer{8});
        out.push_back(std::move(block));
    }
}

void add_guide(std::vector<Element>& out)
{
    out.push_back(paragraph(QStringLiteral("How to Read This Report"), h1()));
    out.push_back(rule(10));
    out.push_back(paragraph(
        QStringLiteral("This report scores the schedule against two industry benchmarks: the DCMA 14-Point Assessment "
                       "and the Schedule Quality group. The pages that follow show how each check did. Below is a "
                       "plain-English guide to what every check measures, why it matters, and how to interpret a "
                       "pass or fail."),
        body()));
    out.push_back(Spacer{10});
    // The ampersand is written as an entity because the heading goes into the paragraph markup
    // unescaped.
    out.push_back(paragraph(QStringLiteral("Key Terms &amp; Metrics"), h2()));
    Style term = body();
    term.space_after = 4;
    // The names and definitions are UTF-8 literals with dashes and symbols, so they are decoded as
    // UTF-8 and then escaped for the markup.
    for (const auto& [name, definition] : KEY_TERMS)
        out.push_back(paragraph(QStringLiteral("<b>%1</b> — %2")
                                    .arg(escape(QString::fromUtf8(name)), escape(QString::fromUtf8(definition))),
                                term));

    out.push_back(PageBreak{});
    out.push_back(paragraph(QStringLiteral("DCMA 14-Point Assessment"), h2()));
    out.push_back(paragraph(
        QStringLiteral("The Defense Contract Management Agency's 14-point health check is the industry baseline for "
                       "schedule integrity. It is what owners, GCs, and federal reviewers use to decide whether a "
                       "schedule is trustworthy."),
        muted()));
    out.push_back(Spacer{6});
    add_explainers(out, DCMA_EXPLAINERS, QStringLiteral("#"));

    out.push_back(PageBreak{});
    out.push_back(paragraph(QStringLiteral("Schedule Quality Group"), h2()));
    out.push_back(paragraph(
        QStringLiteral("The Schedule Quality group is the gatekeeper check set that commercial schedule-analysis "
                       "tools run before a schedule is accepted for review. Some checks overlap DCMA on purpose so "
                       "reviewers can weight them differently."),
        muted()));
    out.push_back(Spacer{6});
    add_explainers(out, SQ_EXPLAINERS, QStringLiteral("SQ-"));
    // Ends with its own page break, so the check tables that follow in generate_pdf start on a
    // fresh page.
    out.push_back(PageBreak{});
}

// ------------------------------------------------------------------------------------------------------ checks

Table check_table(const Doc& checks, const QString& prefix, const char* number_key)
{
    // Five columns totalling 6.5 in with a header row; the padding and grid arguments are shared
    // with the GAO table.
    Table table = grid_table({0.4, 2.8, 1.3, 1.3, 0.7}, {"#", "Check Name", "Metric", "Threshold", "Status"}, 9, 0.5,
                             {8, 8, 8, 8}, {5, 5, 8, 8});
    const Style text = plain(9);
    // When `checks` is not an array the table is returned with only its header row.
    if (!checks.is_array())
        return table;
    for (const Doc& check : checks) {
        const Status status = status_of(member(check, "passed"));
        Cell word = text_cell(status.word, plain(9, true, true, status.text));
        word.background = status.fill;
        // The number cell joins the prefix and the stored number, so "SQ-" and 3 give "SQ-3", and
        // "#" and 10 give "#10".
        table.rows.push_back({
            text_cell(prefix + text_member(check, number_key), number_style()),
            text_cell(text_member(check, "name"), text),
            text_cell(text_member(check, "metric"), text),
            text_cell(text_member(check, "threshold"), text),
            word,
        });
    }
    return table;
}

// True when at least one item has the key; flagged_table uses this to add an optional column even
// if only some rows fill it.
bool has_key(const Doc& items, const char* key)
{
    return std::any_of(items.begin(), items.end(), [key](const Doc& item) { return item.contains(key); });
}

// `items` must be a non-empty array, because items[0] is read without a check. add_failed_detail
// calls this only after testing that the flagged list is non-empty.
Table flagged_table(const Doc& items)
{
    const Padding header_pad{4, 4, 6, 6};
    const Padding body_pad{4, 4, 6, 6};
    const Doc& first = items[0];
    // The layout is chosen from the first item alone. An object with pred_id and no id is taken as
    // a relationship, so the whole list is shown with predecessor, successor, type and lag
    // columns.
    const bool relationships = first.is_object() && first.contains("pred_id") && !first.contains("id");
    struct Column {
        double width;
        const char* title;
        std::vector<const char*> keys; // the first present one is printed
        bool centered;
    };
    std::vector<Column> columns;
    if (relationships) {
        columns = {{1.5, "Predecessor", {"pred_id"}, false},
                   {1.5, "Successor", {"succ_id"}, false},
                   {1.0, "Type", {"type"}, false},
                   {1.3, "Lag/Lead (d)", {"lag_days", "lead_days"}, true}};
    } else {
        columns = {{0.95, "Activity ID", {"id"}, false}, {3.0, "Activity Name", {"name"}, false}};
        if (has_key(items, "duration"))
            columns.push_back({0.75, "Duration (d)", {"duration"}, true});
        if (has_key(items, "tf_days"))
            columns.push_back({0.7, "Float (d)", {"tf_days"}, true});
        // One key adds all three finish columns, so forecast_finish and slip_days show as blank
        // cells in lists that lack them.
        if (has_key(items, "target_finish")) {
            columns.push_back({0.95, "Target Finish", {"target_finish"}, false});
            columns.push_back({0.95, "Forecast Finish", {"forecast_finish"}, false});
            columns.push_back({0.7, "Slip (d)", {"slip_days"}, true});
        }
    }
    std::vector<double> widths;
    QStringList titles;
    for (const Column& column : columns) {
        widths.push_back(column.width);
        titles << QString::fromUtf8(column.title);
    }
    Table table = grid_table(widths, titles, 8, 0.3, header_pad, body_pad);
    table.body_valign = Qt::AlignTop;
    for (const Doc& item : items) {
        std::vector<Cell> row;
        for (const Column& column : columns) {
            QString text;
            for (const char* key : column.keys)
                if (item.is_object() && item.contains(key)) {
                    text = value_text(item[key]);
                    break;
                }
            row.push_back(text_cell(text, cell_style(column.centered)));
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

// Only checks whose `passed` is a boolean false and whose `flagged` list is a non-empty array get
// a detail block. Checks showing N/A, passed checks and failed checks with nothing flagged are
// skipped.
void add_failed_detail(std::vector<Element>& out, const Doc& results)
{
    struct Group {
        const char* name;
        const char* prefix;
        const char* key;
    };
    const Group groups[] = {{"dcma", "DCMA #", "check"}, {"sq", "SQ-", "sq_check"}};
    // Blocks are collected first so that the page break and the "Failed Check Detail" heading are
    // added only when at least one block exists.
    std::vector<Element> blocks;
    for (const Group& group : groups) {
        const Doc& checks = member(member(results, group.name), "checks");
        if (!checks.is_array())
            continue;
        for (const Doc& check : checks) {
            const Doc& passed = member(check, "passed");
            const Doc& flagged = member(check, "flagged");
            if (!passed.is_boolean() || passed.get<bool>() || !flagged.is_array() || flagged.empty())
                continue;
            KeepTogether block;
            block.items.push_back(
                paragraph(QStringLiteral("%1%2  –  %3")
                              .arg(QString::fromUtf8(group.prefix), escape(text_member(check, group.key)),
                                   escape(text_member(check, "name"))),
                          h2()));
            const QString description = text_member(check, "description");
            if (!description.isEmpty())
                block.items.push_back(paragraph(escape(description), body()));
            const QString guidance = text_member(check, "guidance");
            if (!guidance.isEmpty()) {
                block.items.push_back(Spacer{4});
                Style style = tip();
                // Sets the light bulb image as the tip style's marker; this file sets no other
                // marker.
                style.marker = light_bulb();
                block.items.push_back(paragraph(escape(guidance), style));
            }
            block.items.push_back(Spacer{8});
            block.items.push_back(flagged_table(flagged));
            block.items.push_back(Spacer{0.2 * INCH});
            blocks.push_back(std::move(block));
        }
    }
    if (blocks.empty())
        return;
    out.push_back(PageBreak{});
    out.push_back(paragraph(QStringLiteral("Failed Check Detail"), h1()));
    out.push_back(rule(8));
    for (Element& block : blocks)
        out.push_back(std::move(block));
}

// ------------------------------------------------------------------------------------------------------ GAO, risk

QString capitalised_words(QString text)
{
    // Underscores become spaces and each word gets one capital letter with the rest in lower case,
    // so "data_INTEGRITY" becomes "Data Integrity". Runs of spaces leave empty words, which are
    // kept.
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

void add_gao(std::vector<Element>& out, const Doc& gao)
{
    out.push_back(PageBreak{});
    out.push_back(paragraph(QStringLiteral("GAO Schedule Assessment"), h2()));
    // A missing or null count prints "0" instead of a blank in the summary line.
    const auto count = [&gao](const char* key) {
        const QString text = text_member(gao, key);
        return text.isEmpty() ? QStringLiteral("0") : text;
    };
    out.push_back(paragraph(QStringLiteral("<b>Reliability score: %1%</b>  •  %2 pass  •  %3 fail  •  %4 review  •  "
                                           "%5 N/A")
                                .arg(escape(text_member(gao, "reliable_score")), count("passed"), count("failed"),
                                     count("review"), count("na")),
                            body()));
    // Only characteristics with a non-null score are listed, each as "name score%", joined by
    // BULLET. If none has a score, the line is left out.
    QStringList scored;
    const Doc& characteristics = member(gao, "characteristics");
    if (characteristics.is_array())
        for (const Doc& characteristic : characteristics)
            if (!member(characteristic, "score").is_null())
                scored << escape(text_member(characteristic, "name") + " " + text_member(characteristic, "score") +
                                 "%");
    if (!scored.isEmpty())
        out.push_back(paragraph(scored.join(BULLET), muted()));
    out.push_back(paragraph(QStringLiteral("Four characteristics of a reliable schedule per the U.S. GAO Schedule "
                                           "Assessment Guide, built on ten scheduling best practices."),
                            muted()));
    out.push_back(Spacer{0.12 * INCH});

    Table table =
        grid_table({0.45, 2.5, 1.5, 0.75, 1.55}, {"BP", "Best Practice", "Characteristic", "Status", "Metric"}, 9, 0.5,
                   {8, 8, 8, 8}, {5, 5, 8, 8});
    const Doc& practices = member(gao, "practices");
    if (practices.is_array())
        for (const Doc& practice : practices) {
            // Only the exact lower-case words pass, fail and review get their own label and
            // colours; any other status, or none, shows as N/A.
            const QString status = text_member(practice, "status");
            QString label = QStringLiteral("N/A");
            QColor fill(0xf1, 0xf0, 0xec), text(0x6b, 0x72, 0x80);
            if (status == QLatin1String("pass")) {
                label = QStringLiteral("PASS");
                fill = QColor(0xe8, 0xf5, 0xec);
                text = QColor(0x1a, 0x7a, 0x44);
            } else if (status == QLatin1String("fail")) {
                label = QStringLiteral("FAIL");
                fill = QColor(0xfd, 0xec, 0xea);
                text = QColor(0xb3, 0x26, 0x1e);
            } else if (status == QLatin1String("review")) {
                label = QStringLiteral("REVIEW");
                fill = QColor(0xee, 0xf4, 0xfb);
                text = QColor(0x1a, 0x5d, 0xa9);
            }
            Cell word = text_cell(label, plain(9, true, true, text));
            word.background = fill;
            table.rows.push_back({
                text_cell("#" + text_member(practice, "num"), number_style()),
                text_cell(text_member(practice, "name"), cell_style()),
                text_cell(capitalised_words(text_member(practice, "characteristic")), cell_style()),
                word,
                text_cell(text_member(practice, "metric"), cell_style()),
            });
        }
    out.push_back(table);
}

// Keeps the first ten characters, which is the date part of a yyyy-MM-dd timestamp. Non-strings
// and empty strings print as an em dash.
QString date_part(const Doc& value)
{
    const QString text = value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    return text.isEmpty() ? QStringLiteral("—") : text.left(10);
}

void add_montecarlo(std::vector<Element>& out, const Doc& risk)
{
    out.push_back(PageBreak{});
    out.push_back(paragraph(QStringLiteral("Monte Carlo Schedule Risk"), h2()));
    const Doc& dates = member(risk, "p_dates");
    const QString exposure = text_member(risk, "risk_exposure_days");
    // A missing rating prints as a dash and a missing exposure as 0, so the summary line always
    // has all six fields.
    out.push_back(
        paragraph(QStringLiteral("<b>Risk rating: %1</b> (exposure %2 days)  •  Baseline %3  •  P50 %4  •  "
                                 "P80 %5  •  P90 %6")
                      .arg(escape(text_member(risk, "risk_rating", QStringLiteral("—"))),
                           escape(exposure.isEmpty() ? QStringLiteral("0") : exposure),
                           escape(date_part(member(risk, "baseline_finish"))), escape(date_part(member(dates, "P50"))),
                           escape(date_part(member(dates, "P80"))), escape(date_part(member(dates, "P90")))),
                  body()));
    out.push_back(Spacer{0.12 * INCH});
    const Doc& register_ = member(risk, "risk_register");
    // An empty or missing register gets an explanatory line in place of an empty table, and the
    // section stops there.
    if (!register_.is_array() || register_.empty()) {
        out.push_back(paragraph(QStringLiteral("No risk-register items were defined for this run."), muted()));
        return;
    }
    out.push_back(paragraph(QStringLiteral("Risk Register"), body()));
    Table table = grid_table({2.6, 0.8, 1.0, 1.15, 1.05, 0.9},
                             {"Risk", "Prob %", "Occurred %", "Mean delay (d)", "Max delay (d)", "Activities"}, 9, 0.5,
                             {8, 8, 8, 8}, {5, 5, 8, 8});
    // Each figure uses 0 as the fallback passed to number_or and is formatted with general(), so a
    // missing probability prints as 0.
    const auto number = [](const Doc& entry, const char* key) {
        return QString::fromStdString(general(number_or(member(entry, key), 0.0)));
    };
    for (const Doc& entry : register_) {
        QString title = text_member(entry, "title");
        // Risks without a title are listed under their id; if both are missing the cell is blank.
        if (title.isEmpty())
            title = text_member(entry, "id");
        const Style centered = plain(9, false, true);
        table.rows.push_back({
            text_cell(title, cell_style()),
            text_cell(number(entry, "probability_pct"), centered),
            text_cell(number(entry, "occurred_pct"), centered),
            text_cell(number(entry, "mean_delay_days"), centered),
            text_cell(number(entry, "max_delay_days"), centered),
            text_cell(number(entry, "activities"), centered),
        });
    }
    out.push_back(table);
}

// ------------------------------------------------------------------------------------------------------ notes

void add_notes(std::vector<Element>& out, const Doc& notes)
{
    out.push_back(PageBreak{});
    out.push_back(paragraph(QStringLiteral("Activity Notes"), h1()));
    out.push_back(rule(10));
    // The count picks the ending, so 1 gives "1 activity" and 3 gives "3 activities".
    out.push_back(paragraph(QStringLiteral("%1 activit%2 with notes attached.")
                                .arg(notes.size())
                                .arg(notes.size() == 1 ? QStringLiteral("y") : QStringLiteral("ies")),
                            body()));
    out.push_back(Spacer{8});
    std::vector<std::pair<std::string, std::string>> sorted;
    for (auto it = notes.begin(); it != notes.end(); ++it)
        sorted.emplace_back(it.key(), it->is_string() ? it->get<std::string>() : dump_json(*it, -1));
    std::sort(sorted.begin(), sorted.end()); // code points of UTF-8 sort as bytes do
    Table table = grid_table({1.2, 6.0}, {"Activity", "Note"}, 9, 0.4, {4, 3, 6, 6}, {4, 3, 6, 6});
    table.body_valign = Qt::AlignTop;
    for (const auto& [code, note] : sorted) {
        // Line breaks become <br/> only after escaping, so the inserted markup is not escaped.
        // "\r\n" is replaced before a lone "\n" so that a CRLF gives one break and no stray
        // carriage return.
        QString text = escape(note);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("<br/>"));
        text.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
        // The note cell is built directly instead of through text_cell, which would escape the
        // <br/> markup a second time.
        table.rows.push_back({text_cell(QString::fromStdString(code), plain(9)), Cell{text, plain(9), {}}});
    }
    out.push_back(table);
}

} // namespace

void generate_pdf(const Doc& results, const std::string& output_path, const engine::ScheduleReader* reader)
{
    const Doc& dcma = member(results, "dcma");
    const Doc& sq = member(results, "sq");
    // Both groups must be objects before anything is built; missing scores and counts inside them
    // are caught later by add_cover.
    if (!dcma.is_object() || !sq.is_object())
        throw UserError("The analysis has no DCMA or Schedule Quality results to report");
    const QString project = text_member(dcma, "project_name", QStringLiteral("Unknown"));
    const QString date = text_member(dcma, "data_date");

    std::vector<Element> flow;
    add_cover(flow, results, project, date);
    if (toggle(results, "include_glossary")) {
        flow.push_back(PageBreak{});
        add_guide(flow);
    }
    // These headings and tables always follow the cover, or the guide when it is on; there is no
    // toggle for them.
    flow.push_back(paragraph(QStringLiteral("DCMA 14-Point Assessment"), h2()));
    flow.push_back(check_table(member(dcma, "checks"), QStringLiteral("#"), "check"));
    flow.push_back(Spacer{0.2 * INCH});
    flow.push_back(paragraph(QStringLiteral("Schedule Quality Group"), h2()));
    flow.push_back(check_table(member(sq, "checks"), QStringLiteral("SQ-"), "sq_check"));

    const Doc& gao = member(results, "gao");
    // GAO and Monte Carlo pages appear whenever their objects are non-empty, because neither has a
    // report toggle.
    if (gao.is_object() && !gao.empty())
        add_gao(flow, gao);
    const Doc& risk = member(results, "montecarlo");
    if (risk.is_object() && !risk.empty())
        add_montecarlo(flow, risk);
    add_failed_detail(flow, results);

    // Moves each section's elements onto the end of the flow, so sections appear in the order of
    // the calls below.
    const auto append = [&flow](std::vector<Element> section) {
        for (Element& element : section)
            flow.push_back(std::move(element));
    };
    if (toggle(results, "include_manpower"))
        append(manpower_section(member(results, "manpower")));
    if (toggle(results, "include_cost"))
        append(cost_section(member(results, "cost")));
    // The Gantt section needs the schedule itself, so it is left out without a reader even when
    // its toggle is on.
    if (toggle(results, "include_gantt") && reader)
        append(gantt_section(*reader));
    const Doc& comparison = member(results, "comparison");
    if (toggle(results, "include_comparison") && comparison.is_object() && !comparison.empty())
        append(comparison_section(comparison, member(results, "finish_movement")));
    const Doc& trend = member(results, "trend");
    const Doc& revisions = member(trend, "revisions");
    // The two-revision check here keeps a trend page from showing only trend_section's "requires
    // at least two revisions" message.
    if (toggle(results, "include_trend") && revisions.is_array() && revisions.size() >= 2)
        append(trend_section(trend));
    const Doc& notes = member(results, "annotations");
    if (toggle(results, "include_annotations") && notes.is_object() && !notes.empty())
        add_notes(flow, notes);

    PageSetup setup;
    setup.size = QPageSize(QPageSize::Letter);
    setup.margin_top = 0.7 * INCH;
    setup.margin_bottom = 0.55 * INCH;
    setup.margin_left = setup.margin_right = 0.5 * INCH;
    setup.title = QStringLiteral("Corvalith – ") + project;
    setup.author = QStringLiteral("Corvalith");
    setup.decorate = page_decoration(results, project, date);
    // The whole element list is laid out and written in this one call, with `decorate` run for
    // each page.
    write_pdf(output_path, setup, flow);
}

} // namespace corvalith::reports

// The risk report as an A4 PDF: the summary, the chart pictures, the criticality table, the narrative and the
// glossary, with the confidentiality footer on every page.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegularExpression>

#include <functional>
#include <string>
#include <vector>

#include "charts/risk_figures.h"
#include "common/errors.h"
#include "reports/pdf_flow.h"
#include "reports/pdf_styles.h"
#include "reports/risk_exports.h"
#include "reports/risk_texts.h"

namespace corvalith::reports {

using namespace pdf;

namespace {

// Lays out the risk report as a flow of PDF elements and hands it to write_pdf with an A4 page
// setup and a footer callback. export_pdf first checks that a Qt GUI application exists, then
// appends the title block, the summary table, the chart pictures, a page break, the criticality
// table, the narrative and the glossary. The chart pictures are painted into images up front by
// the charts module, from data pulled out of the result. Paragraph texts are markup, so every text
// from the result or risk_texts is escaped before tags are added around it.
constexpr double MM = 72.0 / 25.4;
constexpr double PICTURE_WIDTH = 168 * MM;
// Pictures keep a 0.42 ratio, about 70.6 mm tall at 168 mm wide.
constexpr double PICTURE_HEIGHT = 0.42 * PICTURE_WIDTH;
constexpr std::size_t CRITICALITY_ROWS = 20;
constexpr qsizetype CRITICALITY_NAME_CHARS = 48;

const QColor INK{risk_texts::INK};
const QColor SLATE{risk_texts::SLATE};
const QColor CAPTION_COLOR{0x64, 0x74, 0x8b};
const QColor FOOTER_COLOR{0x94, 0xa3, 0xb8};
const QColor GRID_COLOR{0xe2, 0xe8, 0xf0};
const QColor ROW_TINT{0xf8, 0xfa, 0xfc};
const QColor INTRODUCTION_FILL{0xf1, 0xf5, 0xf9};

// Leading is 1.3 times the size, e.g. 12.35 points for 9.5-point body text.
Style text_style(double size, const QColor& color, bool bold = false)
{
    Style style;
    style.size = size;
    style.leading = size * 1.3;
    style.color = color;
    style.bold = bold;
    return style;
}

Style heading()
{
    Style style = text_style(14, INK, true);
    style.space_before = 14;
    style.space_after = 6;
    return style;
}

Style caption()
{
    Style style = text_style(8.5, CAPTION_COLOR);
    style.space_after = 4;
    return style;
}

Style body_text()
{
    Style style = text_style(9.5, SLATE);
    style.space_after = 4;
    return style;
}

QString text_of(const Doc& value)
{
    return value_text(value);
}

// ------------------------------------------------------------------------------------------------------ pictures

struct ChartPicture {
    // A key of risk_texts::CHARTS; add_charts looks the picture's title and caption up by it.
    std::string key;
    QImage image;
};

// Keeps only the string entries of raw_finish_sample, in their order, skipping any others.
std::vector<std::string> finish_sample(const Doc& result)
{
    std::vector<std::string> sample;
    const Doc& values = member(result, "raw_finish_sample");
    if (values.is_array())
        for (const Doc& value : values)
            if (value.is_string())
                sample.push_back(value.get<std::string>());
    return sample;
}

// Collects baseline_float from each activity record that has a numeric one; records without it add
// nothing.
std::vector<double> baseline_floats(const Doc& result)
{
    std::vector<double> floats;
    const Doc& stats = member(result, "activity_stats");
    if (stats.is_array())
        for (const Doc& record : stats)
            if (const Doc& value = member(record, "baseline_float"); value.is_number())
                floats.push_back(value.get<double>());
    return floats;
}

// The pictures the result has data for, in the order of the report.
std::vector<ChartPicture> chart_pictures(const Doc& result)
{
    using namespace charts;
    std::vector<ChartPicture> pictures;
    const Doc& baseline = member(result, "baseline_finish");
    // Missing percentiles are passed as empty text rather than the dash, and a non-string baseline
    // as empty text.
    const FinishSample sample = FinishSample::of(
        finish_sample(result), risk_texts::percentile(result, "P50", ""), risk_texts::percentile(result, "P80", ""),
        risk_texts::percentile(result, "P90", ""), baseline.is_string() ? baseline.get<std::string>() : std::string());
    // Both the histogram and the completion curve need finish days; with none, neither is drawn.
    if (!sample.days.empty()) {
        // The painter lambdas hold references to this function's locals, so they are valid only
        // while it runs.
        pictures.push_back({"histogram", risk_figure(9, 3.6, [&sample](QPainter& painter, const QRectF& bounds) {
                                paint_finish_histogram(painter, bounds, sample);
                            })});
        pictures.push_back({"scurve", risk_figure(9, 3.6, [&sample](QPainter& painter, const QRectF& bounds) {
                                paint_completion_curve(painter, bounds, sample);
                            })});
    }
    // The tornado comes from top_by_ssi, and float_hist only when some activity has a numeric
    // float; criticality is never a picture here, since it appears as a table.
    const std::vector<RiskDriver> drivers = risk_drivers(member(result, "top_by_ssi"));
    if (!drivers.empty())
        pictures.push_back({"tornado", risk_figure(9, 4.4, [&drivers](QPainter& painter, const QRectF& bounds) {
                                paint_risk_drivers(painter, bounds, drivers);
                            })});
    const std::vector<double> floats = baseline_floats(result);
    if (!floats.empty())
        pictures.push_back({"float_hist", risk_figure(9, 3.4, [&floats](QPainter& painter, const QRectF& bounds) {
                                paint_float_histogram(painter, bounds, floats);
                            })});
    return pictures;
}

// ------------------------------------------------------------------------------------------------------ sections

void add_title(std::vector<Element>& out, const Doc& result)
{
    Style title = text_style(20, INK, true);
    title.space_after = 4;
    out.push_back(paragraph(QStringLiteral("Monte Carlo Schedule Risk Analysis"), title));

    // Optional client and preparer are left out with their separators when empty; the line break
    // puts the date on a second line.
    QString line = escape(risk_texts::project_name(result));
    if (const std::string client = risk_texts::client(result); !client.empty())
        line += QStringLiteral(" — ") + escape(client);
    line += QStringLiteral("<br/>") + escape(risk_texts::report_date(result));
    if (const std::string author = risk_texts::prepared_by(result); !author.empty())
        line += QStringLiteral(" · Prepared by ") + escape(author);
    Style subtitle = text_style(10, CAPTION_COLOR);
    subtitle.space_after = 10;
    out.push_back(paragraph(line, subtitle));

    // The introduction is body text on a shaded fill, padded 6 points top and bottom and 8 at the
    // sides.
    Style introduction = body_text();
    introduction.background = INTRODUCTION_FILL;
    introduction.pad_top = introduction.pad_bottom = 6;
    introduction.pad_left = introduction.pad_right = 8;
    introduction.space_after = 10;
    out.push_back(
        paragraph(QStringLiteral("<b>What this report is.</b> ") + escape(QString::fromUtf8(risk_texts::INTRODUCTION)),
                  introduction));
}

// Escapes the text when the cell is built, so no cell carries markup from the result; the third
// member is left empty.
Cell cell(const QString& text, const Style& style)
{
    return Cell{escape(text), style, {}};
}

// Widths come in millimetres and are converted to points; the header row is the table's first row,
// marked as its one header row, in white bold on ink.
Table table_of(const std::vector<double>& widths_mm, const QStringList& header, double size)
{
    Table table;
    for (const double width : widths_mm)
        table.widths.push_back(width * MM);
    std::vector<Cell> titles;
    for (const QString& title : header)
        titles.push_back(cell(title, text_style(size, Qt::white, true)));
    table.rows.push_back(std::move(titles));
    table.header_rows = 1;
    table.header_background = INK;
    table.header_padding = table.body_padding = {3, 3, 4, 4};
    table.grid = 0.4;
    table.box = 0.4;
    table.grid_color = GRID_COLOR;
    table.align = Qt::AlignLeft;
    return table;
}

void add_summary(std::vector<Element>& out, const Doc& result)
{
    constexpr double SIZE = 8.5;
    // 33 + 30 + 105 = 168 mm, the same width as the chart pictures.
    Table table = table_of({33, 30, 105}, {"Metric", "Value", "What it means"}, SIZE);
    const std::string rating = text_of(member(result, "risk_rating")).toStdString();
    // Entries are read by card position, so they must follow the order of risk_texts::CARDS, whose
    // last card is the rating.
    const QString values[] = {
        QString::fromStdString(risk_texts::baseline_finish(result)),
        QString::fromStdString(risk_texts::percentile(result, "P50")),
        QString::fromStdString(risk_texts::percentile(result, "P80")),
        text_of(member(result, "risk_exposure_days")) + QStringLiteral(" days"),
        QString::fromStdString(rating),
    };
    for (std::size_t i = 0; i < risk_texts::CARDS.size(); ++i) {
        const risk_texts::Card& card = risk_texts::CARDS[i];
        // Only the last card is coloured: rating_color gives a hex text that QColor parses, teal
        // for an empty or unknown rating.
        const bool is_rating = i + 1 == risk_texts::CARDS.size();
        const Style value =
            is_rating ? text_style(SIZE, QColor(QString::fromStdString(risk_texts::rating_color(rating))), true)
                      : text_style(SIZE, SLATE);
        table.rows.push_back({cell(QString::fromStdString(card.label), text_style(SIZE, INK, true)),
                              cell(values[i], value),
                              cell(QString::fromStdString(card.help), text_style(SIZE, SLATE))});
    }
    out.push_back(std::move(table));
}

void add_charts(std::vector<Element>& out, const Doc& result)
{
    out.push_back(paragraph(QStringLiteral("Risk Charts"), heading()));
    Style title = text_style(11, SLATE, true);
    title.space_before = 8;
    title.space_after = 2;
    // The temporary vector lives for the whole loop; the non-const reference lets each image be
    // moved into its Image element.
    for (ChartPicture& picture : chart_pictures(result)) {
        // Every key chart_pictures produces has an entry in risk_texts::CHARTS, so text is found
        // for each.
        const risk_texts::ChartText* text = risk_texts::chart_text(picture.key);
        // Holds title, caption, picture and a 6-point spacer as one block.
        KeepTogether block;
        block.items.push_back(paragraph(escape(text->pdf_title), title));
        block.items.push_back(paragraph(escape(text->caption), caption()));
        block.items.push_back(Image{std::move(picture.image), PICTURE_WIDTH, PICTURE_HEIGHT});
        block.items.push_back(Spacer{6});
        out.push_back(std::move(block));
    }
}

void add_criticality(std::vector<Element>& out, const Doc& result)
{
    out.push_back(paragraph(QStringLiteral("Criticality Index — Top 20 Activities"), heading()));
    // criticality has an entry in CHARTS, so the lookup returns its caption.
    out.push_back(paragraph(escape(risk_texts::chart_text("criticality")->caption), caption()));
    constexpr double SIZE = 8;
    // 20 + 78 + 28 + 18 + 16 = 160 mm; unlike the page, there is no baseline duration column.
    Table table = table_of({20, 78, 28, 18, 16}, {"ID", "Activity", "Trade", "CI %", "SSI"}, SIZE);
    // Body rows alternate between white and the light tint.
    table.body_backgrounds = {Qt::white, ROW_TINT};
    const Doc& top = member(result, "top_by_ci");
    const Style style = text_style(SIZE, SLATE);
    // At most 20 records, in their given order; a non-array top_by_ci leaves only the header row.
    if (top.is_array())
        for (std::size_t i = 0; i < top.size() && i < CRITICALITY_ROWS; ++i) {
            const Doc& record = top[i];
            // Names are cut to 48 characters by first_chars before cell escapes them.
            table.rows.push_back(
                {cell(text_of(member(record, "task_code")), style),
                 cell(charts::first_chars(text_of(member(record, "name")), CRITICALITY_NAME_CHARS), style),
                 cell(text_of(member(record, "trade")), style),
                 cell(text_of(member(record, "ci_pct")) + QStringLiteral("%"), style),
                 cell(text_of(member(record, "ssi")), style)});
        }
    out.push_back(std::move(table));
}

// Markdown read a line at a time: headings, bullets, bold and italics; everything else is plain text.
QString inline_markup(const QString& line)
{
    static const QRegularExpression BOLD(QStringLiteral("\\*\\*(.+?)\\*\\*"));
    // The lookarounds reject markers next to word characters or stars and markers that touch a
    // space on their inner side, so file_name_here and 2 * 3 stay plain while *weather* becomes
    // <i>weather</i>.
    static const QRegularExpression ITALIC(QStringLiteral("(?<![\\w*])[*_](?![\\s*_])(.+?)(?<![\\s*_])[*_](?![\\w*])"));
    // Escapes first, so text such as a < b cannot become markup and the tags added next are not
    // escaped.
    QString text = escape(line);
    // Bold runs first so the ** pairs are gone before the single-marker italic pattern looks for a
    // star or underscore.
    text.replace(BOLD, QStringLiteral("<b>\\1</b>"));
    text.replace(ITALIC, QStringLiteral("<i>\\1</i>"));
    return text;
}

void add_narrative(std::vector<Element>& out, const Doc& result)
{
    out.push_back(paragraph(QStringLiteral("Analysis Narrative"), heading()));
    // The whole text is trimmed, so a narrative of only blank lines gets the italic placeholder.
    const QString narrative = text_of(member(result, "narrative_markdown")).trimmed();
    if (narrative.isEmpty()) {
        Style style = body_text();
        style.italic = true;
        out.push_back(paragraph(escape(QString::fromUtf8(risk_texts::NO_NARRATIVE)), style));
        return;
    }
    // One to six hashes then whitespace make a heading, e.g. ## Key risks becomes the 11-point
    // bold line Key risks; seven hashes match nothing and stay plain text.
    static const QRegularExpression HEADING(QStringLiteral("^#{1,6}\\s+"));
    static const QRegularExpression BULLET(QStringLiteral("^[-*+]\\s+"));
    for (const QString& raw : narrative.split(QLatin1Char('\n'))) {
        // Each line is trimmed too, which drops a trailing carriage return and lets indented
        // markers match; empty lines are skipped, since paragraph spacing comes from the styles.
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (const auto match = HEADING.match(line); match.hasMatch()) {
            Style style = text_style(11, INK, true);
            style.space_before = 6;
            style.space_after = 2;
            out.push_back(paragraph(inline_markup(line.mid(match.capturedLength())), style));
        } else if (const auto bullet = BULLET.match(line); bullet.hasMatch()) {
            Style style = body_text();
            style.pad_left = 10;
            // The marker and its spaces are replaced by a bullet sign, indented 10 points, e.g. -
            // Rain delays becomes • Rain delays.
            out.push_back(paragraph(QStringLiteral("• ") + inline_markup(line.mid(bullet.capturedLength())), style));
        } else {
            out.push_back(paragraph(inline_markup(line), body_text()));
        }
    }
}

void add_glossary(std::vector<Element>& out)
{
    out.push_back(paragraph(QStringLiteral("What the terms mean"), heading()));
    // Each term becomes one paragraph: its name in bold with a full stop, then the definition.
    for (const risk_texts::Term& term : risk_texts::GLOSSARY)
        out.push_back(
            paragraph(QStringLiteral("<b>%1.</b> %2").arg(escape(term.term), escape(term.definition)), body_text()));
}

std::function<void(Canvas&, int)> footer(double page_width)
{
    // Returns a callback that the page setup holds and write_pdf calls with each page's canvas and
    // number; the text is centred on page_width / 2 at 12 mm, about 34 points.
    return [page_width](Canvas& canvas, int page) {
        canvas.text(page_width / 2, 12 * MM,
                    QStringLiteral("Confidential — Schedule Risk Analysis      Page %1").arg(page), 8, FOOTER_COLOR,
                    Anchor::CENTER);
    };
}

} // namespace

std::string export_pdf(const Doc& result, const std::string& path)
{
    // Checks for a GUI application before any layout, since the pictures and the PDF need its
    // fonts; without one, a UserError naming path is thrown and nothing is written.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        throw UserError("Could not write the PDF " + path +
                        ": the PDF writer and the chart pictures need Qt's GUI application for their fonts, and none "
                        "is running (start the program with a display or QT_QPA_PLATFORM=offscreen)");
    std::vector<Element> flow;
    add_title(flow, result);
    add_summary(flow, result);
    add_charts(flow, result);
    // The break starts the criticality table, narrative and glossary on a fresh page after the
    // charts.
    flow.push_back(PageBreak{});
    add_criticality(flow, result);
    add_narrative(flow, result);
    add_glossary(flow);

    PageSetup setup;
    setup.size = QPageSize(QPageSize::A4);
    // 16 mm is about 45.4 points; the bottom margin is 18 mm, about 51 points.
    setup.margin_top = setup.margin_left = setup.margin_right = 16 * MM;
    setup.margin_bottom = 18 * MM;
    setup.title =
        QStringLiteral("Schedule Risk Analysis — ") + QString::fromStdString(risk_texts::project_name(result));
    setup.author = QStringLiteral("Corvalith");
    // The A4 width in points, about 595, puts the footer's centre near 297.6.
    setup.decorate = footer(setup.size.size(QPageSize::Point).width());
    write_pdf(path, setup, flow);
    return path;
}

} // namespace corvalith::reports

/*
 * Builds the paragraph, cell and table styles of the PDF report from the shared colour constants,
 * and turns analysis values into the text the report prints. Each style function starts from a
 * default Style and sets only what differs, so unset fields keep the defaults that body() returns
 * unchanged.
 */
#include "reports/pdf_styles.h"

#include <cmath>

#include "common/numbers.h"

namespace corvalith::reports::pdf {

Style h1()
{
    Style style;
    style.size = 20;
    style.leading = 24;
    style.bold = true;
    style.color = HEADER_COLOR;
    style.space_after = 6;
    return style;
}

Style h2()
{
    Style style;
    style.size = 13;
    style.leading = 16;
    style.bold = true;
    style.color = HEADER_COLOR;
    style.space_before = 14;
    style.space_after = 4;
    return style;
}

Style body()
{
    return Style{};
}

Style muted()
{
    Style style;
    style.size = 8;
    style.leading = 11;
    style.color = MUTED_COLOR;
    return style;
}

Style tip()
{
    Style style;
    style.color = QColor(0x15, 0x57, 0x24);
    style.background = QColor(0xd4, 0xed, 0xda);
    style.pad_top = style.pad_bottom = 4;
    style.pad_left = style.pad_right = 8;
    return style;
}

Style cell_style(bool centered)
{
    Style style;
    style.size = 8;
    style.leading = 10;
    style.color = CELL_COLOR;
    if (centered)
        style.align = Qt::AlignHCenter;
    return style;
}

Style plain(double size, bool bold, bool centered, const QColor& color)
{
    Style style;
    style.size = size;
    // Leading is 1.2 times the size, so 10 pt text gets 12 pt leading.
    style.leading = size * 1.2;
    style.bold = bold;
    style.color = color;
    if (centered)
        style.align = Qt::AlignHCenter;
    return style;
}

Paragraph paragraph(const QString& markup, const Style& style)
{
    return Paragraph{markup, style};
}

Rule rule(double space_after)
{
    return Rule{1, BORDER_COLOR, space_after};
}

Table grid_table(const std::vector<double>& widths_inches, const QStringList& header, double header_size, double grid,
                 Padding header_padding, Padding body_padding)
{
    Table table;
    // Widths come in inches and are stored in points, 72 per inch: 1.5 becomes 108.
    for (double width : widths_inches)
        table.widths.push_back(width * INCH);
    std::vector<Cell> labels;
    for (const QString& label : header)
        labels.push_back(Cell{escape(label), plain(header_size, true, true, Qt::white), {}});
    table.rows.push_back(std::move(labels));
    table.header_rows = 1;
    table.header_background = HEADER_COLOR;
    table.body_backgrounds = {Qt::white, ALT_ROW_COLOR};
    table.grid = grid;
    table.header_padding = header_padding;
    table.body_padding = body_padding;
    return table;
}

QString value_text(const Doc& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    // Integers are tested before the general number case, so 5 prints through QString::number as 5
    // while other numbers go through shortest().
    if (value.is_number_integer())
        return QString::number(value.get<std::int64_t>());
    if (value.is_number())
        return QString::fromStdString(shortest(value.get<double>()));
    // Null, arrays and objects fall through to an empty string.
    return {};
}

QString signed_text(double value, int places)
{
    const QString digits = QString::fromStdString(fixed(value, places));
    // Anything not already led by a minus gets a plus, so a zero result is signed with a plus too.
    return digits.startsWith(QLatin1Char('-')) ? digits : QStringLiteral("+") + digits;
}

QString whole_text(double value)
{
    return QString::fromStdString(fixed(value, 0));
}

} // namespace corvalith::reports::pdf

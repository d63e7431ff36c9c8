#include "reports/pdf_flow.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "common/errors.h"
#include "common/files.h"

namespace corvalith::reports::pdf {

namespace {

constexpr int RESOLUTION = 720; // device units per inch: 10 per point, fine enough for exact text placement
constexpr double K = RESOLUTION / 72.0;

QFont base_font(double size, bool bold, bool italic)
{
    QFont font(QString::fromLatin1(FONT_FAMILY));
    font.setPointSizeF(size);
    font.setBold(bold);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

// ------------------------------------------------------------------------------------------------------ markup

struct Markup {
    QString text;
    QList<QTextLayout::FormatRange> formats;
};

QString entity(const QString& name)
{
    if (name == QLatin1String("amp"))
        return QStringLiteral("&");
    if (name == QLatin1String("lt"))
        return QStringLiteral("<");
    if (name == QLatin1String("gt"))
        return QStringLiteral(">");
    if (name == QLatin1String("quot"))
        return QStringLiteral("\"");
    if (name == QLatin1String("nbsp"))
        return QString(QChar(0x00a0));
    return {};
}

QString attribute(const QString& tag, const QString& name)
{
    const qsizetype at = tag.indexOf(name + QLatin1Char('='));
    if (at < 0)
        return {};
    qsizetype start = at + name.size() + 1;
    const QChar quote = start < tag.size() ? tag[start] : QChar();
    if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
        ++start;
        const qsizetype end = tag.indexOf(quote, start);
        return tag.mid(start, end < 0 ? -1 : end - start);
    }
    qsizetype end = start;
    while (end < tag.size() && !tag[end].isSpace())
        ++end;
    return tag.mid(start, end - start);
}

// Reads the markup into plain text and the formats of its runs. Unknown tags are dropped; a "<" that opens no tag
// prints as itself.
Markup parse(const QString& markup)
{
    struct State {
        bool bold = false, italic = false;
        QColor color;
        double size = 0;
    };
    Markup out;
    std::vector<State> stack{State{}};
    std::vector<QString> open_tags;
    qsizetype run_start = 0;
    const auto close_run = [&] {
        const State& state = stack.back();
        const qsizetype length = out.text.size() - run_start;
        if (length > 0 && (state.bold || state.italic || state.color.isValid() || state.size > 0)) {
            QTextCharFormat format;
            if (state.bold)
                format.setFontWeight(QFont::Bold);
            if (state.italic)
                format.setFontItalic(true);
            if (state.color.isValid())
                format.setForeground(state.color);
            if (state.size > 0)
                format.setFontPointSize(state.size);
            out.formats.append({static_cast<int>(run_start), static_cast<int>(length), format});
        }
        run_start = out.text.size();
    };

    for (qsizetype i = 0; i < markup.size();) {
        const QChar c = markup[i];
        if (c == QLatin1Char('&')) {
            const qsizetype end = markup.indexOf(QLatin1Char(';'), i);
            const QString name = end > i && end - i <= 8 ? markup.mid(i + 1, end - i - 1) : QString();
            const QString decoded = entity(name);
            if (!decoded.isEmpty()) {
                out.text += decoded;
                i = end + 1;
                continue;
            }
            out.text += c;
            ++i;
            continue;
        }
        if (c == QLatin1Char('<')) {
            const qsizetype end = markup.indexOf(QLatin1Char('>'), i);
            const QString tag = end > i ? markup.mid(i + 1, end - i - 1).trimmed() : QString();
            const QString name = tag.section(QLatin1Char(' '), 0, 0).toLower().remove(QLatin1Char('/'));
            const bool closing = tag.startsWith(QLatin1Char('/'));
            static const QStringList known{"b", "i", "font", "br"};
            if (end < 0 || !known.contains(name)) {
                out.text += c;
                ++i;
                continue;
            }
            i = end + 1;
            if (name == QLatin1String("br")) {
                out.text += QChar::LineSeparator;
                continue;
            }
            close_run();
            if (closing) {
                if (stack.size() > 1)
                    stack.pop_back();
                continue;
            }
            State state = stack.back();
            if (name == QLatin1String("b"))
                state.bold = true;
            else if (name == QLatin1String("i"))
                state.italic = true;
            else {
                const QColor color(attribute(tag, QStringLiteral("color")));
                if (color.isValid())
                    state.color = color;
                bool ok = false;
                const double size = attribute(tag, QStringLiteral("size")).toDouble(&ok);
                if (ok && size > 0)
                    state.size = size;
            }
            stack.push_back(state);
            continue;
        }
        out.text += c;
        ++i;
    }
    close_run();
    return out;
}

// ------------------------------------------------------------------------------------------------------ text

// A text laid out at a width: its lines, each `advance` points below the previous one.
struct TextBlock {
    std::shared_ptr<QTextLayout> layout;
    std::vector<double> advances; // per line, points
    QColor color;
    double height() const
    {
        double total = 0;
        for (double advance : advances)
            total += advance;
        return total;
    }
};

TextBlock lay_out(const QString& markup, const Style& style, double width, QPaintDevice* device)
{
    Markup parsed = parse(markup);
    auto layout = std::make_shared<QTextLayout>(parsed.text, base_font(style.size, style.bold, style.italic), device);
    layout->setFormats(parsed.formats);
    QTextOption option;
    option.setWrapMode(style.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setAlignment(style.align);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    TextBlock block{layout, {}, style.color};
    const double leading = style.leading * K;
    double y = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(std::max(1.0, width * K));
        const double advance = std::max(leading, line.height());
        line.setPosition(QPointF(0, y + (advance - line.height()) / 2));
        y += advance;
        block.advances.push_back(advance / K);
    }
    layout->endLayout();
    return block;
}

// ------------------------------------------------------------------------------------------------------ canvas

class PainterCanvas : public Canvas
{
public:
    PainterCanvas(QPainter& painter, QPointF origin) : _p(painter), _origin(origin) {}

    void rect(double x, double y, double width, double height, const QColor& fill) override
    {
        _p.fillRect(QRectF(at(x, y + height), QSizeF(width * K, height * K)), fill);
    }

    void line(double x1, double y1, double x2, double y2, double width, const QColor& color,
              const std::vector<double>& dash) override
    {
        if (width <= 0)
            return;
        _p.setPen(pen(width, color, dash));
        _p.drawLine(at(x1, y1), at(x2, y2));
    }

    void polyline(const std::vector<QPointF>& points, double width, const QColor& color) override
    {
        if (points.size() < 2 || width <= 0)
            return;
        QPolygonF shape;
        for (const QPointF& point : points)
            shape << at(point.x(), point.y());
        QPen stroke = pen(width, color, {});
        stroke.setJoinStyle(Qt::RoundJoin);
        _p.setPen(stroke);
        _p.setBrush(Qt::NoBrush);
        _p.drawPolyline(shape);
    }

    void circle(double cx, double cy, double radius, const QColor& fill) override
    {
        _p.setPen(Qt::NoPen);
        _p.setBrush(fill);
        _p.drawEllipse(at(cx, cy), radius * K, radius * K);
        _p.setBrush(Qt::NoBrush);
    }

    void text(double x, double y, const QString& text, double size, const QColor& color, Anchor anchor,
              bool bold) override
    {
        const QFont font = base_font(size, bold, false);
        double left = x * K;
        if (anchor != Anchor::LEFT) {
            const double advance = QFontMetricsF(font, _p.device()).horizontalAdvance(text);
            left -= anchor == Anchor::RIGHT ? advance : advance / 2;
        }
        _p.setFont(font);
        _p.setPen(color);
        _p.drawText(QPointF(_origin.x() + left, _origin.y() - y * K), text);
    }

private:
    QPointF at(double x, double y) const { return {_origin.x() + x * K, _origin.y() - y * K}; }

    static QPen pen(double width, const QColor& color, const std::vector<double>& dash)
    {
        QPen stroke(color, width * K);
        stroke.setCapStyle(Qt::FlatCap);
        if (!dash.empty()) {
            QList<qreal> pattern;
            for (double length : dash)
                pattern << length / width; // Qt counts dashes in pen widths
            stroke.setDashPattern(pattern);
        }
        return stroke;
    }

    QPainter& _p;
    QPointF _origin; // the drawing's bottom-left corner, device units
};

// ------------------------------------------------------------------------------------------------------ layout

class Flow
{
public:
    Flow(QPdfWriter& writer, QPainter& painter, const PageSetup& setup)
        : _writer(writer), _p(painter), _setup(setup), _page_size(setup.size.size(QPageSize::Point)),
          _frame_width(_page_size.width() - setup.margin_left - setup.margin_right),
          _frame_height(_page_size.height() - setup.margin_top - setup.margin_bottom)
    {
        decorate();
    }

    int pages() const { return _page; }

    void place(const Element& element)
    {
        std::visit([this](const auto& item) { put(item); }, element);
    }

private:
    // ----------------------------------------------------------------------- pages

    void decorate()
    {
        if (!_setup.decorate)
            return;
        _p.save();
        PainterCanvas canvas(_p, QPointF(0, _page_size.height() * K));
        _setup.decorate(canvas, _page);
        _p.restore();
    }

    void new_page()
    {
        if (!_writer.newPage())
            throw UserError("The PDF writer could not start page " + std::to_string(_page + 1));
        ++_page;
        _y = 0;
        _used = false;
        decorate();
    }

    double room() const { return _frame_height - _y; }
    bool at_top() const { return !_used; }
    // Device position of a point of the text frame (x from its left edge, y from its top).
    QPointF frame_at(double x, double y) const { return {(_setup.margin_left + x) * K, (_setup.margin_top + y) * K}; }
    // Makes room for `height` points, on a new page when this one is short of it (and not empty).
    void need(double height)
    {
        if (height > room() + 1e-6 && !at_top())
            new_page();
    }

    // ----------------------------------------------------------------------- measuring

    // The height of an element, or any height above `limit` once it is known to exceed it (a block taller than a
    // page flows on whatever its height, so a long table need not be measured to its end).
    double measure(const Element& element, double limit) const
    {
        return std::visit(
            [this, limit](const auto& item) {
                if constexpr (std::is_same_v<std::decay_t<decltype(item)>, Table>)
                    return height_of(item, limit);
                else
                    return height_of(item);
            },
            element);
    }
    double height_of(const Paragraph& item) const
    {
        const Style& s = item.style;
        const double inner = _frame_width - s.pad_left - s.pad_right - marker_width(s);
        return s.space_before + s.pad_top + lay_out(item.markup, s, inner, &_writer).height() + s.pad_bottom +
               s.space_after;
    }
    // The marker's square and two blanks after it.
    double marker_width(const Style& s) const
    {
        if (s.marker.isNull())
            return 0;
        return s.size + QFontMetricsF(base_font(s.size, s.bold, s.italic), &_writer).horizontalAdvance("  ") / K;
    }
    double height_of(const Spacer& item) const { return item.height; }
    double height_of(const PageBreak&) const { return 0; }
    double height_of(const Rule& item) const { return item.thickness + item.space_after; }
    double height_of(const Image& item) const { return item.height; }
    double height_of(const Drawing& item) const { return item.height; }
    double height_of(const Table& given, double limit) const
    {
        const Table item = fitted(given);
        double total = 0;
        for (std::size_t r = 0; r < item.rows.size() && total <= limit; ++r)
            total += row_height(item, r, lay_out_row(item, r));
        return total;
    }
    double height_of(const KeepTogether& item) const
    {
        double total = 0;
        for (const Element& part : item.items) {
            total += measure(part, _frame_height - total);
            if (total > _frame_height)
                break;
        }
        return total;
    }

    // ----------------------------------------------------------------------- placing

    void put(const Paragraph& item)
    {
        const Style& s = item.style;
        if (!at_top())
            _y += std::min(s.space_before, room());
        const double indent = marker_width(s);
        const double inner = _frame_width - s.pad_left - s.pad_right - indent;
        const TextBlock block = lay_out(item.markup, s, inner, &_writer);
        const double total = s.pad_top + block.height() + s.pad_bottom;
        if (s.background.isValid() || total <= _frame_height) {
            need(total);
            if (s.background.isValid())
                _p.fillRect(QRectF(frame_at(0, _y), QSizeF(_frame_width * K, total * K)), s.background);
            if (indent > 0 && !block.advances.empty()) {
                const double side = s.size;
                const double top = _y + s.pad_top + (block.advances.front() - side) / 2;
                _p.drawImage(QRectF(frame_at(s.pad_left, top), QSizeF(side * K, side * K)), s.marker);
            }
            draw_lines(block, 0, block.advances.size(), frame_at(s.pad_left + indent, _y + s.pad_top));
            _y += total;
        } else {
            // Taller than a page: the lines flow on from page to page.
            _y += s.pad_top;
            std::size_t first = 0;
            while (first < block.advances.size()) {
                std::size_t last = first;
                double height = 0;
                while (last < block.advances.size() && height + block.advances[last] <= room() + 1e-6)
                    height += block.advances[last++];
                if (last == first) {
                    if (at_top())
                        height += block.advances[last++]; // a line taller than a page still gets printed
                    else {
                        new_page();
                        continue;
                    }
                }
                draw_lines(block, first, last, frame_at(s.pad_left, _y));
                _y += height;
                _used = true;
                first = last;
                if (first < block.advances.size())
                    new_page();
            }
            _y += s.pad_bottom;
        }
        _used = true;
        _y += s.space_after;
    }

    // Draws lines [first, last) of a block with the top of line `first` at `top_left` (device units).
    void draw_lines(const TextBlock& block, std::size_t first, std::size_t last, QPointF top_left)
    {
        if (first >= last)
            return;
        double top_of_first = 0;
        for (std::size_t i = 0; i < first; ++i)
            top_of_first += block.advances[i] * K;
        _p.setPen(block.color);
        const QPointF offset(top_left.x(), top_left.y() - top_of_first);
        for (std::size_t i = first; i < last; ++i)
            block.layout->lineAt(static_cast<int>(i)).draw(&_p, offset);
    }

    void put(const Spacer& item)
    {
        if (at_top())
            return;
        if (item.height > room()) {
            new_page();
            return;
        }
        _y += item.height;
    }

    void put(const PageBreak&)
    {
        if (!at_top())
            new_page();
    }

    void put(const Rule& item)
    {
        need(item.thickness);
        QPen pen(item.color, item.thickness * K);
        pen.setCapStyle(Qt::FlatCap);
        _p.setPen(pen);
        const double middle = _y + item.thickness / 2;
        _p.drawLine(frame_at(0, middle), frame_at(_frame_width, middle));
        _used = true;
        _y += item.thickness + item.space_after;
    }

    void put(const Image& item)
    {
        if (item.image.isNull())
            return;
        need(item.height);
        _p.drawImage(QRectF(frame_at(0, _y), QSizeF(item.width * K, item.height * K)), item.image);
        _used = true;
        _y += item.height;
    }

    void put(const Drawing& item)
    {
        need(item.height);
        if (item.draw) {
            _p.save();
            PainterCanvas canvas(_p, frame_at(0, _y + item.height));
            item.draw(canvas);
            _p.restore();
        }
        _used = true;
        _y += item.height;
    }

    void put(const KeepTogether& item)
    {
        const double height = height_of(item);
        if (height <= _frame_height)
            need(height);
        for (const Element& part : item.items)
            place(part);
    }

    // ----------------------------------------------------------------------- tables

    // The table narrowed to the text width when its columns add up to more, each column in proportion.
    Table fitted(const Table& table) const
    {
        double width = 0;
        for (double w : table.widths)
            width += w;
        if (width <= _frame_width + 1e-6)
            return table;
        Table narrower = table;
        for (double& w : narrower.widths)
            w *= _frame_width / width;
        return narrower;
    }

    std::vector<TextBlock> lay_out_row(const Table& table, std::size_t r) const
    {
        const bool header = static_cast<int>(r) < table.header_rows;
        const Padding& pad = header ? table.header_padding : table.body_padding;
        std::vector<TextBlock> cells;
        for (std::size_t c = 0; c < table.widths.size(); ++c) {
            const Cell empty;
            const Cell& cell = c < table.rows[r].size() ? table.rows[r][c] : empty;
            cells.push_back(lay_out(cell.markup, cell.style, table.widths[c] - pad.left - pad.right, &_writer));
        }
        return cells;
    }

    static double row_height(const Table& table, std::size_t r, const std::vector<TextBlock>& cells)
    {
        const bool header = static_cast<int>(r) < table.header_rows;
        const Padding& pad = header ? table.header_padding : table.body_padding;
        double text = 0;
        for (const TextBlock& cell : cells)
            text = std::max(text, cell.height());
        return pad.top + text + pad.bottom;
    }

    double table_left(const Table& table) const
    {
        const double width = total_width(table);
        if (table.align & Qt::AlignHCenter)
            return (_frame_width - width) / 2;
        if (table.align & Qt::AlignRight)
            return _frame_width - width;
        return 0;
    }

    // One row (or the part of it that fits) at the current position: backgrounds, text, grid.
    void draw_row(const Table& table, std::size_t r, const std::vector<TextBlock>& cells,
                  const std::vector<std::size_t>& first, const std::vector<std::size_t>& last, double height)
    {
        const bool header = static_cast<int>(r) < table.header_rows;
        const Padding& pad = header ? table.header_padding : table.body_padding;
        const Qt::Alignment valign = header ? table.header_valign : table.body_valign;
        QColor row_background = header ? table.header_background : QColor();
        if (!header && !table.body_backgrounds.empty())
            row_background = table.body_backgrounds[(r - table.header_rows) % table.body_backgrounds.size()];
        const double left = table_left(table);
        const double right = left + total_width(table);
        if (row_background.isValid())
            _p.fillRect(QRectF(frame_at(left, _y), QSizeF((right - left) * K, height * K)), row_background);
        double x = left;
        for (std::size_t c = 0; c < table.widths.size(); ++c) {
            const double width = table.widths[c];
            const Cell* cell = c < table.rows[r].size() ? &table.rows[r][c] : nullptr;
            if (cell && cell->background.isValid())
                _p.fillRect(QRectF(frame_at(x, _y), QSizeF(width * K, height * K)), cell->background);
            double text_height = 0;
            for (std::size_t i = first[c]; i < last[c]; ++i)
                text_height += cells[c].advances[i];
            double top = _y + pad.top;
            const double free = height - pad.top - pad.bottom - text_height;
            if (valign & Qt::AlignVCenter)
                top += free / 2;
            else if (valign & Qt::AlignBottom)
                top += free;
            draw_lines(cells[c], first[c], last[c], frame_at(x + pad.left, top));
            x += width;
        }
        // The line above the row; the columns' lines and the last line are drawn once per page (finish_segment).
        if (table.grid > 0) {
            _p.setPen(grid_pen(table, table.grid));
            _p.drawLine(frame_at(left, _y), frame_at(right, _y));
        }
        _used = true;
        _y += height;
    }

    static double total_width(const Table& table)
    {
        double width = 0;
        for (double w : table.widths)
            width += w;
        return width;
    }

    static QPen grid_pen(const Table& table, double width)
    {
        QPen pen(table.grid_color, width * K);
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::MiterJoin);
        return pen;
    }

    // The part of a table on this page, from `top` to the current position: the line under its last row, the
    // column lines and the outer frame.
    void finish_segment(const Table& table, double top)
    {
        if (_y <= top)
            return;
        const double left = table_left(table);
        const double right = left + total_width(table);
        if (table.grid > 0) {
            _p.setPen(grid_pen(table, table.grid));
            _p.drawLine(frame_at(left, _y), frame_at(right, _y));
            double at = left;
            _p.drawLine(frame_at(at, top), frame_at(at, _y));
            for (double width : table.widths) {
                at += width;
                _p.drawLine(frame_at(at, top), frame_at(at, _y));
            }
        }
        const double box = table.box > 0 ? table.box : table.grid;
        if (box > table.grid) {
            _p.setPen(grid_pen(table, box));
            _p.setBrush(Qt::NoBrush);
            _p.drawRect(QRectF(frame_at(left, top), QSizeF((right - left) * K, (_y - top) * K)));
        }
    }

    void put(const Table& given)
    {
        if (given.rows.empty())
            return;
        const Table table = fitted(given);
        const std::size_t header_rows = std::min<std::size_t>(std::max(0, table.header_rows), table.rows.size());
        std::vector<std::vector<TextBlock>> laid;
        std::vector<double> heights;
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            laid.push_back(lay_out_row(table, r));
            heights.push_back(row_height(table, r, laid.back()));
        }
        double header_height = 0;
        for (std::size_t r = 0; r < header_rows; ++r)
            header_height += heights[r];

        const auto whole = [&](std::size_t r) {
            std::vector<std::size_t> none(table.widths.size(), 0), all;
            for (const TextBlock& cell : laid[r])
                all.push_back(cell.advances.size());
            return std::make_pair(none, all);
        };
        const auto put_header = [&] {
            for (std::size_t r = 0; r < header_rows; ++r) {
                const auto [first, last] = whole(r);
                draw_row(table, r, laid[r], first, last, heights[r]);
            }
        };

        // The header goes with the first body row, as does any row with it.
        need(header_height + (table.rows.size() > header_rows ? heights[header_rows] : 0));
        double top = _y;
        put_header();
        for (std::size_t r = header_rows; r < table.rows.size(); ++r) {
            if (heights[r] > room() + 1e-6 && heights[r] <= _frame_height - header_height) {
                finish_segment(table, top);
                new_page();
                top = _y;
                put_header();
            }
            if (heights[r] <= room() + 1e-6) {
                const auto [first, last] = whole(r);
                draw_row(table, r, laid[r], first, last, heights[r]);
                continue;
            }
            // A row taller than a page: its cells continue on the next pages, line by line.
            const Padding& pad = table.body_padding;
            std::vector<std::size_t> first(table.widths.size(), 0);
            while (true) {
                std::vector<std::size_t> last(first);
                double tallest = 0;
                bool more = false;
                for (std::size_t c = 0; c < laid[r].size(); ++c) {
                    double used = 0;
                    while (last[c] < laid[r][c].advances.size() &&
                           pad.top + used + laid[r][c].advances[last[c]] + pad.bottom <= room() + 1e-6)
                        used += laid[r][c].advances[last[c]++];
                    if (last[c] == first[c] && last[c] < laid[r][c].advances.size() &&
                        room() >= _frame_height - header_height - 1e-6)
                        used += laid[r][c].advances[last[c]++]; // never stall on a line taller than a page
                    tallest = std::max(tallest, used);
                    more = more || last[c] < laid[r][c].advances.size();
                }
                draw_row(table, r, laid[r], first, last, pad.top + tallest + pad.bottom);
                if (!more)
                    break;
                finish_segment(table, top);
                new_page();
                top = _y;
                put_header();
                first = last;
            }
        }
        finish_segment(table, top);
    }

    QPdfWriter& _writer;
    QPainter& _p;
    const PageSetup& _setup;
    QSizeF _page_size;
    double _frame_width, _frame_height;
    int _page = 1;
    double _y = 0;      // points used on this page, from the top of the text frame
    bool _used = false; // anything drawn in the text frame of this page
};

QString xmp_text(const QString& text)
{
    return text.toHtmlEscaped();
}

// The document's metadata as XMP: Qt's writer has no author field of its own.
QByteArray xmp(const PageSetup& setup)
{
    const QString packet =
        QStringLiteral("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                       "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
                       "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
                       "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
                       "xmlns:pdf='http://ns.adobe.com/pdf/1.3/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n"
                       "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>\n"
                       "<dc:creator><rdf:Seq><rdf:li>%2</rdf:li></rdf:Seq></dc:creator>\n"
                       "<xmp:CreatorTool>Corvalith</xmp:CreatorTool>\n"
                       "<pdf:Producer>Corvalith</pdf:Producer>\n"
                       "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>")
            .arg(xmp_text(setup.title), xmp_text(setup.author));
    return packet.toUtf8();
}

} // namespace

QString escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

QString escape(const std::string& text)
{
    return escape(QString::fromStdString(text));
}

int write_pdf(const std::string& path, const PageSetup& setup, const std::vector<Element>& elements)
{
    // The document is built in memory and written in one go, so a failure leaves any older file as it was.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    int pages = 0;
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(RESOLUTION);
        writer.setPageSize(setup.size);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        writer.setTitle(setup.title);
        writer.setCreator(QStringLiteral("Corvalith"));
        writer.setDocumentXmpMetadata(xmp(setup));
        QPainter painter;
        if (!painter.begin(&writer))
            throw UserError("The PDF writer could not start the document");
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::LosslessImageRendering);
        Flow flow(writer, painter, setup);
        for (const Element& element : elements)
            flow.place(element);
        pages = flow.pages();
        painter.end();
    }
    write_file_atomic(path, buffer.data().toStdString());
    return pages;
}

} // namespace corvalith::reports::pdf

/*
 * A table item that sorts by a key worked out once from its text: numbers by value, then other
 * text in locale order, then blanks last.
 */
#include "ui/widgets/table_cell.h"

namespace corvalith::ui {

TableCell::TableCell(const QString& text) : QTableWidgetItem(text), _key(sort_key(text)) {}

// The given number sorts the cell, so its shown text may be formatted any way.
TableCell::TableCell(const QString& text, double number) : QTableWidgetItem(text), _key{1, number} {}

TableCell::SortKey TableCell::sort_key(const QString& text)
{
    QString plain = text.trimmed();
    // Empty text and "—" both count as blank.
    if (plain.isEmpty() || plain == QStringLiteral("—"))
        return {0, 0.0};
    // Thousands commas and one trailing percent sign are removed, so "1,234%" sorts as 1234.
    plain.remove(QLatin1Char(','));
    if (plain.endsWith(QLatin1Char('%')))
        plain.chop(1);
    bool ok = false;
    const double number = plain.toDouble(&ok);
    // Text that is not a number after that cleanup, e.g. "abc", gets rank 2.
    return ok ? SortKey{1, number} : SortKey{2, 0.0};
}

bool TableCell::operator<(const QTableWidgetItem& other) const
{
    const auto* cell = dynamic_cast<const TableCell*>(&other);
    // An item that is not a TableCell gets its key worked out from its text on every comparison.
    const SortKey theirs = cell ? cell->_key : sort_key(other.text());
    // Blanks sort after everything else, so they rank highest.
    const int mine_rank = _key.rank == 0 ? 3 : _key.rank;
    const int their_rank = theirs.rank == 0 ? 3 : theirs.rank;
    if (mine_rank != their_rank)
        return mine_rank < their_rank;
    // Numbers compare by value, so 9 sorts before 10; text compares locale-aware.
    if (mine_rank == 1)
        return _key.number < theirs.number;
    return text().localeAwareCompare(other.text()) < 0;
}

} // namespace corvalith::ui

#pragma once

#include <QTableWidgetItem>

// A table cell that sorts the way a reader expects: numbers (with thousands separators or a percent sign) by value
// and before any text, other text alphabetically, and empty cells or "—" last in ascending order.
namespace corvalith::ui {

class TableCell : public QTableWidgetItem
{
public:
    explicit TableCell(const QString& text = {});
    // A cell that shows `text` and sorts as `number` (a money text such as "$1.2k", a dash that stands for 0).
    TableCell(const QString& text, double number);

    bool operator<(const QTableWidgetItem& other) const override;

    // 0: blank, 1: number, 2: text; the number when `rank` is 1.
    struct SortKey {
        int rank = 0;
        double number = 0.0;
    };
    static SortKey sort_key(const QString& text);

private:
    SortKey _key;
};

} // namespace corvalith::ui

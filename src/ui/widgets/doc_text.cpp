/*
 * Turns record values into the strings that tables and labels show, one function per way of
 * showing them. Each function checks the value's type before reading it, and anything it does not
 * expect falls through to a fallback.
 */
#include "ui/widgets/doc_text.h"

#include <QList>

#include "common/numbers.h"

namespace corvalith::ui {

QString doc_text(const Doc& value)
{
    if (value.is_null())
        return QStringLiteral("—");
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    if (value.is_number_float())
        return QString::fromStdString(shortest(value.get<double>()));
    // Unsigned values are read as uint64, so values above the int64 range keep their digits.
    if (value.is_number_unsigned())
        return QString::number(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return QString::number(value.get<std::int64_t>());
    return QString::fromStdString(dump_json(value, -1));
}

QString value_text(const Doc& value)
{
    return value.is_null() ? QString() : doc_text(value);
}

QString short_date_time(const QString& text)
{
    // The dash and the 'T' are checked at their ISO positions; the first ten characters, a space
    // and characters 11 to 15 (hh:mm) are kept, and shorter or differently shaped text passes
    // through.
    if (text.size() >= 16 && text[4] == '-' && text[10] == 'T')
        return text.left(10) + ' ' + text.mid(11, 5);
    return text;
}

QString count_text(const Doc& value)
{
    if (value.is_number_integer())
        return QString::fromStdString(thousands(value.get<std::int64_t>()));
    if (value.is_number())
        return QString::fromStdString(thousands_fixed(value.get<double>(), 0));
    return QStringLiteral("—");
}

QString first_chars(const QString& text, int count)
{
    // Counting UCS-4 code points rather than QString's UTF-16 units keeps a surrogate pair whole.
    const QList<uint> points = text.toUcs4();
    if (points.size() <= count)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), count);
}

std::int64_t count_positive(const Doc& values)
{
    std::int64_t count = 0;
    if (values.is_array())
        for (const Doc& value : values)
            count += number_or(value, 0.0) > 0 ? 1 : 0;
    return count;
}

} // namespace corvalith::ui

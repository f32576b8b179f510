#pragma once

#include "export/exporttable.h"

#include <QDateTime>

// Tables the export tests write and read back; check_readback.py knows the same values.
namespace FixtureTables {

inline QString oddText()
{
    return QStringLiteral("Smith, \"Jr.\" \u03A9mega \u6771\u4EAC");
}

// Every kind of value, nulls included, under one caption row.
inline ExportTable plain()
{
    const QStringList fields{"Id", "Name", "Amount", "When", "Day", "Time", "Flag", "Note"};
    QList<QVariantList> rows;
    rows.append({1, oddText(), 12.5, QDateTime(QDate(2014, 3, 7), QTime(21, 5, 9)), QDate(2014, 3, 7),
                 QTime(9, 5, 9), true, QVariant()});
    rows.append({qlonglong(-70000), QString(), 0.1, QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0, 500)),
                 QVariant(QMetaType(QMetaType::QDate)), QVariant(), false, QStringLiteral("plain")});
    rows.append({qlonglong(123456789012), QStringLiteral("line1\nline2"), 3.14159,
                 QVariant(QMetaType(QMetaType::QDateTime)), QDate(1899, 12, 31), QTime(23, 59, 59),
                 QVariant(), QByteArray("\x01\xAB", 2)});
    ExportTable table = ExportTable::fromRows(fields, rows);
    table.title = QStringLiteral("Plain");
    return table;
}

// Two bands over the first four columns; the fifth column has none.
inline ExportTable banded()
{
    ExportTable table =
        ExportTable::fromRows({"session_id", "login", "reads", "writes", "status"},
                              {{51, "sa", 10, 20, "running"}, {52, "app", 30, 40, "sleeping"}});
    table.setColumns({{"SPID", "session_id"},
                      {"Login", "login"},
                      {"Reads", "reads"},
                      {"Writes", "writes"},
                      {"Status", "status"},
                      {"Missing", "no_such_field"}});
    table.bands = {{"Session", 0, 2}, {"I/O", 2, 2}};
    table.title = QStringLiteral("Blocking");
    return table;
}

// Row i: i, i + 0.123456789 and a few more doubles that RK cannot hold, a time
// i seconds after 2014-03-07 00:00:00.250, and the text "row i".
inline ExportTable longTable(int rows)
{
    QStringList fields{"Id", "Value", "When", "Text"};
    for (int k = 1; k <= 8; ++k)
        fields.append(QStringLiteral("V%1").arg(k));
    const QDateTime start(QDate(2014, 3, 7), QTime(0, 0, 0, 250));
    ExportTable table = ExportTable::fromCells(fields, rows, [start](int row, int column) -> QVariant {
        switch (column) {
        case 0:
            return row;
        case 1:
            return row + 0.123456789;
        case 2:
            return start.addSecs(row);
        case 3:
            return QStringLiteral("row %1").arg(row);
        default:
            return row / 7.0 + column;
        }
    });
    table.title = QStringLiteral("Long");
    return table;
}

// Enough distinct text to fill several CONTINUE records, with characters both below
// and above 256, one string longer than a record and one longer than a cell holds.
inline QString stringAt(int i)
{
    if (i == 0)
        return QString(20000, QChar(u'\u0416')) + QStringLiteral("end");
    if (i == 1)
        return QString(40000, QLatin1Char('x'));
    const QString base = (i % 3 == 0) ? QStringLiteral("\u0421\u0442\u0440\u043E\u043A\u0430 ")
                                      : QStringLiteral("String number ");
    return base + QString::number(i) + QString(i % 50, QLatin1Char('.'));
}

inline ExportTable strings()
{
    ExportTable table = ExportTable::fromCells({"Text", "Again"}, 3000, [](int row, int column) -> QVariant {
        return column == 0 ? stringAt(row) : stringAt(row % 10);
    });
    table.title = QStringLiteral("Strings");
    return table;
}

} // namespace FixtureTables

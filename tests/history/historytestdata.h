#pragma once

#include "history/historystore.h"
#include "rawsql.h"
#include "sampling/sampleschema.h"

#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantList>

#include <memory>

// A complete, valid sample: every column filled, the CPU column set to cpu.
inline QVariantList sampleRow(const QString& instance, const QDateTime& time, double cpu = 10.0)
{
    QVariantList row;
    for (const SchemaColumn& c : SampleSchema::columns()) {
        switch (c.kind) {
        case FieldKind::Text:
            row << instance;
            break;
        case FieldKind::DateTime:
            row << time;
            break;
        case FieldKind::Float:
            row << 1.5;
            break;
        case FieldKind::Int32:
        case FieldKind::Int64:
            row << qlonglong(7);
            break;
        }
    }
    row[SampleSchema::indexOf(u"SQLCPUUsage")] = cpu;
    return row;
}

inline QDateTime at(const char* text)
{
    return QDateTime::fromString(QLatin1String(text), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A plain connection of the test's own, for looking at the file from outside the store.
class RawDb final : public RawSql {
public:
    explicit RawDb(const QString& path)
        : RawSql(QStringLiteral("QSQLITE"))
    {
        QSqlDatabase d = db();
        d.setDatabaseName(path);
        d.open();
    }
};

// A fresh Tolvane.db with both tables in a folder of its own.
struct FreshHistory {
    QTemporaryDir dir;
    std::unique_ptr<HistoryStore> store;

    FreshHistory()
    {
        store = std::make_unique<HistoryStore>(dir.filePath(QStringLiteral("Tolvane.db")));
        store->openOrCreate();
    }
};

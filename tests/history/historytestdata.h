#pragma once

#include "history/historystore.h"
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
class RawDb final {
public:
    explicit RawDb(const QString& path)
        : m_name(QStringLiteral("raw-%1").arg(++counter()))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    ~RawDb()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    Q_DISABLE_COPY_MOVE(RawDb)

    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    QVariantList column(const QString& sql) const
    {
        QSqlQuery q(db());
        QVariantList values;
        if (!q.exec(sql))
            qWarning() << q.lastError().text() << sql;
        while (q.next())
            values << q.value(0);
        return values;
    }
    QVariant scalar(const QString& sql) const { return column(sql).value(0); }
    bool exec(const QString& sql) const
    {
        QSqlQuery q(db());
        return q.exec(sql);
    }

private:
    static int& counter()
    {
        static int n = 0;
        return n;
    }
    QString m_name;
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

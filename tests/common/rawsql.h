#pragma once

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// A connection of the test's own, for looking at a history from outside the program:
// the SQLite file (RawDb) or the PostgreSQL database (RawPg) set up by the subclass.
class RawSql {
public:
    ~RawSql()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    Q_DISABLE_COPY_MOVE(RawSql)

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
    // False, with the error in the test's output, when the statement fails.
    bool exec(const QString& sql) const
    {
        QSqlQuery q(db());
        if (q.exec(sql))
            return true;
        qWarning() << q.lastError().text() << sql;
        return false;
    }

protected:
    explicit RawSql(const QString& driver)
        : m_name(QStringLiteral("raw-%1-%2").arg(driver).arg(++counter()))
    {
        QSqlDatabase::addDatabase(driver, m_name);
    }

private:
    static int& counter()
    {
        static int n = 0;
        return n;
    }
    QString m_name;
};

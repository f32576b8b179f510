#include "history/historyqueryworker.h"

#include "history/historyqueries.h"
#include "history/historystore.h"
#include "settings/tolvaneerror.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>

#include <atomic>
#include <memory>

namespace {

// A reader waits for a lock rather than failing: in WAL mode it only meets one while
// the writer restarts the log.
constexpr int ReaderBusyTimeoutMs = 5000;

struct Outcome {
    HistoryResult result;
    QString error;
};

QString readerConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("TolvaneHistoryReader-%1").arg(++counter);
}

void runQuery(Outcome& out, const QString& path, const HistoryQueryWorker::Query& query)
{
    const QString name = readerConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setConnectOptions(HistoryStore::connectOptions(ReaderBusyTimeoutMs));
        db.setDatabaseName(HistoryStore::openName(path));
        if (!db.open()) {
            const QSqlError e = db.lastError();
            out.error = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        } else {
            HistoryStore::setCacheSize(db);
            try {
                out.result = query(db);
            } catch (const TolvaneError& e) {
                out.error = e.message();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!out.error.isEmpty())
        out.error = QFileInfo(path).fileName() + QLatin1String(": ") + out.error;
}

} // namespace

HistoryQueryWorker::HistoryQueryWorker(QObject* parent)
    : QObject(parent)
    , m_runner(QStringLiteral("HistoryQuery"))
{}

bool HistoryQueryWorker::run(const QString& databasePath, Query query)
{
    return m_runner.start(
        this,
        [databasePath, query = std::move(query)] {
            Outcome outcome;
            runQuery(outcome, databasePath, query);
            return outcome;
        },
        [this](const Outcome& outcome) {
            if (outcome.error.isEmpty())
                Q_EMIT finished(outcome.result);
            else
                Q_EMIT failed(outcome.error);
        });
}

bool HistoryQueryWorker::start(const QString& databasePath, const QString& instance, const QDate& from,
                               const QDate& until)
{
    return run(databasePath, [instance, from, until](const QSqlDatabase& db) {
        return HistoryQueries::dailyQuery(db, instance, from, until);
    });
}

bool HistoryQueryWorker::startAverage(const QString& databasePath, const QString& instance, const QDate& from,
                                      const QDate& until, AverageGrouping grouping)
{
    return run(databasePath, [instance, from, until, grouping](const QSqlDatabase& db) {
        return HistoryQueries::summaryQuery(db, instance, from, until, grouping);
    });
}

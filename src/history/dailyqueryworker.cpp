/*
 * Runs one daily query on its own thread. start() creates the thread, which opens a private SQLite
 * connection, runs the query and stores the rows or an error in a shared Outcome. The thread's
 * finished signal reaches a handler on the owner's thread. That handler releases the thread,
 * clears m_thread, and then emits finished() or failed().
 */
#include "history/dailyqueryworker.h"

#include "history/historyqueries.h"
#include "history/historystore.h"
#include "settings/tolvaneerror.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// A reader waits for a lock rather than failing: in WAL mode it only meets one while
// the writer restarts the log.
constexpr int kReaderBusyTimeoutMs = 5000;

struct Outcome {
    HistoryResult result;
    QString error;
};

QString readerConnectionName()
{
    // Each call yields a new name, so concurrent queries never share a registered connection.
    static std::atomic<int> counter{0};
    return QStringLiteral("TolvaneHistoryReader-%1").arg(++counter);
}

void runQuery(Outcome& out, const QString& path, const QString& instance, const QDate& from,
              const QDate& until)
{
    const QString name = readerConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setConnectOptions(HistoryStore::connectOptions(kReaderBusyTimeoutMs));
        db.setDatabaseName(HistoryStore::openName(path));
        if (!db.open()) {
            const QSqlError e = db.lastError();
            out.error = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        } else {
            HistoryStore::setCacheSize(db);
            try {
                out.result = HistoryQueries::dailyQuery(db, instance, from, until);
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

DailyQueryWorker::DailyQueryWorker(QObject* parent)
    : QObject(parent)
{}

DailyQueryWorker::~DailyQueryWorker()
{
    // Waits for a query still running before the thread is deleted.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

bool DailyQueryWorker::start(const QString& databasePath, const QString& instance, const QDate& from,
                             const QDate& until)
{
    if (m_thread)
        return false;
    // Both lambdas hold the outcome, so it lives until the handler has read it.
    auto outcome = std::make_shared<Outcome>();
    m_thread = QThread::create([outcome, databasePath, instance, from, until] {
        runQuery(*outcome, databasePath, instance, from, until);
    });
    m_thread->setObjectName(QStringLiteral("BMDThread2"));
    // QThread::finished comes from the worker thread; with this object as context it is
    // delivered queued, on the owner's thread.
    connect(m_thread, &QThread::finished, this, [this, outcome] {
        // The thread has already emitted finished, so this wait is short. Clearing m_thread before
        // the emit lets a slot start the next query.
        m_thread->wait();
        m_thread->deleteLater();
        m_thread = nullptr;
        if (outcome->error.isEmpty())
            Q_EMIT finished(outcome->result);
        else
            Q_EMIT failed(outcome->error);
    });
    m_thread->start();
    return true;
}

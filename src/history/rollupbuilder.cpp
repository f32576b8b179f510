#include "history/rollupbuilder.h"

#include "history/historyconnection.h"
#include "history/historyrollup.h"
#include "settings/tolvaneerror.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <functional>

namespace {

constexpr qint64 FirstStepRows = 2000;
constexpr qint64 MinStepRows = 200;
constexpr qint64 MaxStepRows = 500000;

} // namespace

// Lives on the builder's thread and owns the connection there.
class RollupBuilder::Runner final : public QObject {
public:
    using Report = std::function<void(quint64 generation, int kind, double share, const QString& message)>;
    enum Kind { Progress, Finished, Failed };

    explicit Runner(Report report)
        : m_report(std::move(report))
    {
        // A child, so that it moves to the builder's thread with its runner.
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        m_timer->setInterval(PauseMs);
        connect(m_timer, &QTimer::timeout, this, [this] { step(); });
    }
    ~Runner() override { closeConnection(); }
    Q_DISABLE_COPY_MOVE(Runner)

    void start(const QString& path, quint64 generation)
    {
        stop();
        m_path = path;
        m_generation = generation;
        m_rows = FirstStepRows;
        // A step that finds the file locked waits a while (the builder's lock wait) first.
        m_connection = std::make_unique<HistoryConnection>(HistoryLocation::file(path),
                                                           HistoryConnection::Role::Builder);
        if (!m_connection->isOpen()) {
            fail(m_connection->error());
            return;
        }
        step();
    }

    void stop()
    {
        m_timer->stop();
        closeConnection();
    }

private:
    void step()
    {
        HistoryRollup::BuildState s;
        try {
            QElapsedTimer clock;
            clock.start();
            s = HistoryRollup::buildStep(m_connection->database(), m_rows);
            // Aim the next step at StepMs, from what this one took.
            const qint64 ms = std::max<qint64>(clock.elapsed(), 1);
            m_rows = std::clamp(m_rows * StepMs / ms, MinStepRows, std::min(MaxStepRows, m_rows * 4));
        } catch (const TolvaneError& e) {
            fail(QFileInfo(m_path).fileName() + QLatin1String(": ") + e.message());
            return;
        }
        if (s.complete()) {
            closeConnection();
            m_report(m_generation, Finished, 1.0, {});
            return;
        }
        m_report(m_generation, Progress, s.share(), {});
        m_timer->start();
    }

    // text names the file.
    void fail(QString text)
    {
        closeConnection();
        m_report(m_generation, Failed, 0, text);
    }

    void closeConnection() { m_connection.reset(); }

    Report m_report;
    std::unique_ptr<HistoryConnection> m_connection;
    QString m_path;
    quint64 m_generation = 0;
    qint64 m_rows = FirstStepRows;
    QTimer* m_timer;
};

RollupBuilder::RollupBuilder(QObject* parent)
    : QObject(parent)
{
    m_runner = new Runner([this](quint64 generation, int kind, double share, const QString& message) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, kind, share, message] {
                if (generation != m_generation || !m_running)
                    return;
                if (kind == Runner::Progress) {
                    Q_EMIT progress(share);
                    return;
                }
                m_running = false;
                if (kind == Runner::Finished)
                    Q_EMIT finished();
                else
                    Q_EMIT failed(message);
            },
            Qt::QueuedConnection);
    });
    m_thread.setObjectName(QStringLiteral("RollupBuilder"));
    m_runner->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_runner, &QObject::deleteLater);
    m_thread.start();
}

RollupBuilder::~RollupBuilder()
{
    stop();
    QMetaObject::invokeMethod(
        m_runner, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    m_thread.wait();
}

void RollupBuilder::start(const QString& path)
{
    const quint64 generation = ++m_generation;
    m_running = true;
    QMetaObject::invokeMethod(
        m_runner, [runner = m_runner, path, generation] { runner->start(path, generation); },
        Qt::QueuedConnection);
}

void RollupBuilder::stop()
{
    ++m_generation;
    m_running = false;
    QMetaObject::invokeMethod(
        m_runner, [runner = m_runner] { runner->stop(); }, Qt::QueuedConnection);
}

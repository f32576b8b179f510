/*
 * Builds the SQLite file's rollups in steps on a worker thread. Runner owns the connection and is
 * used only from the worker. RollupBuilder posts start and step calls to it and receives each
 * result in stepDone, which schedules the next step after PauseMs. A generation counter makes
 * results from a stopped or restarted build be ignored.
 */
#include "history/rollupbuilder.h"

#include "core/serialworker.h"
#include "history/historyconnection.h"
#include "history/historyrollup.h"
#include "settings/tolvaneerror.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

constexpr qint64 FirstStepRows = 2000;
constexpr qint64 MinStepRows = 200;
constexpr qint64 MaxStepRows = 500000;

} // namespace

// Owns the builder's connection; used only by the work on the builder's thread.
class RollupBuilder::Runner final {
public:
    Step start(const QString& path)
    {
        // A new start drops any connection from an earlier build and resets the step size.
        close();
        m_path = path;
        m_rows = FirstStepRows;
        // A step that finds the file locked waits a while (the builder's lock wait) first.
        m_connection = std::make_unique<HistoryConnection>(HistoryLocation::file(path),
                                                           HistoryConnection::Role::Builder);
        if (!m_connection->isOpen())
            return fail(m_connection->error());
        return step();
    }

    Step step()
    {
        if (!m_connection)
            return fail(QFileInfo(m_path).fileName() + QLatin1String(": the build was stopped"));
        HistoryRollup::BuildState s;
        try {
            QElapsedTimer clock;
            clock.start();
            s = HistoryRollup::buildStep(m_connection->database(), m_rows);
            // Aim the next step at StepMs, from what this one took.
            const qint64 ms = std::max<qint64>(clock.elapsed(), 1);
            m_rows = std::clamp(m_rows * StepMs / ms, MinStepRows, std::min(MaxStepRows, m_rows * 4));
        } catch (const TolvaneError& e) {
            return fail(QFileInfo(m_path).fileName() + QLatin1String(": ") + e.message());
        }
        if (s.complete()) {
            close();
            return {Step::Finished, 1.0, {}};
        }
        return {Step::Progress, s.share(), {}};
    }

    void close() { m_connection.reset(); }

private:
    // text names the file.
    Step fail(const QString& text)
    {
        close();
        return {Step::Failed, 0, text};
    }

    std::unique_ptr<HistoryConnection> m_connection;
    QString m_path;
    qint64 m_rows = FirstStepRows;
};

RollupBuilder::RollupBuilder(QObject* parent)
    : QObject(parent)
    , m_runner(std::make_shared<Runner>())
    , m_worker(std::make_unique<SerialWorker>(QStringLiteral("RollupBuilder")))
{
    // Closes the connection on the worker thread, the one that opened it, as that thread ends.
    m_worker->onThreadEnd([runner = m_runner] { runner->close(); });
}

RollupBuilder::~RollupBuilder()
{
    stop();
    m_worker.reset();
}

void RollupBuilder::start(const QString& path)
{
    // The new generation makes stepDone drop results of any build started before.
    const quint64 generation = ++m_generation;
    m_running = true;
    m_worker->post(
        this, [runner = m_runner, path] { return runner->start(path); },
        [this, generation](const Step& step) { stepDone(generation, step); });
}

void RollupBuilder::stepDone(quint64 generation, const Step& step)
{
    if (generation != m_generation || !m_running)
        return;
    if (step.kind == Step::Progress) {
        Q_EMIT progress(step.share);
        // The pause leaves the file to the sample writer between steps.
        QTimer::singleShot(PauseMs, this, [this, generation] {
            // Checked again after the pause, since stop or a new start may come during it.
            if (generation != m_generation || !m_running)
                return;
            m_worker->post(
                this, [runner = m_runner] { return runner->step(); },
                [this, generation](const Step& next) { stepDone(generation, next); });
        });
        return;
    }
    m_running = false;
    if (step.kind == Step::Finished)
        Q_EMIT finished();
    else
        Q_EMIT failed(step.message);
}

void RollupBuilder::stop()
{
    ++m_generation;
    m_running = false;
    // The close is posted so that it runs on the worker thread that owns the connection.
    m_worker->post([runner = m_runner] { runner->close(); });
}

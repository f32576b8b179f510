/*
 * Runs the connect sequences as lists of Steps: each Step is a callable that does its work, often
 * a request to a connection's worker, and then calls the Done it was given with an error or an
 * empty string; runSteps chains them. The public entry points put the same steps together in
 * different orders. Each new sequence increases m_sequence, and runSequence hands runSteps a check
 * that holds only while that number is unchanged, so a newer connect or a disconnect overtakes the
 * running sequence. Outcomes reach the window through signals only.
 */
#include "app/connectsequence.h"

#include "app/datamodule.h"
#include "app/samplingcycle.h"
#include "connection/connectionsettings.h"
#include "monitoring/monitorsteps.h"
#include "settings/logerror.h"
#include "settings/settings.h"
#include "sql/sqlresource.h"

ConnectSequence::ConnectSequence(DataModule* dm, SamplingCycle* cycle, QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_cycle(cycle)
{}

// The final callback clears m_running and emits connected on success; then, with finished given,
// the outcome goes there only, otherwise a failure is logged and emitted as failed. connected is
// emitted before finished runs.
void ConnectSequence::runSequence(QList<Step> steps, Done finished)
{
    m_running = true;
    // Captured by value: the check below compares it with m_sequence as it is when runSteps asks.
    const quint64 sequence = m_sequence;
    runSteps(
        std::move(steps),
        [this, finished = std::move(finished)](const QString& error) {
            m_running = false;
            if (error.isEmpty())
                Q_EMIT connected();
            if (finished) {
                finished(error);
            } else if (!error.isEmpty()) {
                logError(error);
                Q_EMIT failed(error);
            }
        },
        [this, sequence] { return sequence == m_sequence; });
}

Step ConnectSequence::openWithProfile(const QString& profilePath)
{
    return [this, profilePath](Done next) {
        Q_EMIT progress(QStringLiteral("Connecting…"));
        m_dm->connections().connectWithProfile(profilePath, this, next);
    };
}

Step ConnectSequence::openWith(const ConnectionProfile& profile)
{
    return [this, profile](Done next) {
        Q_EMIT progress(QStringLiteral("Connecting to %1…").arg(profile.server));
        // The version dataset is closed before new settings apply, so no result from the server
        // connected before remains in it.
        m_dm->connections().versionQuery().close();
        m_dm->connections().applySettings(ConnectionSettings::fromProfile(profile), this, next);
    };
}

Step ConnectSequence::checkPermission()
{
    return [this](Done next) {
        ConnectionWorker& c = m_dm->monitorConnection();
        // A closed connection passes without error, leaving nothing to check.
        if (!c.isOpen()) {
            next(QString());
            return;
        }
        MonitorSteps::checkViewServerState(c, this,
                                           [this, next](const QString& error, const QString& denial) {
                                               if (!denial.isEmpty()) {
                                                   // Every sample would fail on the missing permission:
                                                   // nothing stays connected to sample.
                                                   m_dm->connections().disconnectAll();
                                                   next(denial);
                                                   return;
                                               }
                                               next(error);
                                           });
    };
}

QList<Step> ConnectSequence::serverDetails()
{
    // Clock and version first, then the properties, then the databases; a failing step stops those
    // after it.
    return {serverClock(), serverProperties(), databaseList()};
}

// Each step of the server details passes when the connection is closed: there is
// nothing to show then.
Step ConnectSequence::serverClock()
{
    return [this](Done next) {
        ConnectionWorker& c = m_dm->monitorConnection();
        if (!c.isOpen())
            return next(QString());
        // Name and version are shown before the date query; the date itself is dropped here and
        // only its error goes on.
        Q_EMIT serverDetailsChanged(c.serverName(), c.serverVersion());
        m_dm->readServerDate(this,
                             [next](const QString& error, const MonitorSteps::ServerDate&) { next(error); });
    };
}

Step ConnectSequence::serverProperties()
{
    return [this](Done next) {
        ConnectionWorker& c = m_dm->monitorConnection();
        if (!c.isOpen())
            return next(QString());
        const ServerRequest info = ServerRequest::batch(
            SqlResource::text(SqlResource::serverPropertiesQuery(m_dm->productVersion())));
        c.post(info, this, [this, next](const ServerReply& reply) {
            // A failed query leaves the grid without a record and ends the refresh here.
            Q_EMIT serverInfoChanged(reply.ok() ? reply.lastTable() : ResultTable());
            next(reply.error);
        });
    };
}

Step ConnectSequence::databaseList()
{
    return [this](Done next) {
        ConnectionWorker& c = m_dm->monitorConnection();
        if (!c.isOpen())
            return next(QString());
        ServerDataSet& list = m_dm->connections().databaseListQuery();
        // list is the dataset the connections own, so the callback reads its table by reference
        // once the reply is in; each row's first column gives one database name, and a failed
        // reply emits no list.
        list.runOn(c, this, [this, next, &list](const ServerReply& reply) {
            if (reply.ok()) {
                QStringList names;
                for (const QVariantList& row : list.table().rows)
                    names << row.value(0).toString();
                Q_EMIT databasesChanged(names);
            }
            next(reply.error);
        });
    };
}

Step ConnectSequence::install()
{
    return [this](Done next) {
        Q_EMIT progress(QStringLiteral("Installing the monitoring procedures in tempdb…"));
        m_dm->installSessionObjects(this, next);
    };
}

QList<Step> ConnectSequence::primeAndFill()
{
    const Step prime = [this](Done next) {
        Q_EMIT progress(QStringLiteral("Taking the first snapshot…"));
        // The priming run stores the first counters on the server, so that the first real
        // sample has a previous snapshot to subtract.
        m_dm->runSnapshotBatch(this, [next](const QString& error, const ResultTable&) { next(error); });
    };
    // Runs after the priming batch, as the returned order puts it.
    const Step fill = [this](Done next) { m_cycle->fillPlaceholders(next); };
    return {prime, fill};
}

Step ConnectSequence::enablePause()
{
    return [this](Done next) {
        // Passes always: it only switches sampling's pause on and reports progress.
        m_cycle->enablePause();
        Q_EMIT progress(QStringLiteral("Monitoring %1").arg(m_dm->monitorConnection().serverName()));
        next(QString());
    };
}

void ConnectSequence::startupConnect(const QString& profilePath)
{
    Q_EMIT userTookOver();
    ++m_sequence;
    // Order: open, permission, details, install, prime, fill, pause. A finished callback is given,
    // so failures are logged and emitted by it rather than by runSequence.
    runSequence(QList<Step>{openWithProfile(profilePath), checkPermission()} + serverDetails() +
                    QList<Step>{install()} + primeAndFill() + QList<Step>{enablePause()},
                [this](const QString& error) {
                    if (error.isEmpty())
                        return;
                    logError(error);
                    Q_EMIT failed(error);
                    // A profile that names a server which does not answer yet is tried again.
                    const ConnectionWorker& monitor = m_dm->monitorConnection();
                    // Only a closed monitor connection with a server in its settings leads to the
                    // retry signal.
                    if (!monitor.isOpen() && !monitor.settings().server.isEmpty())
                        Q_EMIT startupConnectFailed(error);
                });
}

void ConnectSequence::connectWith(const ConnectionProfile& profile)
{
    Q_EMIT userTookOver();
    ++m_sequence;
    // The version query's result is not read here; only its error decides whether the sequence
    // goes on.
    const Step version = [this](Done next) {
        m_dm->connections().versionQuery().runOn(m_dm->monitorConnection(), this,
                                                 [next](const ServerReply& reply) { next(reply.error); });
    };
    runSequence(QList<Step>{openWith(profile), checkPermission(), version} + serverDetails() +
                QList<Step>{install()} + primeAndFill() + QList<Step>{enablePause()});
}

void ConnectSequence::connectWithFile(const QString& profilePath)
{
    Q_EMIT userTookOver();
    ++m_sequence;
    // Sampling starts before the server details are read, which come last.
    runSequence(QList<Step>{openWithProfile(profilePath), checkPermission(), install()} + primeAndFill() +
                QList<Step>{enablePause()} + serverDetails());
}

void ConnectSequence::tryConnect(const ConnectionProfile& fields)
{
    Q_EMIT userTookOver();
    ++m_sequence;
    // Both are closed at once, before any step runs, so the banner below is read from the new
    // connection only.
    m_dm->monitorConnection().closeNow();
    m_dm->connections().versionQuery().close();
    const Step banner = [this](Done next) {
        ServerDataSet& version = m_dm->connections().versionQuery();
        version.runOn(m_dm->monitorConnection(), this, [this, next, &version](const ServerReply& reply) {
            if (reply.ok())
                Q_EMIT bannerReceived(version.fieldValue(QStringLiteral("Server")).toString());
            next(reply.error);
        });
    };
    runSequence(QList<Step>{openWith(fields), checkPermission(), install(), banner} + primeAndFill() +
                serverDetails() + QList<Step>{enablePause()});
}

void ConnectSequence::refreshServerDetails()
{
    // Runs outside any sequence: m_sequence and m_running are untouched, no check is given to
    // runSteps, and errors are only logged.
    runSteps(serverDetails(), [](const QString& error) {
        if (!error.isEmpty())
            logError(error);
    });
}

void ConnectSequence::reconnect(Done done)
{
    ++m_sequence;
    // The settings are copied before any step runs, so open and the progress texts use the
    // settings the monitor last had.
    const ConnectionSettings settings = m_dm->monitorConnection().settings();
    const Step open = [this, settings](Done next) {
        Q_EMIT progress(QStringLiteral("Reconnecting to %1…").arg(settings.server));
        m_dm->connections().applySettings(settings, this, next);
    };
    const Step prime = [this](Done next) {
        m_dm->runSnapshotBatch(this, [next](const QString& error, const ResultTable&) { next(error); });
    };
    const Step resume = [this, settings](Done next) {
        Q_EMIT progress(QStringLiteral("Monitoring %1").arg(settings.server));
        next(QString());
    };
    // No fill and no pause step, so the in-memory tables and pausing are left alone; done gets the
    // outcome and userTookOver is not emitted.
    runSequence({open, checkPermission(), install(), prime, resume}, std::move(done));
}

void ConnectSequence::disconnectServer()
{
    Q_EMIT userTookOver();
    // Increasing the number makes the running sequence's check fail; m_running is cleared here
    // directly.
    ++m_sequence;
    m_running = false;
    m_dm->connections().disconnectAll();
}

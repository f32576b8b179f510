#pragma once

#include "simserver/simtypes.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>

#include <optional>

namespace estate {
struct Database;
}

// The databases of the simulated instance, behind the program's database-analysis
// queries: a small estate of system and user databases (one offline, one never backed
// up, one whose name holds brackets and blanks) with tables, a heap, indexes with their
// usage, missing-index suggestions, a partitioned table, fragmentation in every band, and
// a plan cache of procedures and statements with showplan XML.
//
// "USE [name]" moves the asking session to that database (the name unquoted by the
// server's rule, "]]" for "]"); the table and index queries then answer for the
// session's database. A session that never switched is in master, where it logged in.
class EstateModel final {
public:
    // Seconds the fragmentation query takes, read when the model is made, so Cancel can
    // be tried by hand against the demo.
    static constexpr const char* SlowFragmentationVariable = "TOLVANE_SIM_SLOW_FRAGMENTATION";

    EstateModel();
    Q_DISABLE_COPY_MOVE(EstateModel)

    // Answers the database list, the USE statement, the analysis queries (by marker) and
    // the procedures zyn_dboverview, zyn_expensiveqry and zyn_get_querystats (by the
    // procedure name the caller resolved); nothing for anything else.
    std::optional<SimResponse> respond(const SimRequest& request, const QString& procedure);

    // The fragmentation query's answer is held back this long (0: at once); the client's
    // cancel still ends it.
    void setFragmentationDelay(int seconds);
    int fragmentationDelay() const;

    // The database the session works in.
    QString currentDatabase(int sessionId) const;

private:
    std::optional<SimResponse> useDatabase(const QString& text, int sessionId);
    SimResponse databaseList() const;
    SimResponse overview(const QDateTime& now) const;
    const estate::Database& sessionDatabase(int sessionId) const;
    SimResponse expensiveObjects(const SimRequest& request, const QDateTime& now) const;
    SimResponse statementStats(const SimRequest& request);

    mutable QMutex m_mutex;
    QHash<int, QString> m_sessionDatabase;
    int m_fragmentationDelaySeconds = 0;
    QDateTime m_started;
    QRandomGenerator m_random;
};

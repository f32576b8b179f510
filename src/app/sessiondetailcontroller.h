#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>

class DataModule;
class SessionDetailPane;

// Reads one session's detail for the session pages' detail panes, on the analysis
// connection: its input buffer (sys.dm_exec_input_buffer from SQL Server 2016 on, DBCC
// INPUTBUFFER before), then the session, its locks, transactions and tempdb pages. The
// session id reaches the server only as the bound integer @session_id. One read per pane
// at a time: a session focused meanwhile is read when the pane's read ends.
class SessionDetailController final : public QObject {
    Q_OBJECT
public:
    SessionDetailController(DataModule* dm, const QList<SessionDetailPane*>& panes,
                            QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SessionDetailController)

    // A read is out for some pane.
    bool isRunning() const { return !m_running.isEmpty(); }

public Q_SLOTS:
    void read(SessionDetailPane* pane, const QVariant& sessionId);

Q_SIGNALS:
    void statusMessage(const QString& text);
    // A read ended, whatever came of it.
    void finished();

private:
    int majorVersion() const;
    void readDetail(SessionDetailPane* pane, int sessionId, const QList<QVariantList>& bufferRows,
                    const QStringList& bufferFields, const QString& bufferSource);
    void end(SessionDetailPane* pane);

    DataModule* m_dm;
    QHash<SessionDetailPane*, bool> m_running;
    QHash<SessionDetailPane*, QVariant> m_next; // focused while a read was out
};

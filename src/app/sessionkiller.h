#pragma once

#include "sql/killstatement.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

class DataModule;
class QWidget;

// "Kill session …" from the session pages. On the analysis connection it asks the server
// about the session first, refuses system sessions and the program's own connections,
// asks the user (No the default), then sends KILL with the session id the program
// wrote, and logs each session ended.
class SessionKiller final : public QObject {
    Q_OBJECT
public:
    using Confirm = std::function<bool(const KillStatement::Candidate&)>;
    using Inform = std::function<void(const QString&)>;

    SessionKiller(DataModule* dm, QWidget* dialogParent, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SessionKiller)

    // How the user is asked and told; a dialog of the main window unless set (for tests).
    void setPrompts(Confirm confirm, Inform inform);
    bool isRunning() const { return m_running; }

public Q_SLOTS:
    void kill(const QVariant& sessionId);

Q_SIGNALS:
    void statusMessage(const QString& text);
    // The server ended the session.
    void killed(int sessionId);
    // A kill request was dealt with, whatever came of it.
    void finished();

private:
    void askAndKill(int sessionId, const KillStatement::Candidate& candidate);
    void end(const QString& status = {});

    DataModule* m_dm;
    QPointer<QWidget> m_dialogParent;
    Confirm m_confirm;
    Inform m_inform;
    bool m_running = false;
};

#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// A deadlock as the server's xml_deadlock_report describes it: the <deadlock> element with
// its victims, the processes (sessions) and the resources each owns and waits for. The
// text is kept as the server gave it, for the .xdl file.
struct DeadlockGraph {
    struct Process {
        QString id; // "process2a1f6c4e8c8"
        int sessionId = 0;
        bool victim = false;
        QString login;
        QString host;
        QString program;
        QString database;
        QString isolationLevel;
        QString lockMode;
        QString waitResource;
        qint64 waitTimeMs = 0;
        qint64 logUsed = 0;
        QString transactionName;
        QStringList statements; // the execution stack's frames, innermost first
        QString inputBuffer;
    };
    struct Lock {
        QString processId;
        QString mode;
    };
    struct Resource {
        QString kind; // keylock, pagelock, objectlock, ridlock, ...
        QString objectName;
        QString indexName;
        QString mode;
        QList<Lock> owners;
        QList<Lock> waiters;
    };

    QDateTime time; // when the server reported it (UTC)
    QString source; // "event_file" or "ring_buffer"
    QString xml;    // the <deadlock> element
    QList<Process> processes;
    QList<Resource> resources;
    QString error; // why the XML could not be read; empty when it was

    bool isValid() const { return error.isEmpty(); }
    const Process* process(const QString& id) const;
    // "57" for a process that is a session, else its id.
    QString sessionOf(const QString& processId) const;
    // The victims' sessions, "57"; the sessions "57, 72"; the resources
    // "keylock Inventory.dbo.StockLevels (PK_StockLevels); pagelock SalesDemo.dbo.Orders".
    QString victimsText() const;
    QString sessionsText() const;
    QString resourcesText() const;
    // A resource in one line: its kind, object and index.
    static QString resourceText(const Resource& resource);
};

// Reads a <deadlock> element (the graph of an xml_deadlock_report); a graph whose text is
// not one carries the reason in its error.
DeadlockGraph parseDeadlockGraph(const QString& xml);

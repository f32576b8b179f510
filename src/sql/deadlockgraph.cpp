/*
 * Turns the text of a server deadlock report into a DeadlockGraph, then renders parts of it as
 * short lines. parseDeadlockGraph reads the XML once with a streaming reader. It tracks which list
 * it is in and which process or resource is open, so frames, owners and waiters attach to the
 * right entry. The summary methods read the finished lists: victimsText and sessionsText go
 * through sessionOf and process, and resourcesText goes through resourceText.
 */
#include "sql/deadlockgraph.h"

#include <QXmlStreamReader>

namespace {

// An absent attribute reads as an empty string, so a field the report leaves out becomes empty, or
// 0 after toInt or toLongLong.
QString attribute(const QXmlStreamReader& xml, const char* name)
{
    return xml.attributes().value(QLatin1String(name)).toString();
}

DeadlockGraph::Lock lockOf(const QXmlStreamReader& xml)
{
    return {attribute(xml, "id"), attribute(xml, "mode")};
}

} // namespace

const DeadlockGraph::Process* DeadlockGraph::process(const QString& id) const
{
    for (const Process& p : processes)
        if (p.id == id)
            return &p;
    return nullptr;
}

QString DeadlockGraph::sessionOf(const QString& processId) const
{
    const Process* p = process(processId);
    // A spid that is missing or not positive reads as 0, so the process is shown by its id;
    // spid="57" gives "57".
    return p && p->sessionId > 0 ? QString::number(p->sessionId) : processId;
}

QString DeadlockGraph::victimsText() const
{
    QStringList victims;
    for (const Process& p : processes)
        if (p.victim)
            victims << sessionOf(p.id);
    return victims.join(QStringLiteral(", "));
}

QString DeadlockGraph::sessionsText() const
{
    QStringList sessions;
    // Each session appears once, in the order of its first process, so two processes with the same
    // spid give one entry.
    for (const Process& p : processes)
        if (const QString s = sessionOf(p.id); !sessions.contains(s))
            sessions << s;
    return sessions.join(QStringLiteral(", "));
}

QString DeadlockGraph::resourceText(const Resource& r)
{
    QString text = r.kind;
    if (!r.objectName.isEmpty())
        text += u' ' + r.objectName;
    if (!r.indexName.isEmpty())
        text += QStringLiteral(" (%1)").arg(r.indexName);
    return text;
}

QString DeadlockGraph::resourcesText() const
{
    QStringList all;
    for (const Resource& r : resources)
        all << resourceText(r);
    return all.join(QStringLiteral("; "));
}

DeadlockGraph parseDeadlockGraph(const QString& text)
{
    DeadlockGraph graph;
    graph.xml = text;
    // Victim ids are collected separately and matched to processes only after the whole text is
    // read, so the victim list may come before or after the process list.
    QStringList victims;
    QXmlStreamReader xml(text);
    // process and resource point at the entry whose child elements are being read, and are null
    // between entries.
    enum class In { Nothing, Processes, Resources } in = In::Nothing;
    DeadlockGraph::Process* process = nullptr;
    DeadlockGraph::Resource* resource = nullptr;
    bool sawDeadlock = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            const QStringView name = xml.name();
            // A resource is closed by the end element whose name equals its kind, because its
            // element name is stored as the kind.
            if (name == u"process-list" || name == u"resource-list")
                in = In::Nothing;
            else if (name == u"process")
                process = nullptr;
            else if (resource && in == In::Resources && name == resource->kind)
                resource = nullptr;
            continue;
        }
        if (!xml.isStartElement())
            continue;
        const QStringView name = xml.name();
        if (name == u"deadlock") {
            sawDeadlock = true;
        } else if (name == u"victimProcess") {
            victims << attribute(xml, "id");
        } else if (name == u"process-list") {
            in = In::Processes;
        } else if (name == u"resource-list") {
            in = In::Resources;
        } else if (in == In::Processes && name == u"process") {
            DeadlockGraph::Process p;
            p.id = attribute(xml, "id");
            p.sessionId = attribute(xml, "spid").toInt();
            p.login = attribute(xml, "loginname");
            p.host = attribute(xml, "hostname");
            p.program = attribute(xml, "clientapp");
            p.database = attribute(xml, "currentdbname");
            p.isolationLevel = attribute(xml, "isolationlevel");
            p.lockMode = attribute(xml, "lockMode");
            p.waitResource = attribute(xml, "waitresource");
            p.waitTimeMs = attribute(xml, "waittime").toLongLong();
            p.logUsed = attribute(xml, "logused").toLongLong();
            p.transactionName = attribute(xml, "transactionname");
            graph.processes.append(p);
            process = &graph.processes.last();
        } else if (process && name == u"frame") {
            // readElementText leaves the reader on the frame's end element, so the loop never sees
            // that end element; blank frames are dropped.
            const QString statement = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            if (!statement.isEmpty())
                process->statements << statement;
        } else if (process && name == u"inputbuf") {
            process->inputBuffer = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (in == In::Resources && !resource) {
            DeadlockGraph::Resource r;
            r.kind = name.toString();
            r.objectName = attribute(xml, "objectname");
            r.indexName = attribute(xml, "indexname");
            r.mode = attribute(xml, "mode");
            graph.resources.append(r);
            resource = &graph.resources.last();
        } else if (resource && name == u"owner") {
            resource->owners << lockOf(xml);
        } else if (resource && name == u"waiter") {
            resource->waiters << lockOf(xml);
        }
    }
    // A parse error takes precedence over a missing deadlock element; either way, the processes
    // and resources read so far stay in the graph.
    if (xml.hasError())
        graph.error = QStringLiteral("The deadlock graph is not well-formed XML: %1 (line %2)")
                          .arg(xml.errorString())
                          .arg(xml.lineNumber());
    else if (!sawDeadlock)
        graph.error = QStringLiteral("The event holds no deadlock graph.");
    for (DeadlockGraph::Process& p : graph.processes)
        p.victim = victims.contains(p.id);
    return graph;
}

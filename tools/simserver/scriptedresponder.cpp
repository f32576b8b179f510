/*
 * Answers requests from rules registered at run time, by statement marker, procedure name or text
 * predicate, with one mutex guarding all three since responders must be thread-safe. Markers and
 * procedure keys are lowercased, so their matching ignores case.
 */
#include "simserver/scriptedresponder.h"

#include <QMutexLocker>

// Keeps the last dot-separated part, strips one pair of brackets and lowercases it, so
// "dbo.[Sp_Who]" and "sp_who" share a key.
QString ScriptedResponder::procedureKey(const QString& name)
{
    QString last = name.section(u'.', -1).trimmed();
    if (last.startsWith(u'[') && last.endsWith(u']'))
        last = last.mid(1, last.size() - 2);
    return last.toLower();
}

void ScriptedResponder::onMarker(const QString& marker, const SimResponse& response)
{
    QMutexLocker lock(&m_mutex);
    m_markers.insert(marker.toLower(), response);
}

void ScriptedResponder::onProcedure(const QString& name, const SimResponse& response)
{
    QMutexLocker lock(&m_mutex);
    m_procedures.insert(procedureKey(name), response);
}

void ScriptedResponder::onText(std::function<bool(const QString&)> predicate, const SimResponse& response)
{
    QMutexLocker lock(&m_mutex);
    m_textRules.append({std::move(predicate), response});
}

void ScriptedResponder::clear()
{
    QMutexLocker lock(&m_mutex);
    m_markers.clear();
    m_procedures.clear();
    m_textRules.clear();
}

bool ScriptedResponder::answersProcedure(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    return m_procedures.contains(procedureKey(name));
}

std::optional<SimResponse> ScriptedResponder::respond(const SimRequest& request)
{
    QMutexLocker lock(&m_mutex);
    // A statement tries its marker first, then the text rules in the order added; a procedure call
    // matches by name only and never reaches the text rules.
    if (request.isStatement()) {
        const QString marker = request.marker().toLower();
        if (!marker.isEmpty() && m_markers.contains(marker))
            return m_markers.value(marker);
    } else {
        const QString key = procedureKey(request.procedure);
        if (m_procedures.contains(key))
            return m_procedures.value(key);
        return std::nullopt;
    }
    for (const TextRule& rule : std::as_const(m_textRules)) {
        if (rule.predicate(request.text))
            return rule.response;
    }
    return std::nullopt;
}

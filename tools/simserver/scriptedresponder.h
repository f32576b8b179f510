#pragma once

#include "simserver/responder.h"

#include <QMutex>
#include <functional>

// Fixed answers registered by a test. A later registration for the same marker or
// procedure replaces the earlier one; text predicates are tried in registration order
// after markers and procedure names.
class ScriptedResponder final : public Responder {
public:
    ScriptedResponder() = default;
    Q_DISABLE_COPY_MOVE(ScriptedResponder)

    // Batches and statements whose first line is "-- tolvane:<marker>".
    void onMarker(const QString& marker, const SimResponse& response);
    // Calls of the procedure, matched without case and without its database and schema
    // ("tempdb.dbo.zyn_x" and "[zyn_x]" both match "zyn_x").
    void onProcedure(const QString& name, const SimResponse& response);
    // Batches and statements whose text satisfies the predicate.
    void onText(std::function<bool(const QString&)> predicate, const SimResponse& response);
    void clear();

    std::optional<SimResponse> respond(const SimRequest& request) override;
    // Whether a rule answers calls of the procedure: a test that scripts a procedure
    // declares that it exists.
    bool answersProcedure(const QString& name) const;

    static QString procedureKey(const QString& name);

private:
    struct TextRule {
        std::function<bool(const QString&)> predicate;
        SimResponse response;
    };

    mutable QMutex m_mutex;
    QHash<QString, SimResponse> m_markers;
    QHash<QString, SimResponse> m_procedures;
    QList<TextRule> m_textRules;
};

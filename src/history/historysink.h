#pragma once

#include "history/historylocation.h"
#include "history/historypurge.h"

#include <QDate>
#include <QString>
#include <QVariantList>

#include <deque>
#include <memory>

// One writer's way into a history: the SQLite file or a PostgreSQL database. Used on one
// thread only (the one that opened it). A PostgreSQL sink writes an instance only while it
// holds that instance's advisory lock, taken at its first sample: a second writer for the
// same instance is refused, writers of other instances go on at once.
class HistorySink {
public:
    virtual ~HistorySink() = default;

    // What a write did.
    struct Written {
        int taken = 0;    // samples from the front written, or dropped for their own values
        QString rejected; // the last sample dropped for its own values (a null key, a bad value)
        QString error;    // the store refused: nothing more was taken; open a new sink to retry
    };

    // Writes up to count samples (71 values each) from the front of rows: one sample on
    // its own, more in one transaction that keeps all or none of them.
    virtual Written write(const std::deque<QVariantList>& rows, int count) = 0;
    // One step of the retention pass, when it is due. Throws TolvaneError.
    virtual HistoryPurge::Step purge(HistoryPurge& purge, const QDate& today) = 0;
    // Gives the free space back (SQLite's VACUUM); an empty text on success.
    virtual QString compact() = 0;
    // The short name for messages: "Tolvane.db: ", "history@host: ".
    virtual QString prefix() const = 0;
};

// Opens a sink on the location; on failure null, and *error says why. connectionPragma is
// a statement run first on a SQLite file (tests stand in for a full disk with it); a
// PostgreSQL sink makes the tables it lacks and the partitions of this month and the next.
std::unique_ptr<HistorySink> openHistorySink(const HistoryLocation& location, const QString& connectionPragma,
                                             QString* error);

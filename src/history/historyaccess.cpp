/*
 * Opens a history once to check it, through HistoryStore for SQLite or a history sink otherwise,
 * and throws on failure. Only then does it return the location, a writer aimed at it and a new
 * query worker.
 */
#include "history/historyaccess.h"

#include "history/historysink.h"
#include "history/historystore.h"
#include "settings/tolvaneerror.h"

HistoryAccess openHistory(const QString& locationText)
{
    return openHistory(HistoryLocation::parse(locationText));
}

HistoryAccess openHistory(const HistoryLocation& location)
{
    if (location.isSQLite()) {
        // Creates the file with its tables, or checks an existing one; closed again at once.
        HistoryStore store(location);
        store.openOrCreate();
    } else {
        QString error;
        if (!openHistorySink(location, {}, &error))
            throw TolvaneError(error);
    }
    HistoryAccess access;
    access.location = location;
    // Built the same way as any further writer made by openHistoryWriter.
    access.writer = openHistoryWriter(location);
    access.queries = std::make_unique<HistoryQueryWorker>();
    return access;
}

std::unique_ptr<HistoryWriter> openHistoryWriter(const HistoryLocation& location)
{
    auto writer = std::make_unique<HistoryWriter>();
    writer->setLocation(location);
    return writer;
}

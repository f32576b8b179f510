#pragma once

#include "history/historylocation.h"
#include "history/historyqueryworker.h"
#include "history/historywriter.h"

#include <QString>

#include <memory>

// The one way in for a program that writes or reads a history: the window's setting or
// the collector's --history argument, a file path or postgresql://user@host:port/database.
struct HistoryAccess {
    HistoryLocation location;
    // Appends samples on a thread of its own; one per written instance where several
    // programs share a server (each instance is claimed by its first writer).
    std::unique_ptr<HistoryWriter> writer;
    // The daily and summary queries, on a job thread.
    std::unique_ptr<HistoryQueryWorker> queries;
};

// Parses the location, opens it once to check it (a server gets the tables it lacks and
// this month's and next month's partitions; a file must exist already or be creatable by
// HistoryStore), and returns a writer aimed at it and a query worker. Blocks while it
// connects: call it at start-up, not from a window. Throws TolvaneError with a clear
// message for a bad location, a password in the URL, or a history that cannot be opened.
HistoryAccess openHistory(const QString& locationText);
HistoryAccess openHistory(const HistoryLocation& location);

// A further writer on the same history (one more instance of a collector).
std::unique_ptr<HistoryWriter> openHistoryWriter(const HistoryLocation& location);

#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>

// Where the collector's samples go. One implementation per kind of store; which one is
// chosen by the --history location in openCollectorHistory(), the one place that reads it.
class CollectorHistory : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The store in words for the log ("SQLite /var/lib/.../Tolvane.db").
    virtual QString describe() const = 0;
    // Lists the instance among the store's instances, so that the window offers it.
    // Throws TolvaneError.
    virtual void registerInstance(const QString& name) = 0;
    // Queues one sample of the instance (the sample schema's 71 values); written off
    // this thread.
    virtual void append(const QString& instance, const QVariantList& row) = 0;
    // Writes every queued sample, then closes the store. Nothing is appended after it.
    virtual void finish() = 0;
};

// Opens the store a --history location names: a file path is a SQLite history file
// (created when missing), postgresql://user@host:port/database a PostgreSQL database
// (given the tables it lacks). Throws TolvaneError with a message for the log: a location
// that cannot be parsed or opened, or a kind of store this build cannot write.
std::unique_ptr<CollectorHistory> openCollectorHistory(const QString& location);

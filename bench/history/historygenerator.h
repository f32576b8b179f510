#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

// Builds a plausible history file: samples of every instance at a fixed interval, with a
// working-day load curve, a nightly batch window, noise, and the occasional null where
// the server may return one.
namespace HistoryGenerator {

struct Options {
    QDate firstDay{2025, 1, 1};
    int days = 90;
    int intervalSeconds = 5;
    QStringList instances{QStringLiteral("SQLPROD01\\SALES"), QStringLiteral("SQLPROD02")};
};

// Creates the file at path with the history tables (no index) and fills it in one
// transaction. The file must not exist. progress gets the share done, 0 to 1.
// Returns the rows written; throws TolvaneError on an SQLite error.
qint64 generate(const QString& path, const Options& options,
                const std::function<void(double)>& progress = {});

} // namespace HistoryGenerator

#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <QDateTime>
#include <QVariantList>

#include <functional>
#include <memory>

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

class SampleMaker;

// One instance's samples, one after another, as the generator writes them.
class SampleSource final {
public:
    SampleSource(int instanceIndex, int intervalSeconds);
    ~SampleSource();
    SampleSource(const SampleSource&) = delete;
    SampleSource& operator=(const SampleSource&) = delete;

    // row holds the 71 values of the sample schema.
    void fill(QVariantList& row, const QString& instance, const QDateTime& time);

private:
    std::unique_ptr<SampleMaker> m_maker;
};

// Creates the file at path with the history tables (no index) and fills it in one
// transaction. The file must not exist. progress gets the share done, 0 to 1.
// Returns the rows written; throws TolvaneError on an SQLite error.
qint64 generate(const QString& path, const Options& options,
                const std::function<void(double)>& progress = {});

} // namespace HistoryGenerator

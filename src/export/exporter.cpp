/*
 * Turns export actions into files. target() applies shouldExport() and builds the dated path, and
 * each export method checks the action's kind and hands run() a write function that owns copies of
 * its data. run() writes in place, or posts to the serial worker when the table is large or writes
 * are pending. Worker jobs store a Result in the shared m_results list under its mutex, and
 * collect() drains that list, counting down m_pending and logging or announcing each outcome.
 */
#include "export/exporter.h"

#include "core/serialworker.h"
#include "export/chartpicturefile.h"
#include "export/csvfile.h"
#include "export/exportfile.h"
#include "export/exportnames.h"
#include "export/plantextfile.h"
#include "export/xlsworkbook.h"
#include "settings/logerror.h"
#include "settings/tolvaneerror.h"

#include <QMutexLocker>

#include <stdexcept>

Exporter::Exporter(QObject* parent)
    : QObject(parent)
    , m_worker(std::make_unique<SerialWorker>(QStringLiteral("Exporter")))
{}

Exporter::~Exporter()
{
    // Writes what is queued; the failures are logged, not announced.
    m_worker.reset();
    // With false, failures among the remaining results are logged but no signal is emitted.
    collect(false);
}

QString Exporter::target(const ExportAction& action, const ExportState& state)
{
    if (!shouldExport(action, state))
        return {};
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    const QString name = ExportNames::exportFileName(exportBaseName(action, state.instanceName),
                                                     action.extension, now, m_dataFolder);
    // Workbook names pass through XlsWorkbook::fileName, which settles their extension; the other
    // kinds keep action.extension as given.
    return action.kind == ExportKind::Spreadsheet ? XlsWorkbook::fileName(name) : name;
}

QString Exporter::exportTable(const ExportAction& action, const ExportState& state, const ExportTable& table)
{
    if (action.kind != ExportKind::Spreadsheet && action.kind != ExportKind::Csv)
        throw std::invalid_argument("exportTable takes spreadsheet and CSV actions");
    const QString fileName = target(action, state);
    if (fileName.isEmpty())
        return {};
    // The copy takes its own title without touching the caller's table, and its rows are shared,
    // so it stays cheap to hand to the worker.
    ExportTable copy = table;
    // Trimming keeps the blank of "Fragmentation " out of the sheet name. An empty word leaves the
    // title empty.
    if (copy.title.isEmpty())
        copy.title = action.word.trimmed();
    // The test is strictly greater: with the default 5000, a table of 5000 rows is written in
    // place and one of 5001 rows goes to the worker.
    const bool large = table.rowCount() > m_backgroundRows;
    if (action.kind == ExportKind::Spreadsheet)
        run(fileName, large, [fileName, copy] { XlsWorkbook::write(fileName, {copy}); });
    else
        run(fileName, large, [fileName, copy] { CsvFile::write(fileName, copy); });
    return fileName;
}

QString Exporter::exportPlan(const ExportAction& action, const ExportState& state, const QString& planText)
{
    if (action.kind != ExportKind::PlanText)
        throw std::invalid_argument("exportPlan takes plan text actions");
    const QString fileName = target(action, state);
    if (!fileName.isEmpty())
        run(fileName, false, [fileName, planText] { PlanTextFile::write(fileName, planText); });
    return fileName;
}

QString Exporter::exportDeadlockGraph(const ExportAction& action, const ExportState& state,
                                      const QString& xml)
{
    if (action.kind != ExportKind::DeadlockGraph)
        throw std::invalid_argument("exportDeadlockGraph takes deadlock graph actions");
    const QString fileName = target(action, state);
    if (!fileName.isEmpty())
        run(fileName, false, [fileName, bytes = xml.toUtf8()] {
            ExportFile::write(fileName, [&bytes](QIODevice& out) { ExportFile::put(out, bytes); });
        });
    return fileName;
}

QString Exporter::exportPicture(const ExportAction& action, const ExportState& state, const QImage& picture)
{
    if (action.kind != ExportKind::ChartPicture)
        throw std::invalid_argument("exportPicture takes chart picture actions");
    const QString fileName = target(action, state);
    if (!fileName.isEmpty())
        run(fileName, false, [fileName, picture] { ChartPictureFile::write(fileName, picture); });
    return fileName;
}

void Exporter::run(const QString& fileName, bool inBackground, std::function<void()> write)
{
    // Writing in place while jobs are pending would let this file overtake them, so it is queued
    // too. A failing in-place write throws to the caller, and written() is not emitted.
    if (!inBackground && m_pending == 0) {
        write();
        Q_EMIT written(fileName);
        return;
    }
    ++m_pending;
    // One thread: files are written in the order they were asked for.
    m_worker->post(
        this,
        [results = m_results, fileName, write = std::move(write)] {
            Result result{fileName, {}};
            // Failures are kept as the Result's message instead of leaving the job.
            try {
                write();
            } catch (const TolvaneError& e) {
                result.error = e.message();
            } catch (const std::exception& e) {
                result.error = QString::fromLocal8Bit(e.what());
            }
            {
                const QMutexLocker lock(&results->mutex);
                results->list.append(result);
            }
            return true;
        },
        [this](bool) { collect(true); });
}

void Exporter::collect(bool announce)
{
    QList<Result> done;
    {
        const QMutexLocker lock(&m_results->mutex);
        // The swap takes every stored result at once, so the mutex is held only briefly and a
        // later call may find the list empty.
        done.swap(m_results->list);
    }
    for (const Result& r : done) {
        // Each collected result ends one pending write, so isWriting() turns false once all have
        // been collected.
        --m_pending;
        if (!r.error.isEmpty()) {
            logError(r.error);
            if (announce)
                Q_EMIT failed(r.error);
        } else if (announce) {
            Q_EMIT written(r.fileName);
        }
    }
}

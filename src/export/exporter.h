#pragma once

#include "export/exportactions.h"
#include "export/exporttable.h"

#include <QDateTime>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class SerialWorker;

// Runs the export actions: checks an action's conditions, names the file in the day's
// export folder and writes it. Large tables are written on a worker thread, one file
// after another in the order asked, so that of two exports that get the same name
// (within one second) the later one is the file that stays. Lives on the GUI thread.
class Exporter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Exporter)

public:
    // Tables with more rows than this are written on the worker thread.
    static constexpr int DefaultBackgroundRows = 5000;

    explicit Exporter(QObject* parent = nullptr);
    // Finishes the writes that were asked for before it returns.
    ~Exporter() override;

    void setBackgroundRows(int rows) { m_backgroundRows = rows; }
    // The folder that holds Export; empty (the default) is the program's data folder.
    void setDataFolder(const QString& folder) { m_dataFolder = folder; }
    // The moment that names the file; the default is the current local time.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Each returns the path of the file it writes, or an empty string when the
    // action's conditions stop it (then nothing is written and nothing reported).
    // A file written in place is complete when the call returns and written() has
    // been emitted; a file handed to the worker thread follows with written() or
    // failed(). Throws TolvaneError when the Export folder cannot be created or an
    // in-place write fails; nothing is left behind then.
    //
    // exportTable takes the Spreadsheet and Csv kinds. A table built with a cell
    // source is read on the worker thread (see ExportTable::CellSource).
    QString exportTable(const ExportAction& action, const ExportState& state, const ExportTable& table);
    QString exportPlan(const ExportAction& action, const ExportState& state, const QString& planText);
    QString exportPicture(const ExportAction& action, const ExportState& state, const QImage& picture);
    // The deadlock graph as the server gave it, in UTF-8, unchanged.
    QString exportDeadlockGraph(const ExportAction& action, const ExportState& state, const QString& xml);

    // Writes are queued or running on the worker thread.
    bool isWriting() const { return m_pending > 0; }

Q_SIGNALS:
    // A file is complete; for the status bar.
    void written(const QString& fileName);
    // A write on the worker thread failed; the message has gone to logError already.
    void failed(const QString& message);

private:
    struct Result {
        QString fileName;
        QString error; // empty when written
    };
    struct Results {
        QMutex mutex;
        QList<Result> list;
    };

    QString target(const ExportAction& action, const ExportState& state);
    // Writes in place, or on the worker thread when asked to or when writes are queued.
    void run(const QString& fileName, bool inBackground, std::function<void()> write);
    void collect(bool announce);

    std::unique_ptr<SerialWorker> m_worker;
    std::shared_ptr<Results> m_results = std::make_shared<Results>();
    int m_pending = 0;
    int m_backgroundRows = DefaultBackgroundRows;
    QString m_dataFolder;
    std::function<QDateTime()> m_clock;
};

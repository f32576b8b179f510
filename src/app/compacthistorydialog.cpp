/*
 * Compacts the history file in a modal window. On construction it reads the file's sizes, shows
 * the estimate, and enables Compact only when there is enough free disk. start asks the history
 * writer to compact and polls the write-ahead log every 200 ms to show progress. The writer's
 * compacted signal ends the run through done, which reports the result and emits compactionEnded.
 * m_running is shared by these steps: it blocks a second start and the window's closing, and makes
 * done ignore signals outside a run.
 */
#include "app/compacthistorydialog.h"

#include "history/historysize.h"
#include "history/historywriter.h"
#include "settings/tolvaneerror.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString megabytes(qint64 bytes)
{
    // Divides by 1048576 and keeps one decimal below 10 MB and none above, in the user's locale.
    // For example, 5242880 bytes gives "5.0 MB" and 52428800 gives "50 MB".
    return QLocale().toString(double(bytes) / 1048576.0, 'f', bytes < 10 * 1048576 ? 1 : 0) +
           QLatin1String(" MB");
}

} // namespace

CompactHistoryDialog::CompactHistoryDialog(const QString& path, HistoryWriter* writer, QWidget* parent)
    : QDialog(parent)
    , m_path(path)
    , m_writer(writer)
    , m_estimate(new QLabel(this))
    , m_status(new QLabel(this))
    , m_progress(new QProgressBar(this))
    , m_compact(new QPushButton(QStringLiteral("&Compact"), this))
    , m_close(new QPushButton(QStringLiteral("&Close window"), this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("frmCompactHistory"));
    setWindowTitle(QStringLiteral("Compact history"));
    setModal(true);
    m_estimate->setObjectName(QStringLiteral("lblCompactEstimate"));
    m_estimate->setWordWrap(true);
    m_status->setObjectName(QStringLiteral("lblCompactStatus"));
    m_status->setWordWrap(true);
    m_progress->setObjectName(QStringLiteral("pbCompact"));
    // A range of 0 to 1000 gives the bar per-mille steps.
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_compact->setObjectName(QStringLiteral("btnCompact"));
    m_close->setObjectName(QStringLiteral("btnCompactClose"));
    // Without this, Enter would press a push button in the dialog and could start a compaction.
    m_compact->setAutoDefault(false);
    m_close->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_compact);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_estimate);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(460);

    m_timer->setInterval(200);
    connect(m_timer, &QTimer::timeout, this, &CompactHistoryDialog::follow);
    connect(m_compact, &QPushButton::clicked, this, &CompactHistoryDialog::start);
    connect(m_close, &QPushButton::clicked, this, &CompactHistoryDialog::reject);
    // The connection exists before any run; done drops the signal while m_running is false.
    connect(m_writer, &HistoryWriter::compacted, this, &CompactHistoryDialog::done);
    readEstimate();
}

QString CompactHistoryDialog::estimateText() const
{
    return m_estimate->text();
}

QString CompactHistoryDialog::statusText() const
{
    return m_status->text();
}

void CompactHistoryDialog::readEstimate()
{
    try {
        const HistorySize size = HistorySize::of(m_path);
        // The used size is the expected size of the compacted file, which follow treats as the
        // whole of the progress.
        m_expectedBytes = size.usedBytes;
        QString text = QStringLiteral("%1 is %2; compacted, it will be about %3 (%4 given back to the disk).")
                           .arg(QFileInfo(m_path).fileName(), megabytes(size.fileBytes),
                                megabytes(size.usedBytes), megabytes(size.reclaimableBytes()));
        // A negative free size leaves out the free-space sentence, which quotes twice the used
        // size as the need.
        if (size.diskFreeBytes >= 0)
            text += QStringLiteral(" While it runs it needs up to %1 of free disk space; %2 is free.")
                        .arg(megabytes(2 * size.usedBytes), megabytes(size.diskFreeBytes));
        m_estimate->setText(text);
        const bool enough = size.enoughDiskFor();
        m_compact->setEnabled(enough);
        m_status->setText(enough
                              ? QStringLiteral("Samples taken while it runs are written when it ends.")
                              : QStringLiteral("There is not enough free disk space to compact the file."));
    } catch (const TolvaneError& e) {
        // HistorySize::of throws TolvaneError on failure; its message replaces the estimate and
        // Compact stays disabled.
        m_estimate->setText(e.message());
        m_compact->setEnabled(false);
    }
}

void CompactHistoryDialog::start()
{
    if (m_running)
        return;
    m_running = true;
    m_compact->setEnabled(false);
    m_close->setEnabled(false);
    m_status->setText(QStringLiteral("Rebuilding the file\u2026"));
    // The first half, the copy of the used pages, shows no progress of its own.
    m_progress->setRange(0, 0);
    m_writer->compact();
    m_timer->start();
}

// The rewritten pages pass through the write-ahead log: its growth is the progress.
void CompactHistoryDialog::follow()
{
    const qint64 log = QFileInfo(m_path + QLatin1String("-wal")).size();
    // Nothing changes until the log reaches one percent of the expected size; with 200 MB
    // expected, that is 2 MB.
    if (m_expectedBytes <= 0 || log < m_expectedBytes / 100)
        return;
    // A maximum of 0 means the bar is still busy, so the switch to a measured bar happens once per
    // run.
    if (m_progress->maximum() == 0) {
        m_progress->setRange(0, 1000);
        m_status->setText(QStringLiteral("Writing the compacted file\u2026"));
    }
    // For example, a 50 MB log against 200 MB expected gives 250. The value is capped at 1000
    // because the log can grow past the estimate.
    m_progress->setValue(int(std::min<qint64>(1000, log * 1000 / m_expectedBytes)));
}

void CompactHistoryDialog::done(const QString& error)
{
    if (!m_running)
        return;
    m_running = false;
    m_timer->stop();
    // The range is restored because a run can end while the bar is still busy.
    m_progress->setRange(0, 1000);
    m_close->setEnabled(true);
    if (!error.isEmpty()) {
        m_progress->setValue(0);
        m_status->setText(QStringLiteral("The file was not compacted: ") + error);
    } else {
        m_progress->setValue(1000);
        // The reported size counts the file and its write-ahead log together.
        const qint64 now = QFileInfo(m_path).size() + QFileInfo(m_path + QLatin1String("-wal")).size();
        m_status->setText(
            QStringLiteral("Done: %1 is now %2.").arg(QFileInfo(m_path).fileName(), megabytes(now)));
        // After a success Compact stays disabled, so a second compaction needs a new window.
        m_compact->setEnabled(false);
    }
    Q_EMIT compactionEnded(error);
}

void CompactHistoryDialog::reject()
{
    // The compaction cannot be stopped half way; the window stays until it ends.
    if (m_running)
        return;
    QDialog::reject();
}

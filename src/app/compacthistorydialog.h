#pragma once

#include <QDialog>
#include <QString>

class HistoryWriter;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// "Compact history…": how large the history file is and about how large it would be
// once compacted; "Compact" rewrites it on the writer's thread while a bar follows the
// rewritten pages. Samples taken meanwhile wait and are written afterwards.
class CompactHistoryDialog final : public QDialog {
    Q_OBJECT
public:
    CompactHistoryDialog(const QString& path, HistoryWriter* writer, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CompactHistoryDialog)

    QPushButton* compactButton() const { return m_compact; }
    QPushButton* closeButton() const { return m_close; }
    QProgressBar* progressBar() const { return m_progress; }
    QString estimateText() const;
    QString statusText() const;
    bool isCompacting() const { return m_running; }

    // Closes the window, except while compacting: that cannot be stopped half way.
    void reject() override;

Q_SIGNALS:
    void compactionEnded(const QString& error);

private:
    void readEstimate();
    void start();
    void follow();
    void done(const QString& error);

    QString m_path;
    HistoryWriter* m_writer;
    QLabel* m_estimate;
    QLabel* m_status;
    QProgressBar* m_progress;
    QPushButton* m_compact;
    QPushButton* m_close;
    QTimer* m_timer;
    qint64 m_expectedBytes = 0;
    bool m_running = false;
};

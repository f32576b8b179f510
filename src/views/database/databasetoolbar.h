#pragma once

#include <QElapsedTimer>
#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QTimer;
class QToolBar;
class QToolButton;

// The toolbar above the analysis pages: "Save grid view", the database to analyse (the
// server's databases to pick from, or a name typed in), "Execute Query", and while a
// query runs a busy indicator with the seconds it has taken and a Cancel button.
class DatabaseToolbar final : public QWidget {
    Q_OBJECT
public:
    explicit DatabaseToolbar(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(DatabaseToolbar)

    // The database as the box shows it, typed or picked.
    QString databaseName() const;
    // The server's databases to pick from; the box then shows "tempdb".
    void setDatabases(const QStringList& names);

    // Shows or hides the busy indicator; the seconds count from the moment it shows.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QString busyText() const;

    QComboBox* databaseBox() const { return m_database; }
    QToolButton* executeButton() const { return m_execute; }
    QToolButton* cancelButton() const { return m_cancel; }
    QToolButton* saveButton() const { return m_save; }

Q_SIGNALS:
    void saveRequested();
    void executeRequested();
    void cancelRequested();

private:
    void showElapsed();

    QToolBar* m_bar;
    QToolButton* m_save;
    QComboBox* m_database;
    QToolButton* m_execute;
    QLabel* m_busyLabel;
    QToolButton* m_cancel;
    QAction* m_spinnerAction = nullptr;
    QAction* m_busyAction = nullptr;
    QAction* m_cancelAction = nullptr;
    QTimer* m_tick;
    QElapsedTimer m_elapsed;
    bool m_busy = false;
};

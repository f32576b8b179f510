#pragma once

#include "settings/inifile.h"
#include "settings/settings.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QSpinBox;
class QPushButton;
class QToolButton;

// The settings dialog: the start-up profile and the daily collection window, kept in
// SQLConnection.ini, on a second page the history's retention, and on a third where the
// history is kept (Tolvane.db or a PostgreSQL server), both kept in Tolvane.ini.
// Its ini accessor also serves the main window at start-up.
class SettingsDialog final : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SettingsDialog)

    IniFile& ini() { return m_ini; }
    // Points the accessor at the data folder's SQLConnection.ini.
    void pointAtConnectionIni();
    // run: loads the three edits, with the defaults for empty times.
    void loadFields();
    // The retention the History page shows when the dialog opens.
    void setHistoryKeepDays(int days) { m_historyKeepDays = days; }
    // The history server the third page shows when the dialog opens.
    void setHistoryServer(const HistoryServer& server) { m_historyServer = server; }

Q_SIGNALS:
    // Emitted after "&Save setting" wrote the file: the main window re-reads it.
    void saved();
    // Emitted by "&Save setting" with the days of raw samples to keep (0: all).
    void historyRetentionSaved(int days);
    void compactHistoryRequested();
    // Emitted by "&Save setting" with where the history is to be kept.
    void historyServerSaved(const HistoryServer& server);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void saveAndClose();
    void browse();
    QWidget* buildHistoryPage();
    QWidget* buildHistoryServerPage();
    void showHistoryServer();
    HistoryServer editedHistoryServer() const;

    // Tests find these by their object names, which are the INI keys' names.
    QLineEdit* m_connectionFileEdit;
    QToolButton* m_browseButton;
    QLineEdit* m_startTimeEdit;
    QLineEdit* m_endTimeEdit;
    QSpinBox* m_keepDaysBox;
    QPushButton* m_compactButton;
    QComboBox* m_historyBackendBox;
    QLineEdit* m_historyHostEdit;
    QSpinBox* m_historyPortBox;
    QLineEdit* m_historyDatabaseEdit;
    QLineEdit* m_historyUserEdit;
    QPushButton* m_saveButton;
    QPushButton* m_closeButton;
    IniFile m_ini;
    int m_historyKeepDays = 0;
    HistoryServer m_historyServer;
};

#pragma once

#include "settings/inifile.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;

// The settings dialog: the start-up profile and the daily collection window, kept in
// SQLConnection.ini. Its ini accessor also serves the main window at start-up.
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

    QLineEdit* ConnectionFile;
    QToolButton* btnBrowse;
    QLineEdit* tStartTime;
    QLineEdit* tEndTime;
    QPushButton* btnSave;
    QPushButton* btnClose;

Q_SIGNALS:
    // Emitted after "&Save setting" wrote the file: the main window re-reads it.
    void saved();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void saveAndClose();
    void browse();

    IniFile m_ini;
};

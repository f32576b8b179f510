#pragma once

#include "inifile.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <functional>

class MainPages;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
class Ribbon;
class SplashWindow;
class TfrmSetting;

// The main window: ribbon, left pane, main pages, status bar, the sampling timer,
// the start-up sequence and the close question.
class TfrmMain final : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;
    Q_DISABLE_COPY_MOVE(TfrmMain)

    void setSettingDialog(TfrmSetting* dialog);

    // Status bar panels 0 to 3.
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;

    void LoadSettings();
    void SaveSettings();
    void LoadConnection();
    void DisplayHint(const QString& hint);

    // The close question; replaceable so that tests can answer it.
    using Confirm = std::function<QMessageBox::StandardButton(const QString& title, const QString& text,
                                                              QMessageBox::Icon icon)>;
    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }
    QMessageBox::StandardButton confirm(const QString& title, const QString& text,
                                        QMessageBox::Icon icon = QMessageBox::NoIcon) const;

    // Ribbon items.
    QToolButton* dbConnect;
    QToolButton* dxBarButton2; // "Disconnect"
    QToolButton* dxBarButton3; // "Setting"
    QSpinBox* nRefreshInterval;
    QSpinBox* nDuration;
    QToolButton* dxBarLargeButton2; // "Refresh Graph"
    QCheckBox* chkWaittype;
    QToolButton* dxBarButton4; // "Refresh waittype graph"
    QToolButton* VertPosition;
    QToolButton* btnPause;
    QToolButton* btnStart;
    QToolButton* btnClear;
    QToolButton* dxBarLargeButton3; // "Close Monitoring"

    QTimer* GlobalTimer;
    QLineEdit* DisplayWaitypeChart; // hidden "Yes"/"No" wait-chart flag
    QSplitter* RzSplitterM01;
    QTabWidget* pgLeft; // "Current", "Server"
    QWidget* tbCurrent;
    QWidget* tbServer;
    MainPages* pages;
    SplashWindow* splash;

    QString sConnectionFile;
    QString tStartTime;
    QString tEndTime;

Q_SIGNALS:
    // Emitted once, when the window is first shown: the start-up sequence runs on it.
    void formShown();
    void tick();
    void connectDialogRequested();
    void blockingRunRequested();  // F5
    void blockingSaveRequested(); // F6

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildRibbon();
    void buildStatusBar();
    void nRefreshIntervalChange();
    void openSettingDialog();
    void handleKeyDown(QKeyEvent* key);
    void handleKeyUp(QKeyEvent* key);

    Ribbon* m_ribbon;
    QLabel* m_panels[4];
    IniFile m_ini; // Tolvane.ini
    TfrmSetting* m_setting = nullptr;
    Confirm m_confirm;
    bool m_shown = false;
    const QKeyEvent* m_lastKey = nullptr;
    quint64 m_lastKeyTime = 0;
    int m_lastKeyType = 0;
    QPointer<QWidget> m_lastKeyTarget;
};

#pragma once

#include "settings/inifile.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>

#include <functional>

class MainPages;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QToolButton;
class Ribbon;
class Settings;
class SettingsDialog;
class SplashWindow;
class StatusPanel;
class QProgressBar;
class QStatusBar;

// The main window: ribbon, left pane, main pages, status bar and the close question.
// Its widgets are its own: the ribbon's editors follow the settings object, its buttons
// become signals, and the status bar is set through the slots below.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Settings* settings, QWidget* parent = nullptr);
    ~MainWindow() override;
    Q_DISABLE_COPY_MOVE(MainWindow)

    void setSettingDialog(SettingsDialog* dialog);

    // Status bar panels 0 to 3.
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;

    // Tolvane.ini in the data folder: read into the settings, written from them.
    void loadSettings();
    void saveSettings();
    void showHint(const QString& hint);

    // The close and clear questions; replaceable so that tests can answer them. The box
    // asked otherwise has Yes and No, the given one the default.
    using Confirm = std::function<QMessageBox::StandardButton(const QString& title, const QString& text,
                                                              QMessageBox::Icon icon)>;
    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }
    QMessageBox::StandardButton confirm(const QString& title, const QString& text,
                                        QMessageBox::Icon icon = QMessageBox::NoIcon,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::Yes) const;

    MainPages* pages() const { return m_pages; }
    // The left pane's tabs: "Current" and "Server", hosts for their grids.
    QWidget* currentPane() const { return m_currentPane; }
    QWidget* serverPane() const { return m_serverPane; }
    void showCurrentPane();
    // The left pane back to its default width.
    void resetMainSplitter();
    void showSplashForAWhile();

public Q_SLOTS:
    void showLatestSample(const QString& instance, const QDateTime& collectionTime);
    void showNotConnected();
    // The connection is gone (a connect failed after the old one was closed): the panels
    // and the caption no longer name a server.
    void showConnectionGone();
    void showServerDetails(const QString& serverName, const QString& serverVersion);
    // A message ("Saved <file>") stays in the status bar for about ten seconds before the
    // samples' times take the panel back.
    void showProgress(const QString& text);
    // The pause buttons, and "Paused" in the status bar while paused.
    void setCollectionPaused(bool paused);
    // A warning that stays in the status bar while samples cannot be written to the
    // history: since when, how many are held, and why (in its tooltip). 0 held clears it.
    void showHistoryWarning(int held, const QString& reason, const QDateTime& since);
    // Samples are late: the time panel says since when, instead of a time that looks
    // current, and why when known.
    void showSampleLate(const QDateTime& lastSample, const QString& why);
    // The build of an older history file's summaries: a bar in the status bar while the
    // share is below 1; a negative share hides it.
    void showHistoryBuild(double share);
    // Ctrl+Tab and Ctrl+Shift+Tab: the next or previous sub-page of the page in front.
    void cycleSubPages(int step);

Q_SIGNALS:
    // Emitted once, when the window is first shown: the start-up sequence runs on it.
    void formShown();
    void connectDialogRequested();
    void disconnectRequested();
    void refreshGraphRequested();
    void clearWaitSamplesRequested();
    void defaultPositionRequested();
    void pauseRequested();
    void restartRequested();
    // "Clear in-memory data", after the user agreed.
    void clearSamplesRequested();
    void blockingRunRequested();  // F5
    void blockingSaveRequested(); // F6

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildRibbon();
    void bindSettings();
    void buildStatusBar();
    void buildHistoryBuildBar(QStatusBar* bar);
    void openSettingDialog();
    void buildShortcuts();
    void askToClearSamples();
    void handleKeyUp(QKeyEvent* key);
    int minimumWindowWidth() const;
    // The "Server" tab gets the room of its captions and values while it is in front.
    void fitLeftPane(int tab);

    Settings* m_settings;
    Ribbon* m_ribbon;
    QToolButton* m_connectButton = nullptr;
    QToolButton* m_disconnectButton = nullptr;
    QToolButton* m_settingsButton = nullptr;
    QSpinBox* m_refreshIntervalSpin = nullptr;
    QSpinBox* m_durationSpin = nullptr;
    QToolButton* m_refreshGraphButton = nullptr;
    QCheckBox* m_waitChartCheck = nullptr;
    QToolButton* m_clearWaitsButton = nullptr;
    QToolButton* m_defaultPositionButton = nullptr;
    QToolButton* m_pauseButton = nullptr;
    QToolButton* m_restartButton = nullptr;
    QToolButton* m_clearButton = nullptr;
    QToolButton* m_closeButton = nullptr;
    QSplitter* m_mainSplitter = nullptr;
    QTabWidget* m_leftPages = nullptr;
    QWidget* m_currentPane = nullptr;
    QWidget* m_serverPane = nullptr;
    MainPages* m_pages = nullptr;
    SplashWindow* m_splash = nullptr;
    StatusPanel* m_panels[4];
    QProgressBar* m_historyBuildBar = nullptr;
    QLabel* m_pausedLabel = nullptr;
    QLabel* m_historyWarning = nullptr;
    IniFile m_ini; // Tolvane.ini
    SettingsDialog* m_setting = nullptr;
    Confirm m_confirm;
    bool m_shown = false;
    QElapsedTimer m_messageAge; // since showProgress put up its message
    int m_narrowLeftWidth = -1; // the left pane's width before the "Server" tab widened it
};

#include "app/mainwindow.h"

#include "app/mainpages.h"
#include "app/ribbon.h"
#include "app/settingsdialog.h"
#include "app/splashwindow.h"
#include "settings/datafolder.h"
#include "settings/logerror.h"
#include "settings/programsettings.h"
#include "settings/settings.h"
#include "settings/tolvaneerror.h"
#include "views/displayformat.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A database drum for "SQL Server to Monitor": the style's network drive is too small
// for a large ribbon button.
QIcon serverIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body(0x2f, 0x6d, 0xb5);
    const QColor top(0x8f, 0xbb, 0xec);
    QLinearGradient g(4, 0, 28, 0);
    g.setColorAt(0, body.darker(120));
    g.setColorAt(0.5, body.lighter(130));
    g.setColorAt(1, body.darker(130));
    p.setPen(QPen(body.darker(160), 1));
    p.setBrush(g);
    p.drawRect(QRectF(4.5, 7.5, 23, 18));
    p.drawEllipse(QRectF(4.5, 20.5, 23, 9));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(5, 8, 22, 17));
    p.setPen(QPen(body.darker(160), 1));
    p.setBrush(top);
    p.drawEllipse(QRectF(4.5, 3.5, 23, 9));
    p.setPen(QPen(QColor(255, 255, 255, 110), 1));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(4.5, 12.5, 23, 9), 180 * 16, 180 * 16);
    return QIcon(pm);
}

const QString kCloseTitle = QStringLiteral("Exit the Tiger!");
const QString kCloseText = QStringLiteral("Stop data collection and exit application?");
constexpr int kLeftPaneWidth = 254;
} // namespace

MainWindow::MainWindow(Settings* settings, QWidget* parent)
    : QMainWindow(parent)
    , m_settings(settings)
    , m_ribbon(new Ribbon(this))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tolvane"));
    // Tahoma where it exists; elsewhere the condensed DejaVu is the closest in width.
    QFont f;
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed")});
    f.setPointSize(8);
    f.setStyleHint(QFont::SansSerif);
    setFont(f);

    buildRibbon();
    bindSettings();
    setMenuWidget(m_ribbon);

    m_mainSplitter = new QSplitter(Qt::Horizontal, this);
    m_mainSplitter->setObjectName(QStringLiteral("RzSplitterM01"));
    m_leftPages = new QTabWidget(m_mainSplitter);
    m_leftPages->setObjectName(QStringLiteral("pgLeft"));
    m_currentPane = new QWidget;
    m_currentPane->setObjectName(QStringLiteral("tbCurrent"));
    m_serverPane = new QWidget;
    m_serverPane->setObjectName(QStringLiteral("tbServer"));
    for (QWidget* w : {m_currentPane, m_serverPane}) {
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
    }
    m_leftPages->addTab(m_currentPane, QStringLiteral("Current"));
    m_leftPages->addTab(m_serverPane, QStringLiteral("Server"));
    m_pages = new MainPages(m_mainSplitter);
    m_mainSplitter->addWidget(m_leftPages);
    m_mainSplitter->addWidget(m_pages);
    m_mainSplitter->setStretchFactor(1, 1);
    m_mainSplitter->setSizes({kLeftPaneWidth, 1216 - kLeftPaneWidth});
    setCentralWidget(m_mainSplitter);

    buildStatusBar();
    setErrorStatusSink([this](const QString& text) { setPanelText(2, text); });

    resize(1216, 784 + 104 + 24);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Tooltips carry the hints; the window sees every key before the focused control.
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
    qApp->installEventFilter(this);

    m_confirm = [this](const QString& title, const QString& text, QMessageBox::Icon icon) {
        QMessageBox box(icon, title, text, QMessageBox::Yes | QMessageBox::No, this);
        return QMessageBox::StandardButton(box.exec());
    };

    m_splash = new SplashWindow(this);
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    setErrorStatusSink(nullptr);
}

void MainWindow::buildRibbon()
{
    QStyle* s = style();
    RibbonGroup* connection = m_ribbon->addGroup(QStringLiteral("Connection"));
    m_connectButton = connection->addLargeButton(QStringLiteral("dbConnect"),
                                                 QStringLiteral("SQL Server to Monitor"), serverIcon());
    m_disconnectButton = connection->addButton(QStringLiteral("dxBarButton2"), QStringLiteral("Disconnect"),
                                               s->standardIcon(QStyle::SP_DialogCancelButton), true);
    m_settingsButton = connection->addButton(QStringLiteral("dxBarButton3"), QStringLiteral("Setting"),
                                             s->standardIcon(QStyle::SP_FileDialogDetailedView));

    RibbonGroup* activity = m_ribbon->addGroup(QStringLiteral("Activity Settings"));
    m_refreshIntervalSpin = activity->addSpin(
        QStringLiteral("nRefreshInterval"), QStringLiteral("Refresh interval (sec)"), 74,
        ActivitySettings::RefreshMin, ActivitySettings::RefreshMax, ActivitySettings::RefreshDefault);
    m_durationSpin = activity->addSpin(QStringLiteral("nDuration"), QStringLiteral("Display duration (min)"),
                                       65, ActivitySettings::DurationMin, ActivitySettings::DurationMax,
                                       ActivitySettings::DurationDefault);
    m_refreshGraphButton =
        activity->addLargeButton(QStringLiteral("dxBarLargeButton2"), QStringLiteral("Refresh Graph"),
                                 s->standardIcon(QStyle::SP_BrowserReload), true);
    m_waitChartCheck =
        activity->addCheck(QStringLiteral("chkWaittype"), QStringLiteral("Display waittype (ms/sec)?"),
                           s->standardIcon(QStyle::SP_FileDialogInfoView), true);
    m_waitChartCheck->setToolTip(QStringLiteral("Display waittype (ms/sec) in the chart?"));
    m_waitChartCheck->setStatusTip(m_waitChartCheck->toolTip());
    m_clearWaitsButton =
        activity->addButton(QStringLiteral("dxBarButton4"), QStringLiteral("Refresh waittype graph"),
                            s->standardIcon(QStyle::SP_DialogResetButton));
    m_defaultPositionButton =
        activity->addButton(QStringLiteral("VertPosition"), QStringLiteral("Default vertical position"),
                            s->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton));
    m_pauseButton = activity->addButton(QStringLiteral("btnPause"), QStringLiteral("Pause data collection"),
                                        s->standardIcon(QStyle::SP_MediaPause), true);
    m_restartButton =
        activity->addButton(QStringLiteral("btnStart"), QStringLiteral("Restart data collection"),
                            s->standardIcon(QStyle::SP_MediaPlay));
    m_clearButton = activity->addButton(QStringLiteral("btnClear"), QStringLiteral("Clear in-memory data"),
                                        s->standardIcon(QStyle::SP_TrashIcon));
    m_restartButton->setEnabled(false);

    RibbonGroup* exitGroup = m_ribbon->addGroup(QStringLiteral("Exit the Tiger"));
    m_closeButton =
        exitGroup->addLargeButton(QStringLiteral("dxBarLargeButton3"), QStringLiteral("Close Monitoring"),
                                  s->standardIcon(QStyle::SP_DialogCloseButton));

    connect(m_closeButton, &QToolButton::clicked, this, &QWidget::close);
    connect(m_settingsButton, &QToolButton::clicked, this, &MainWindow::openSettingDialog);
    connect(m_connectButton, &QToolButton::clicked, this, &MainWindow::connectDialogRequested);
    connect(m_disconnectButton, &QToolButton::clicked, this, &MainWindow::disconnectRequested);
    connect(m_refreshGraphButton, &QToolButton::clicked, this, &MainWindow::refreshGraphRequested);
    connect(m_clearWaitsButton, &QToolButton::clicked, this, &MainWindow::clearWaitSamplesRequested);
    connect(m_defaultPositionButton, &QToolButton::clicked, this, &MainWindow::defaultPositionRequested);
    connect(m_pauseButton, &QToolButton::clicked, this, &MainWindow::pauseRequested);
    connect(m_restartButton, &QToolButton::clicked, this, &MainWindow::restartRequested);
    connect(m_clearButton, &QToolButton::clicked, this, &MainWindow::askToClearSamples);
}

void MainWindow::bindSettings()
{
    m_refreshIntervalSpin->setValue(m_settings->refreshInterval());
    m_durationSpin->setValue(m_settings->displayDuration());
    m_waitChartCheck->setChecked(m_settings->waitChartEnabled());
    connect(m_refreshIntervalSpin, &QSpinBox::valueChanged, m_settings, &Settings::setRefreshInterval);
    connect(m_settings, &Settings::refreshIntervalChanged, m_refreshIntervalSpin, &QSpinBox::setValue);
    connect(m_durationSpin, &QSpinBox::valueChanged, m_settings, &Settings::setDisplayDuration);
    connect(m_settings, &Settings::displayDurationChanged, m_durationSpin, &QSpinBox::setValue);
    connect(m_waitChartCheck, &QCheckBox::toggled, m_settings, &Settings::setWaitChartEnabled);
    connect(m_settings, &Settings::waitChartEnabledChanged, m_waitChartCheck, &QCheckBox::setChecked);
}

void MainWindow::askToClearSamples()
{
    const QString text = QStringLiteral("You are about to clear all in-memory data!\n\nAre you sure? ");
    if (confirm(QStringLiteral("Tolvane"), text, QMessageBox::Warning) == QMessageBox::Yes)
        Q_EMIT clearSamplesRequested();
}

void MainWindow::showLatestSample(const QString& instance, const QDateTime& collectionTime)
{
    setPanelText(0, instance);
    static const QString pattern =
        DisplayFormat::toQtDateTimePattern(QStringLiteral("dd mmmmm yyyy  hh:nn:ss AM/PM"));
    setPanelText(2, QLocale().toString(collectionTime, pattern));
    setWindowTitle(instance);
}

void MainWindow::showNotConnected()
{
    setPanelText(0, QStringLiteral("Not Connected"));
}

void MainWindow::showServerDetails(const QString& serverName, const QString& serverVersion)
{
    setPanelText(0, serverName);
    setPanelText(1, serverVersion);
    setWindowTitle(serverName);
}

void MainWindow::showProgress(const QString& text)
{
    if (!text.isEmpty())
        setPanelText(2, text);
}

void MainWindow::setCollectionPaused(bool paused)
{
    m_pauseButton->setEnabled(!paused);
    m_restartButton->setEnabled(paused);
}

void MainWindow::showCurrentPane()
{
    m_leftPages->setCurrentIndex(0);
}

void MainWindow::resetMainSplitter()
{
    m_mainSplitter->setSizes({250, std::max(1, m_mainSplitter->width() - 250)});
}

void MainWindow::showSplashForAWhile()
{
    m_splash->showForAWhile();
}

void MainWindow::buildStatusBar()
{
    static constexpr int widths[4] = {250, 210, 365, 290};
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setMinimumWidth(widths[i]);
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        m_panels[i]->setContentsMargins(4, 0, 4, 0);
        if (i == 0 || i == 3) {
            QFont bold = m_panels[i]->font();
            bold.setBold(true);
            m_panels[i]->setFont(bold);
        }
    }
    // Panel 0 carries a server icon before its text.
    auto* first = new QWidget(this);
    auto* firstLayout = new QHBoxLayout(first);
    firstLayout->setContentsMargins(0, 0, 0, 0);
    firstLayout->setSpacing(2);
    auto* icon = new QLabel(first);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(16, 16));
    firstLayout->addWidget(icon);
    firstLayout->addWidget(m_panels[0], 1);
    first->setFixedWidth(widths[0] + 20);
    bar->addWidget(first);
    m_panels[1]->setFixedWidth(widths[1]);
    bar->addWidget(m_panels[1]);
    bar->addWidget(m_panels[2], 1);
    m_panels[3]->setFixedWidth(widths[3]);
    m_panels[3]->setText(QStringLiteral("Tolvane: a SQL Server monitor for DBAs"));
    m_panels[3]->setCursor(Qt::PointingHandCursor);
    m_panels[3]->setToolTip(QStringLiteral("About Tolvane"));
    m_panels[3]->installEventFilter(this);
    bar->addPermanentWidget(m_panels[3]);
}

void MainWindow::setSettingDialog(SettingsDialog* dialog)
{
    m_setting = dialog;
    connect(dialog, &SettingsDialog::saved, this, [this] {
        m_setting->pointAtConnectionIni();
        m_settings->loadConnection(m_setting->ini(), false);
    });
}

void MainWindow::setPanelText(int panel, const QString& text)
{
    if (panel >= 0 && panel < 4)
        m_panels[panel]->setText(text);
}

QString MainWindow::panelText(int panel) const
{
    return panel >= 0 && panel < 4 ? m_panels[panel]->text() : QString();
}

void MainWindow::showHint(const QString& hint)
{
    if (!hint.isEmpty())
        setPanelText(2, hint);
}

QMessageBox::StandardButton MainWindow::confirm(const QString& title, const QString& text,
                                                QMessageBox::Icon icon) const
{
    return m_confirm(title, text, icon);
}

void MainWindow::loadSettings()
{
    m_ini.setFileName(DataFolder::file(SettingKeys::TolvaneIni));
    m_settings->loadActivity(m_ini);
}

void MainWindow::saveSettings()
{
    m_ini.setFileName(DataFolder::file(SettingKeys::TolvaneIni));
    m_settings->saveActivity(m_ini);
}

void MainWindow::openSettingDialog()
{
    if (!m_setting)
        return;
    if (m_setting->isMinimized())
        m_setting->showNormal();
    m_setting->exec();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // Once the window is up: the start-up sequence runs from the event loop so that
    // the window paints before the first connect.
    QTimer::singleShot(0, this, &MainWindow::formShown);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (confirm(kCloseTitle, kCloseText) != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    try {
        saveSettings();
    } catch (const TolvaneError& e) {
        // Logged like any error, but it must not keep the program open.
        LogError(e.message());
    }
    m_splash->close();
    event->accept();
}

bool MainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        showHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panels[3] &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        m_splash->showForAWhile();
        return true;
    }
    // Keyboard preview: keys meant for any control of this window pass here first.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* w = static_cast<QWidget*>(watched);
        // An unhandled key travels up the parent chain and passes the filter again.
        const bool seen = key == m_lastKey && key->timestamp() == m_lastKeyTime &&
                          key->type() == m_lastKeyType && m_lastKeyTarget && m_lastKeyTarget != w &&
                          w->isAncestorOf(m_lastKeyTarget);
        m_lastKey = key;
        m_lastKeyTime = key->timestamp();
        m_lastKeyType = key->type();
        m_lastKeyTarget = w;
        if (!seen && w->window() == this && !key->isAutoRepeat()) {
            if (event->type() == QEvent::KeyPress)
                handleKeyDown(static_cast<QKeyEvent*>(event));
            else
                handleKeyUp(static_cast<QKeyEvent*>(event));
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::handleKeyDown(QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_F9:
        if (m_connectButton->isEnabled())
            Q_EMIT connectDialogRequested();
        break;
    case Qt::Key_F5:
        Q_EMIT blockingRunRequested();
        break;
    case Qt::Key_F6:
        Q_EMIT blockingSaveRequested();
        break;
    default:
        break;
    }
}

void MainWindow::handleKeyUp(QKeyEvent* key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_P && mods == Qt::ControlModifier)
        m_connectButton->setEnabled(true);
}

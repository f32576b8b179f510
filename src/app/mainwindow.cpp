/*
 * Builds the main window: a ribbon of connection and activity controls, a splitter with a
 * "Current"/"Server" tab pane on the left and MainPages on the right, and a status bar with four
 * StatusPanels, a "Paused" label, a summary-building progress bar and a history warning. Most
 * ribbon buttons only re-emit a signal for other code to act on, while the two spin boxes and the
 * wait-chart check are bound both ways to Settings. Status panel 2 is shared by sample times,
 * progress messages, hints and LogError's text, through the sink the constructor installs. An
 * event filter on the whole application catches key releases and clicks on panel 3, and confirm
 * can be replaced by a callback so the window closes without a dialog.
 */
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
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTabBar>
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
    // The body: an outlined rectangle, then the bottom ellipse over its lower edge.
    p.drawRect(QRectF(4.5, 7.5, 23, 18));
    p.drawEllipse(QRectF(4.5, 20.5, 23, 9));
    p.setPen(Qt::NoPen);
    // Refilled without a pen, which hides the rectangle's bottom edge and the bottom ellipse's
    // upper arc, so only the lower curve of the drum stays outlined.
    p.drawRect(QRectF(5, 8, 22, 17));
    p.setPen(QPen(body.darker(160), 1));
    p.setBrush(top);
    // The lid: a lighter ellipse across the top of the body.
    p.drawEllipse(QRectF(4.5, 3.5, 23, 9));
    p.setPen(QPen(QColor(255, 255, 255, 110), 1));
    p.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree, counted counterclockwise from three o'clock: start
    // 180° and span 180° draw the lower half of the ellipse as a highlight band.
    p.drawArc(QRectF(4.5, 12.5, 23, 9), 180 * 16, 180 * 16);
    return QIcon(pm);
}

const QString CloseTitle = QStringLiteral("Exit the Tiger!");
const QString CloseText = QStringLiteral("Stop data collection and exit application?");
// Used both for the splitter's first sizes and in minimumWindowWidth's page-tab term.
constexpr int LeftPaneWidth = 254;
// The "Server" grid's caption and value columns.
constexpr int ServerCaptionWidth = 152;
constexpr int ServerValueWidth = 190;
// The client area the window opens with.
constexpr QSize ClientSize(1216, 784);
// Below this height the chart pages stop being readable.
constexpr int MinimumHeight = 560;
} // namespace

// A status bar panel: as wide as its default when there is room, narrower down to a floor
// when the window is small, and wider when its text needs it. A text that still does not
// fit is cut with an ellipsis; the tooltip always holds the whole of it.
class StatusPanel final : public QLabel {
public:
    StatusPanel(int preferredWidth, QWidget* parent)
        : QLabel(parent)
        , m_preferred(preferredWidth)
    {
        setFrameShape(QFrame::StyledPanel);
        setFrameShadow(QFrame::Sunken);
        setContentsMargins(4, 0, 4, 0);
    }

    // Below this width the panel cuts its text rather than shrink; -1: never cut.
    void setFloor(int pixels)
    {
        // updateGeometry makes the layout ask for minimumSizeHint again, since the floor is part
        // of it.
        m_floor = pixels;
        updateGeometry();
    }
    void setFullText(const QString& text)
    {
        m_full = text;
        // The tooltip tracks the text until setFixedToolTip is called.
        if (m_tipFollowsText)
            setToolTip(text);
        fit();
        // The natural width changes with the text, so the layout is asked to measure again.
        updateGeometry();
    }
    const QString& fullText() const { return m_full; }
    // The width below which the text is cut.
    int narrowestWidth() const { return m_floor < 0 ? naturalWidth() : m_floor; }
    void setFixedToolTip(const QString& tip)
    {
        m_tipFollowsText = false;
        setToolTip(tip);
    }

    QSize sizeHint() const override
    {
        // Never narrower than the preferred width, and wider when the text needs it: a preferred
        // width of 250 with a text that is 300 wide asks for 300.
        return {std::max(m_preferred, naturalWidth()), QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override
    {
        const int natural = naturalWidth();
        // A text shorter than the floor asks only for its own width; with floor -1 the minimum is
        // the whole text's width.
        return {m_floor < 0 ? natural : std::min(natural, m_floor), QLabel::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Elision depends on the width, so the shown text is worked out again after every resize.
        fit();
    }

private:
    int naturalWidth() const
    {
        const QMargins m = contentsMargins();
        // The text's advance plus the contents margins, both frames and two pixels to spare.
        return fontMetrics().horizontalAdvance(m_full) + m.left() + m.right() + 2 * frameWidth() + 2;
    }
    void fit()
    {
        // max(0, …) keeps the width from going negative before the panel has been laid out.
        const QString shown =
            fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, contentsRect().width()));
        // QLabel::setText sets only the shown, possibly cut text, and only when it changes; m_full
        // keeps the whole of it.
        if (shown != text())
            QLabel::setText(shown);
    }

    int m_preferred;
    int m_floor = -1;
    bool m_tipFollowsText = true;
    QString m_full;
};

MainWindow::MainWindow(Settings* settings, QWidget* parent)
    : QMainWindow(parent)
    , m_settings(settings)
    , m_ribbon(new Ribbon(this))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tolvane"));
    // Tahoma where it exists; elsewhere the condensed DejaVu is the closest in width.
    QFont f;
    // A family list: Qt takes the first one installed, and the style hint covers the case where
    // neither is.
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed")});
    f.setPointSize(8);
    f.setStyleHint(QFont::SansSerif);
    setFont(f);

    // bindSettings uses the spin boxes and check box that buildRibbon creates, so it must come
    // second.
    buildRibbon();
    bindSettings();
    setMenuWidget(m_ribbon);

    m_mainSplitter = new QSplitter(Qt::Horizontal, this);
    m_mainSplitter->setObjectName(QStringLiteral("RzSplitterM01"));
    m_leftPages = new QTabWidget(m_mainSplitter);
    m_leftPages->setObjectName(QStringLiteral("pgLeft"));
    // These panes have no parent yet; addTab reparents them into the tab widget.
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
    m_leftPages->tabBar()->setFocusPolicy(Qt::StrongFocus);
    m_pages = new MainPages(m_mainSplitter);
    m_mainSplitter->addWidget(m_leftPages);
    m_mainSplitter->addWidget(m_pages);
    // On resize, the pages side takes all extra width and the left pane keeps its size.
    m_mainSplitter->setStretchFactor(1, 1);
    // 1216 is ClientSize's width, so the right side starts with what remains beside the left pane.
    m_mainSplitter->setSizes({LeftPaneWidth, 1216 - LeftPaneWidth});
    setCentralWidget(m_mainSplitter);
    // Switching the left tabs widens or restores the left pane.
    connect(m_leftPages, &QTabWidget::currentChanged, this, &MainWindow::fitLeftPane);

    buildStatusBar();
    // The lambda captures this, so the destructor removes the sink before the window goes.
    setErrorStatusSink([this](const QString& text) { setPanelText(2, text); });

    // Needs the ribbon, the page tabs and the status panels to exist, so it comes after
    // buildStatusBar.
    setMinimumSize(minimumWindowWidth(), MinimumHeight);
    resize(ClientSize);
    // Centres the window on the primary screen, using its size after resize.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Tooltips carry the hints; the window sees every key before the focused control.
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
    // An application-wide filter sees key releases sent to any focused child before the child
    // does; the destructor removes it.
    qApp->installEventFilter(this);
    buildShortcuts();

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
    // Stays disabled until setCollectionPaused(true) enables it.
    m_restartButton->setEnabled(false);

    RibbonGroup* exitGroup = m_ribbon->addGroup(QStringLiteral("Exit the Tiger"));
    m_closeButton =
        exitGroup->addLargeButton(QStringLiteral("dxBarLargeButton3"), QStringLiteral("Close Monitoring"),
                                  s->standardIcon(QStyle::SP_DialogCloseButton));

    // The small buttons give up their captions in this order when the window is narrow:
    // the pause column, the connection column, then the wait-chart column.
    m_ribbon->setCompactOrder({activity->buttonColumns().value(2), connection->buttonColumns().value(0),
                               activity->buttonColumns().value(1)});

    // Goes through close(), so closeEvent still asks for confirmation.
    connect(m_closeButton, &QToolButton::clicked, this, &QWidget::close);
    connect(m_settingsButton, &QToolButton::clicked, this, &MainWindow::openSettingDialog);
    connect(m_connectButton, &QToolButton::clicked, this, &MainWindow::connectDialogRequested);
    connect(m_disconnectButton, &QToolButton::clicked, this, &MainWindow::disconnectRequested);
    connect(m_refreshGraphButton, &QToolButton::clicked, this, &MainWindow::refreshGraphRequested);
    connect(m_clearWaitsButton, &QToolButton::clicked, this, &MainWindow::clearWaitSamplesRequested);
    connect(m_defaultPositionButton, &QToolButton::clicked, this, &MainWindow::defaultPositionRequested);
    connect(m_pauseButton, &QToolButton::clicked, this, &MainWindow::pauseRequested);
    connect(m_restartButton, &QToolButton::clicked, this, &MainWindow::restartRequested);
    // Goes through askToClearSamples, which emits clearSamplesRequested only after a Yes.
    connect(m_clearButton, &QToolButton::clicked, this, &MainWindow::askToClearSamples);
}

void MainWindow::bindSettings()
{
    // The controls take the stored values before the connections exist, so this first fill does
    // not write back to Settings.
    m_refreshIntervalSpin->setValue(m_settings->refreshInterval());
    m_durationSpin->setValue(m_settings->displayDuration());
    m_waitChartCheck->setChecked(m_settings->waitChartEnabled());
    connect(m_refreshIntervalSpin, &QSpinBox::valueChanged, m_settings, &Settings::setRefreshInterval);
    // The two-way binding ends its loop because QSpinBox and QCheckBox emit only when their value
    // actually changes.
    connect(m_settings, &Settings::refreshIntervalChanged, m_refreshIntervalSpin, &QSpinBox::setValue);
    connect(m_durationSpin, &QSpinBox::valueChanged, m_settings, &Settings::setDisplayDuration);
    connect(m_settings, &Settings::displayDurationChanged, m_durationSpin, &QSpinBox::setValue);
    connect(m_waitChartCheck, &QCheckBox::toggled, m_settings, &Settings::setWaitChartEnabled);
    connect(m_settings, &Settings::waitChartEnabledChanged, m_waitChartCheck, &QCheckBox::setChecked);
}

void MainWindow::askToClearSamples()
{
    // Emptying the tables cannot be undone: Enter answers No.
    const QString text = QStringLiteral("You are about to clear all in-memory data!\n\nAre you sure? ");
    // When a confirm callback is set, it answers instead of the box.
    if (confirm(QStringLiteral("Tolvane"), text, QMessageBox::Warning, QMessageBox::No) == QMessageBox::Yes)
        Q_EMIT clearSamplesRequested();
}

void MainWindow::showLatestSample(const QString& instance, const QDateTime& collectionTime)
{
    setPanelText(0, instance);
    // Converted once and kept in a static for every later call.
    static const QString pattern =
        DisplayFormat::toQtDateTimePattern(QStringLiteral("dd mmmmm yyyy  hh:nn:ss AM/PM"));
    constexpr qint64 MessageMs = 10000;
    // A progress message holds panel 2 for 10 seconds: with a message at 0 s, a sample at 4 s
    // leaves it shown, while one at 11 s replaces it with the sample's time. An invalid timer
    // means no message has been shown yet.
    if (!m_messageAge.isValid() || m_messageAge.hasExpired(MessageMs))
        setPanelText(2, QLocale().toString(collectionTime, pattern));
    setWindowTitle(instance);
}

void MainWindow::showSampleLate(const QDateTime& lastSample, const QString& why)
{
    // No sample yet: the reason is shown as progress, which starts the 10-second hold; an empty
    // reason leaves the panel unchanged.
    if (!lastSample.isValid()) {
        showProgress(why);
        return;
    }
    // The result reads like "No sample since 10:15:02 PM", followed by the reason in parentheses
    // when there is one.
    QString text = QStringLiteral("No sample since %1")
                       .arg(QLocale().toString(lastSample.time(), QStringLiteral("hh:mm:ss AP")));
    if (!why.isEmpty())
        text += QStringLiteral(" (%1)").arg(why);
    setPanelText(2, text);
}

void MainWindow::showHistoryWarning(int held, const QString& reason, const QDateTime& since)
{
    // Zero or fewer held samples hide the warning and clear its text.
    if (held <= 0) {
        m_historyWarning->hide();
        m_historyWarning->clear();
        return;
    }
    m_historyWarning->setText(QStringLiteral("History not written since %1: %2 held")
                                  .arg(QLocale().toString(since.time(), QStringLiteral("hh:mm:ss AP")),
                                       held == 1
                                           ? QStringLiteral("1 sample")
                                           : QStringLiteral("%1 samples").arg(QLocale().toString(held))));
    // The tooltip is replaced only when a reason is given.
    if (!reason.isEmpty())
        m_historyWarning->setToolTip(
            QStringLiteral(
                "%1\nThe samples are kept in memory and written once the history takes them again.")
                .arg(reason));
    m_historyWarning->show();
}

void MainWindow::showNotConnected()
{
    setPanelText(0, QStringLiteral("Not Connected"));
}

void MainWindow::showConnectionGone()
{
    showNotConnected();
    setPanelText(1, QString());
    setWindowTitle(QStringLiteral("Tolvane"));
}

void MainWindow::showServerDetails(const QString& serverName, const QString& serverVersion)
{
    setPanelText(0, serverName);
    setPanelText(1, serverVersion);
    setWindowTitle(serverName);
}

void MainWindow::showProgress(const QString& text)
{
    // An empty text is ignored and does not restart the hold on panel 2.
    if (text.isEmpty())
        return;
    setPanelText(2, text);
    m_messageAge.start();
}

void MainWindow::setCollectionPaused(bool paused)
{
    // Only one of pause and restart is enabled at a time.
    m_pauseButton->setEnabled(!paused);
    m_restartButton->setEnabled(paused);
    m_pausedLabel->setVisible(paused);
}

void MainWindow::showHistoryBuild(double share)
{
    // Only a share in [0, 1) shows the bar; a negative share or one of 1 or more hides it and sets
    // it back to 0. A share of 0.375 gives 375 on the 0–1000 range.
    const bool building = share >= 0 && share < 1;
    m_historyBuildBar->setValue(building ? int(share * 1000) : 0);
    m_historyBuildBar->setVisible(building);
}

void MainWindow::buildHistoryBuildBar(QStatusBar* bar)
{
    m_historyBuildBar = new QProgressBar(this);
    m_historyBuildBar->setObjectName(QStringLiteral("StatusHistoryBuild"));
    // A range of 1000 gives the bar steps of a tenth of a percent.
    m_historyBuildBar->setRange(0, 1000);
    m_historyBuildBar->setFormat(QStringLiteral("Building summaries %p%"));
    m_historyBuildBar->setToolTip(
        QStringLiteral("The history file is given its per-minute and per-hour summaries once; until they are "
                       "complete, the Summary page reads the samples themselves"));
    // Wide enough for its text on one line: the bar shows for a few minutes at most.
    m_historyBuildBar->setFixedWidth(
        m_historyBuildBar->fontMetrics().horizontalAdvance(QStringLiteral("Building summaries 100%")) + 24);
    m_historyBuildBar->hide();
    bar->addPermanentWidget(m_historyBuildBar);
}

void MainWindow::cycleSubPages(int step)
{
    QTabWidget* tabs = m_pages->frontSubPages();
    if (!tabs || tabs->count() == 0)
        return;
    // Wraps in both directions: with 5 tabs, current 0 and step −1 gives (0 − 1 + 5) % 5 = 4.
    // Adding the count keeps the sum non-negative for any step down to −count.
    tabs->setCurrentIndex((tabs->currentIndex() + step + tabs->count()) % tabs->count());
}

void MainWindow::showCurrentPane()
{
    // Tab 0 is "Current".
    m_leftPages->setCurrentIndex(0);
}

void MainWindow::fitLeftPane(int tab)
{
    const QList<int> sizes = m_mainSplitter->sizes();
    // Guard for when the splitter does not have exactly its two widgets.
    if (sizes.size() != 2)
        return;
    const int total = sizes[0] + sizes[1];
    // Widened only when the pane is too narrow, and then only up to half the splitter. With sizes
    // 254 and 962 and a 16-pixel scroll bar, wanted is 152 + 190 + 16 + 16 = 374, so the sizes
    // become 374 and 842, and going back to another tab restores 254 and 962.
    if (m_leftPages->widget(tab) == m_serverPane) {
        // The caption column, the value column, a scroll bar and the frames around them.
        const int wanted =
            ServerCaptionWidth + ServerValueWidth + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16;
        if (sizes[0] >= wanted)
            return;
        // Remembers the width to go back to; none is kept when the pane was already wide enough.
        m_narrowLeftWidth = sizes[0];
        const int width = std::min(wanted, total / 2);
        m_mainSplitter->setSizes({width, total - width});
    } else if (m_narrowLeftWidth > 0) {
        m_mainSplitter->setSizes({m_narrowLeftWidth, total - m_narrowLeftWidth});
        // −1 marks that nothing is left to restore, so later tab switches leave the splitter
        // alone.
        m_narrowLeftWidth = -1;
    }
}

void MainWindow::resetMainSplitter()
{
    // max(1, …) keeps the right side's size positive when the splitter is narrower than 250.
    m_mainSplitter->setSizes({250, std::max(1, m_mainSplitter->width() - 250)});
}

void MainWindow::showSplashForAWhile()
{
    m_splash->showForAWhile();
}

void MainWindow::buildStatusBar()
{
    // The preferred widths of panels 0 to 3, used as sizeHint's lower bound.
    static constexpr int widths[4] = {250, 210, 365, 290};
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new StatusPanel(widths[i], this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        if (i == 0 || i == 3) {
            QFont bold = m_panels[i]->font();
            bold.setBold(true);
            m_panels[i]->setFont(bold);
        }
    }
    // How narrow the panels may get before their texts are cut: a server name, a version
    // and a sample's time stay whole in all but unusual cases; the contact line always.
    const QFontMetrics metrics(m_panels[2]->font());
    m_panels[0]->setFloor(130);
    m_panels[1]->setFloor(metrics.horizontalAdvance(QStringLiteral("Microsoft SQL Server 00.00.0000")) + 14);
    m_panels[2]->setFloor(metrics.horizontalAdvance(QStringLiteral("30 September 2000  10:00:00 PM")) + 12);
    m_panels[3]->setFloor(-1);

    // Panel 0 carries a server icon before its text.
    auto* first = new QWidget(this);
    auto* firstLayout = new QHBoxLayout(first);
    firstLayout->setContentsMargins(0, 0, 0, 0);
    firstLayout->setSpacing(2);
    auto* icon = new QLabel(first);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(16, 16));
    firstLayout->addWidget(icon);
    firstLayout->addWidget(m_panels[0], 1);
    bar->addWidget(first);
    bar->addWidget(m_panels[1]);
    // Panel 2 has stretch 1, so it takes the status bar's spare width.
    bar->addWidget(m_panels[2], 1);

    m_pausedLabel = new QLabel(QStringLiteral("Paused"), this);
    m_pausedLabel->setObjectName(QStringLiteral("StatusPaused"));
    m_pausedLabel->setToolTip(
        QStringLiteral("Data collection is paused: \"Restart data collection\" resumes it"));
    m_pausedLabel->setFrameShape(QFrame::StyledPanel);
    m_pausedLabel->setFrameShadow(QFrame::Sunken);
    m_pausedLabel->setContentsMargins(4, 0, 4, 0);
    QFont bold = m_pausedLabel->font();
    bold.setBold(true);
    m_pausedLabel->setFont(bold);
    m_pausedLabel->hide();
    // Permanent widgets sit on the right in the order they are added: "Paused", the build bar, the
    // history warning, then panel 3.
    bar->addPermanentWidget(m_pausedLabel);
    buildHistoryBuildBar(bar);

    m_historyWarning = new QLabel(this);
    m_historyWarning->setObjectName(QStringLiteral("StatusHistoryWarning"));
    m_historyWarning->setFrameShape(QFrame::StyledPanel);
    m_historyWarning->setFrameShadow(QFrame::Sunken);
    m_historyWarning->setContentsMargins(4, 0, 4, 0);
    m_historyWarning->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold"));
    m_historyWarning->hide();
    bar->addPermanentWidget(m_historyWarning);

    // Panel 3 holds a fixed text, with a fixed tooltip, and opens the splash when clicked.
    m_panels[3]->setFullText(QStringLiteral("Tolvane: SQL Server monitor"));
    m_panels[3]->setCursor(Qt::PointingHandCursor);
    m_panels[3]->setFixedToolTip(QStringLiteral("About Tolvane"));
    m_panels[3]->installEventFilter(this);
    bar->addPermanentWidget(m_panels[3]);
}

// Every status panel at its floor, the main page tabs whole, and the ribbon with its
// captions given up as far as they go.
int MainWindow::minimumWindowWidth() const
{
    // The server icon before panel 0, the items' spacing, the bar's margins and the grip;
    // "Paused" takes its room from the panels that cut their texts.
    int status = 18 + 4 * 6 + 24;
    // With the fixed 66 pixels, panel 0's 130 and the measured floors of panels 1 and 2, plus the
    // whole width of panel 3.
    for (const StatusPanel* panel : m_panels)
        status += panel->narrowestWidth();
    // The five main page tabs side by side beside the left pane at its default width.
    const int pages =
        LeftPaneWidth + m_mainSplitter->handleWidth() + m_pages->tabBar()->sizeHint().width() + 8;
    // The window needs the widest of the three rows.
    return std::max({status, pages, m_ribbon->minimumSizeHint().width()});
}

void MainWindow::setSettingDialog(SettingsDialog* dialog)
{
    m_setting = dialog;
    // After each save, the dialog points at the connection ini and the connection settings are
    // loaded from it again.
    connect(dialog, &SettingsDialog::saved, this, [this] {
        m_setting->pointAtConnectionIni();
        m_settings->loadConnection(m_setting->ini(), false);
    });
}

void MainWindow::setPanelText(int panel, const QString& text)
{
    // An index outside 0–3 is ignored.
    if (panel >= 0 && panel < 4)
        m_panels[panel]->setFullText(text);
}

QString MainWindow::panelText(int panel) const
{
    return panel >= 0 && panel < 4 ? m_panels[panel]->fullText() : QString();
}

void MainWindow::showHint(const QString& hint)
{
    if (!hint.isEmpty())
        setPanelText(2, hint);
}

QMessageBox::StandardButton MainWindow::confirm(const QString& title, const QString& text,
                                                QMessageBox::Icon icon,
                                                QMessageBox::StandardButton defaultButton) const
{
    // A callback given to setConfirm answers without a dialog and ignores defaultButton.
    if (m_confirm)
        return m_confirm(title, text, icon);
    // QMessageBox needs a non-const parent, so the const is cast away here.
    QMessageBox box(icon, title, text, QMessageBox::Yes | QMessageBox::No, const_cast<MainWindow*>(this));
    box.setDefaultButton(defaultButton);
    // Escape and closing the box both answer No.
    box.setEscapeButton(QMessageBox::No);
    return QMessageBox::StandardButton(box.exec());
}

void MainWindow::loadSettings()
{
    // The file path is looked up in the data folder again on every load and save.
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
    // Nothing happens until setSettingDialog has been called.
    if (!m_setting)
        return;
    // The control that had the focus gets it back when the dialog closes.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    // A minimized dialog is restored first, so the modal exec does not run invisible.
    if (m_setting->isMinimized())
        m_setting->showNormal();
    m_setting->exec();
    // QPointer becomes null if that control was deleted while the dialog was open; focus is given
    // back only to a control still in this window.
    if (focus && focus->window() == this) {
        activateWindow();
        focus->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // m_shown makes formShown run only after the first show, not after every restore.
    if (m_shown)
        return;
    m_shown = true;
    // Once the window is up: the start-up sequence runs from the event loop so that
    // the window paints before the first connect.
    QTimer::singleShot(0, this, &MainWindow::formShown);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Any answer other than Yes, Escape included, keeps the window open.
    if (confirm(CloseTitle, CloseText) != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    try {
        // Only TolvaneError is caught here; any other exception still propagates.
        saveSettings();
    } catch (const TolvaneError& e) {
        // Logged like any error, but it must not keep the program open.
        logError(e.message());
    }
    m_splash->close();
    event->accept();
}

bool MainWindow::event(QEvent* event)
{
    // Hover status tips go to panel 2 through showHint, which skips the empty tip sent when the
    // pointer leaves, so the panel keeps its text. Returning true keeps QMainWindow from showing
    // the tip itself.
    if (event->type() == QEvent::StatusTip) {
        showHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Clicks on panel 3 are consumed and show the splash.
    if (watched == m_panels[3] &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        m_splash->showForAWhile();
        return true;
    }
    // Keyboard preview for the one key-up shortcut; enabling twice (as a key that nobody
    // takes travels up the parent chain) changes nothing.
    if (event->type() == QEvent::KeyRelease && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        auto* key = static_cast<QKeyEvent*>(event);
        // An auto-repeated release is skipped, so a held key acts once.
        if (!key->isAutoRepeat())
            handleKeyUp(key);
    }
    // Key releases are never consumed: the focused control still gets the key.
    return QMainWindow::eventFilter(watched, event);
}

// The key-down shortcuts act when the window is the active one, before the focused
// control sees the key, and once per key press: a key that opens a dialog cannot reach
// the window again when the dialog closes.
void MainWindow::buildShortcuts()
{
    auto add = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        // Window context: active while any widget of this window has the focus.
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    add(QKeySequence(Qt::Key_F9), [this] {
        // F9 does no more than the button, so a disabled connect button also blocks the key.
        if (m_connectButton->isEnabled())
            Q_EMIT connectDialogRequested();
    });
    add(QKeySequence(Qt::Key_F5), [this] { Q_EMIT blockingRunRequested(); });
    add(QKeySequence(Qt::Key_F6), [this] { Q_EMIT blockingSaveRequested(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { cycleSubPages(1); });
    // Ctrl+Shift+Tab can arrive as Backtab, so both forms step backwards.
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), [this] { cycleSubPages(-1); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [this] { cycleSubPages(-1); });
}

void MainWindow::handleKeyUp(QKeyEvent* key)
{
    // The keypad flag is masked off, so only Ctrl on its own with P matches; Ctrl+Shift+P does
    // not.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_P && mods == Qt::ControlModifier)
        m_connectButton->setEnabled(true);
}

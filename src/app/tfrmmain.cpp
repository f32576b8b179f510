/*
 * Builds and runs the main window: a ribbon of commands, a splitter with the Current and Server
 * tabs beside the main pages, and a four-panel status bar. GlobalTimer drives tick, and its
 * interval follows the refresh-interval spin box. LoadSettings and SaveSettings move the activity
 * values to and from Tolvane.ini, while LoadConnection copies the start-up profile and collection
 * times from the settings dialog's ini accessor. The first show emits formShown from the event
 * loop, an application-wide event filter previews keys for the shortcuts, and closing asks for
 * confirmation before saving the settings.
 */
#include "tfrmmain.h"

#include "datafolder.h"
#include "logerror.h"
#include "mainpages.h"
#include "programsettings.h"
#include "ribbon.h"
#include "splashwindow.h"
#include "tfrmsetting.h"
#include "tolvaneerror.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

// A database drum for "SQL Server to Monitor": the style's network drive is too small
// for a large ribbon button.
QIcon serverIcon()
{
    // Draws the cylinder on a transparent 32 by 32 pixmap: a shaded body, a bottom ellipse, a
    // borderless fill that hides the lines where these join, a light top ellipse and a faint lower
    // arc.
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
// The left tab pane's starting width; the splitter gives the rest of the 1216-pixel window to the
// pages.
constexpr int kLeftPaneWidth = 254;
} // namespace

TfrmMain::TfrmMain(QWidget* parent)
    : QMainWindow(parent)
    , GlobalTimer(new QTimer(this))
    , DisplayWaitypeChart(new QLineEdit(QStringLiteral("No"), this))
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
    // A hidden text flag holding Yes or No: chkWaittype writes it, and LoadSettings reads it back
    // into the check box.
    DisplayWaitypeChart->hide();

    buildRibbon();
    setMenuWidget(m_ribbon);

    RzSplitterM01 = new QSplitter(Qt::Horizontal, this);
    RzSplitterM01->setObjectName(QStringLiteral("RzSplitterM01"));
    pgLeft = new QTabWidget(RzSplitterM01);
    pgLeft->setObjectName(QStringLiteral("pgLeft"));
    tbCurrent = new QWidget;
    tbCurrent->setObjectName(QStringLiteral("tbCurrent"));
    tbServer = new QWidget;
    tbServer->setObjectName(QStringLiteral("tbServer"));
    for (QWidget* w : {tbCurrent, tbServer}) {
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
    }
    pgLeft->addTab(tbCurrent, QStringLiteral("Current"));
    pgLeft->addTab(tbServer, QStringLiteral("Server"));
    pages = new MainPages(RzSplitterM01);
    RzSplitterM01->addWidget(pgLeft);
    RzSplitterM01->addWidget(pages);
    // Only the pages stretch, so resizing the window leaves the tab pane at its width; 254 plus
    // 962 fills the initial 1216.
    RzSplitterM01->setStretchFactor(1, 1);
    RzSplitterM01->setSizes({kLeftPaneWidth, 1216 - kLeftPaneWidth});
    setCentralWidget(RzSplitterM01);

    buildStatusBar();
    // Error status text goes to panel 2, the stretching middle panel; the destructor clears this
    // sink because the lambda holds this.
    setErrorStatusSink([this](const QString& text) { setPanelText(2, text); });

    // The height is 784 + 104 + 24 = 912; the window is then centred on the primary screen when
    // there is one.
    resize(1216, 784 + 104 + 24);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Tooltips carry the hints; the window sees every key before the focused control.
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
    qApp->installEventFilter(this);

    // Ten seconds until LoadSettings sets the interval from the refresh spin box.
    GlobalTimer->setInterval(10000);
    connect(GlobalTimer, &QTimer::timeout, this, &TfrmMain::tick);
    GlobalTimer->start();

    // confirm calls this member; the modal Yes/No box returns the clicked button, converted from
    // exec's int.
    m_confirm = [this](const QString& title, const QString& text, QMessageBox::Icon icon) {
        QMessageBox box(icon, title, text, QMessageBox::Yes | QMessageBox::No, this);
        return QMessageBox::StandardButton(box.exec());
    };

    // Owned by the main window but shown as its own top-level splash, which closeEvent closes
    // along with the window.
    splash = new SplashWindow(this);
}

TfrmMain::~TfrmMain()
{
    // Both hooks point at this window, so they are detached before it is destroyed.
    qApp->removeEventFilter(this);
    setErrorStatusSink(nullptr);
}

void TfrmMain::buildRibbon()
{
    QStyle* s = style();
    RibbonGroup* connection = m_ribbon->addGroup(QStringLiteral("Connection"));
    dbConnect = connection->addLargeButton(QStringLiteral("dbConnect"),
                                           QStringLiteral("SQL Server to Monitor"), serverIcon());
    dxBarButton2 = connection->addButton(QStringLiteral("dxBarButton2"), QStringLiteral("Disconnect"),
                                         s->standardIcon(QStyle::SP_DialogCancelButton), true);
    dxBarButton3 = connection->addButton(QStringLiteral("dxBarButton3"), QStringLiteral("Setting"),
                                         s->standardIcon(QStyle::SP_FileDialogDetailedView));

    RibbonGroup* activity = m_ribbon->addGroup(QStringLiteral("Activity Settings"));
    nRefreshInterval = activity->addSpin(
        QStringLiteral("nRefreshInterval"), QStringLiteral("Refresh interval (sec)"), 74,
        ActivitySettings::RefreshMin, ActivitySettings::RefreshMax, ActivitySettings::RefreshDefault);
    nDuration = activity->addSpin(QStringLiteral("nDuration"), QStringLiteral("Display duration (min)"), 65,
                                  ActivitySettings::DurationMin, ActivitySettings::DurationMax,
                                  ActivitySettings::DurationDefault);
    dxBarLargeButton2 =
        activity->addLargeButton(QStringLiteral("dxBarLargeButton2"), QStringLiteral("Refresh Graph"),
                                 s->standardIcon(QStyle::SP_BrowserReload), true);
    chkWaittype =
        activity->addCheck(QStringLiteral("chkWaittype"), QStringLiteral("Display waittype (ms/sec)?"),
                           s->standardIcon(QStyle::SP_FileDialogInfoView), true);
    chkWaittype->setToolTip(QStringLiteral("Display waittype (ms/sec) in the chart?"));
    chkWaittype->setStatusTip(chkWaittype->toolTip());
    dxBarButton4 =
        activity->addButton(QStringLiteral("dxBarButton4"), QStringLiteral("Refresh waittype graph"),
                            s->standardIcon(QStyle::SP_DialogResetButton));
    VertPosition =
        activity->addButton(QStringLiteral("VertPosition"), QStringLiteral("Default vertical position"),
                            s->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton));
    btnPause = activity->addButton(QStringLiteral("btnPause"), QStringLiteral("Pause data collection"),
                                   s->standardIcon(QStyle::SP_MediaPause), true);
    btnStart = activity->addButton(QStringLiteral("btnStart"), QStringLiteral("Restart data collection"),
                                   s->standardIcon(QStyle::SP_MediaPlay));
    btnClear = activity->addButton(QStringLiteral("btnClear"), QStringLiteral("Clear in-memory data"),
                                   s->standardIcon(QStyle::SP_TrashIcon));
    btnStart->setEnabled(false);

    RibbonGroup* exitGroup = m_ribbon->addGroup(QStringLiteral("Exit the Tiger"));
    dxBarLargeButton3 =
        exitGroup->addLargeButton(QStringLiteral("dxBarLargeButton3"), QStringLiteral("Close Monitoring"),
                                  s->standardIcon(QStyle::SP_DialogCloseButton));

    // Close Monitoring goes through close, so it gets the same confirmation as the title bar's
    // close button.
    connect(dxBarLargeButton3, &QToolButton::clicked, this, &QWidget::close);
    connect(dxBarButton3, &QToolButton::clicked, this, &TfrmMain::openSettingDialog);
    connect(dbConnect, &QToolButton::clicked, this, &TfrmMain::connectDialogRequested);
    connect(nRefreshInterval, &QSpinBox::valueChanged, this, &TfrmMain::nRefreshIntervalChange);
    // Keeps the hidden flag in step with the check box.
    connect(chkWaittype, &QCheckBox::toggled, this, [this](bool on) {
        DisplayWaitypeChart->setText(on ? QStringLiteral("Yes") : QStringLiteral("No"));
    });
}

void TfrmMain::buildStatusBar()
{
    // Minimum widths of panels 0 to 3; panel 2 also stretches, while the others end up at fixed
    // widths.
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
    // Panel 0's wrapper is 270 pixels: the panel's 250 plus room for the 16-pixel icon and the
    // 2-pixel spacing.
    first->setFixedWidth(widths[0] + 20);
    bar->addWidget(first);
    m_panels[1]->setFixedWidth(widths[1]);
    bar->addWidget(m_panels[1]);
    bar->addWidget(m_panels[2], 1);
    m_panels[3]->setFixedWidth(widths[3]);
    m_panels[3]->setText(QStringLiteral("Tolvane: a SQL Server monitor for DBAs"));
    m_panels[3]->setCursor(Qt::PointingHandCursor);
    m_panels[3]->setToolTip(QStringLiteral("About Tolvane"));
    // With this filter, a click on this panel shows the splash.
    m_panels[3]->installEventFilter(this);
    bar->addPermanentWidget(m_panels[3]);
}

void TfrmMain::setSettingDialog(TfrmSetting* dialog)
{
    m_setting = dialog;
    connect(dialog, &TfrmSetting::saved, this, &TfrmMain::LoadConnection);
}

void TfrmMain::setPanelText(int panel, const QString& text)
{
    // Indices outside 0 to 3 are ignored.
    if (panel >= 0 && panel < 4)
        m_panels[panel]->setText(text);
}

QString TfrmMain::panelText(int panel) const
{
    // An out-of-range panel reads as an empty string.
    return panel >= 0 && panel < 4 ? m_panels[panel]->text() : QString();
}

void TfrmMain::DisplayHint(const QString& hint)
{
    // Empty tips are dropped, so panel 2 keeps the last hint instead of being cleared when the
    // pointer leaves a control.
    if (!hint.isEmpty())
        setPanelText(2, hint);
}

QMessageBox::StandardButton TfrmMain::confirm(const QString& title, const QString& text,
                                              QMessageBox::Icon icon) const
{
    return m_confirm(title, text, icon);
}

// Converts seconds to milliseconds: a spin value of 15 gives a 15000 ms period.
void TfrmMain::nRefreshIntervalChange()
{
    // setInterval on a running timer restarts its period.
    GlobalTimer->setInterval(nRefreshInterval->value() * 1000);
}

void TfrmMain::LoadSettings()
{
    m_ini.setFileName(DataFolder::file(SettingKeys::TolvaneIni));
    ActivitySettings s;
    // The struct is seeded with the spin boxes' current values before load reads the ini over
    // them.
    s.refreshInterval = nRefreshInterval->value();
    s.duration = nDuration->value();
    s.load(m_ini);
    nRefreshInterval->setValue(s.refreshInterval);
    nDuration->setValue(s.duration);
    // Called directly because setValue emits valueChanged only when the value changes.
    nRefreshIntervalChange();
    // setChecked emits toggled only on a change, and toggled then writes the same Yes or No back.
    chkWaittype->setChecked(DisplayWaitypeChart->text() == QLatin1String("Yes"));
}

void TfrmMain::SaveSettings()
{
    m_ini.setFileName(DataFolder::file(SettingKeys::TolvaneIni));
    // Seeded from the current spin values; save writes them to Tolvane.ini in the data folder.
    ActivitySettings s;
    s.refreshInterval = nRefreshInterval->value();
    s.duration = nDuration->value();
    s.save(m_ini);
}

void TfrmMain::LoadConnection()
{
    // Without a settings dialog, the connection fields keep their values.
    if (!m_setting)
        return;
    // The accessor is aimed at SQLConnection.ini first. The dialog's saved signal lands here, so
    // each save re-reads the profile and the start and end times.
    m_setting->pointAtConnectionIni();
    const ConnectionSetting s = ConnectionSetting::read(m_setting->ini());
    sConnectionFile = s.connectionFile;
    tStartTime = s.startTime;
    tEndTime = s.endTime;
}

void TfrmMain::openSettingDialog()
{
    if (!m_setting)
        return;
    // A minimized dialog is restored before exec runs it modally.
    if (m_setting->isMinimized())
        m_setting->showNormal();
    m_setting->exec();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // m_shown limits this to the first show; later shows, such as after a minimize, do not rerun
    // the start-up sequence.
    if (m_shown)
        return;
    m_shown = true;
    // Once the window is up: the start-up sequence runs from the event loop so that
    // the window paints before the first connect.
    QTimer::singleShot(0, this, &TfrmMain::formShown);
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Answering No or dismissing the box keeps the window open.
    if (confirm(kCloseTitle, kCloseText) != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    try {
        SaveSettings();
    } catch (const TolvaneError& e) {
        // Logged like any error, but it must not keep the program open.
        LogError(e.message());
    }
    // The splash is a top-level window, so it is closed explicitly before the main window goes.
    splash->close();
    event->accept();
}

bool TfrmMain::event(QEvent* event)
{
    // Status tips go to panel 2 through DisplayHint and are consumed, so QMainWindow does not put
    // them into the status bar as a message.
    if (event->type() == QEvent::StatusTip) {
        DisplayHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // A click or double-click on panel 3 shows the splash and is consumed.
    if (watched == m_panels[3] &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        splash->showForAWhile();
        return true;
    }
    // Keyboard preview: keys meant for any control of this window pass here first.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        watched->isWidgetType()) {
        // Example: an unhandled F5 in a line edit inside pgLeft first passes with the line edit as
        // target, then again with pgLeft. The event matches, and pgLeft is an ancestor of the line
        // edit, so the second pass is skipped and F5 acts once.
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* w = static_cast<QWidget*>(watched);
        // An unhandled key travels up the parent chain and passes the filter again.
        const bool seen = key == m_lastKey && key->timestamp() == m_lastKeyTime &&
                          key->type() == m_lastKeyType && m_lastKeyTarget && m_lastKeyTarget != w &&
                          w->isAncestorOf(m_lastKeyTarget);
        // The key, its time, type and target are recorded on each pass, so the next pass compares
        // against the widget it last reached.
        m_lastKey = key;
        m_lastKeyTime = key->timestamp();
        m_lastKeyType = key->type();
        m_lastKeyTarget = w;
        // Only keys aimed at this window's widgets count, so keys typed in dialogs or other
        // top-level windows are not handled here. Auto-repeats are skipped, so a held key acts
        // once.
        if (!seen && w->window() == this && !key->isAutoRepeat()) {
            if (event->type() == QEvent::KeyPress)
                handleKeyDown(static_cast<QKeyEvent*>(event));
            else
                handleKeyUp(static_cast<QKeyEvent*>(event));
        }
    }
    // Keys are not consumed by this branch; they go on to the base filter, so the focused control
    // still gets them.
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::handleKeyDown(QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_F9:
        // F9 opens the connect dialog only while the connect button is enabled.
        if (dbConnect->isEnabled())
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

void TfrmMain::handleKeyUp(QKeyEvent* key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    // The keypad flag is masked out and Ctrl must be the only modifier, so Ctrl+Shift+P does not
    // enable the button. It acts on key release.
    if (key->key() == Qt::Key_P && mods == Qt::ControlModifier)
        dbConnect->setEnabled(true);
}

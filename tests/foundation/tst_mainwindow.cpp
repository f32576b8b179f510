/*
 * Drives the main window and its helpers the way a user would: the ribbon buttons, the page tabs,
 * the status panels, keyboard shortcuts, the settings dialog and the startup sequence. Each test
 * builds its own Settings and MainWindow. Before each test, init points TOLVANE_HOME at a fresh
 * temporary folder, so the ini files, the history database and the log start out absent and are
 * checked there. Modal message boxes and dialogs are answered by zero-delay timers, which fire
 * only once the modal event loop is running. Checks that depend on later layout events use the
 * QTRY forms, which retry until they hold or time out.
 */
#include "app/datamodule.h"
#include "app/mainpages.h"
#include "app/mainwindow.h"
#include "app/samplingcycle.h"
#include "app/settingsdialog.h"
#include "app/startupsequence.h"
#include "history/historystore.h"
#include "sampling/memtable.h"
#include "settings/settings.h"
#include "settings/tolvaneerror.h"
#include "tolvanelog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {
// A widget of the window by its object name; the test fails when it is missing.
template <typename T> T* child(QObject& parent, const char* name)
{
    // qFatal ends the whole test run at once, so a missing widget can never reach the caller as a
    // null pointer.
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}
} // namespace

class TestMainWindow final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // init runs before each test function; assigning a new unique_ptr deletes the previous
    // temporary folder along with its contents.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // The ini files, the database and the log checked below are looked for under this folder.
        qputenv("TOLVANE_HOME", m_dir->path().toLocal8Bit());
    }

    // The caption doubles as the tooltip of each ribbon button. Restart starts disabled because
    // collection is not paused yet.
    void ribbonItems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("connect") << "dbConnect"
                                 << "SQL Server to Monitor" << true;
        QTest::newRow("disconnect") << "dxBarButton2"
                                    << "Disconnect" << true;
        QTest::newRow("setting") << "dxBarButton3"
                                 << "Setting" << true;
        QTest::newRow("refresh") << "dxBarLargeButton2"
                                 << "Refresh Graph" << true;
        QTest::newRow("wait refresh") << "dxBarButton4"
                                      << "Refresh waittype graph" << true;
        QTest::newRow("vertical") << "VertPosition"
                                  << "Default vertical position" << true;
        QTest::newRow("pause") << "btnPause"
                               << "Pause data collection" << true;
        QTest::newRow("restart") << "btnStart"
                                 << "Restart data collection" << false;
        QTest::newRow("clear") << "btnClear"
                               << "Clear in-memory data" << true;
        QTest::newRow("close") << "dxBarLargeButton3"
                               << "Close Monitoring" << true;
    }
    // findChild looks the button up by its object name, and QVERIFY stops here if no such button
    // exists.
    void ribbonItems()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        Settings settings;
        MainWindow w(&settings);
        auto* b = w.findChild<QToolButton*>(name);
        QVERIFY(b);
        QCOMPARE(b->text(), caption);
        QCOMPARE(b->toolTip(), caption);
        QCOMPARE(b->isEnabled(), enabled);
    }

    void ribbonEditorsAndFrame()
    {
        Settings settings;
        MainWindow w(&settings);
        QCOMPARE(w.windowTitle(), QStringLiteral("Tolvane"));
        // The refresh interval accepts 1 to 10000 and starts at 5; the duration allows up to 720
        // and starts at 10.
        QCOMPARE(child<QSpinBox>(w, "nRefreshInterval")->minimum(), 1);
        QCOMPARE(child<QSpinBox>(w, "nRefreshInterval")->maximum(), 10000);
        QCOMPARE(child<QSpinBox>(w, "nRefreshInterval")->value(), 5);
        QCOMPARE(child<QSpinBox>(w, "nDuration")->maximum(), 720);
        QCOMPARE(child<QSpinBox>(w, "nDuration")->value(), 10);
        QCOMPARE(child<QCheckBox>(w, "chkWaittype")->text(), QStringLiteral("Display waittype (ms/sec)?"));
        QCOMPARE(child<QCheckBox>(w, "chkWaittype")->toolTip(),
                 QStringLiteral("Display waittype (ms/sec) in the chart?"));
        // The check box and the setting mirror each other in both directions, which the next four
        // lines check.
        QVERIFY(!child<QCheckBox>(w, "chkWaittype")->isChecked());
        QVERIFY(!settings.waitChartEnabled());
        child<QCheckBox>(w, "chkWaittype")->setChecked(true);
        QVERIFY(settings.waitChartEnabled());
        settings.setWaitChartEnabled(false);
        QVERIFY(!child<QCheckBox>(w, "chkWaittype")->isChecked());

        QStringList main;
        // Collects the captions of the five main pages in order.
        for (int i = 0; i < w.pages()->count(); ++i)
            main << w.pages()->tabText(i);
        QCOMPARE(main, (QStringList{"Realtime Monitor", "Session", "Database Usage", "Performance History",
                                    "In-Memory Data"}));
        QCOMPARE(w.pages()->subPages(PageId::Realtime)->count(), 10);
        QCOMPARE(w.pages()->subPages(PageId::Sessions)->tabText(1), QStringLiteral("SQL Blocking"));
        QCOMPARE(w.pages()->subPages(PageId::DatabaseUsage)->count(), 8);
        // In-Memory Data has no sub-pages, so subPages returns null for it.
        QVERIFY(!w.pages()->subPages(PageId::InMemory));
        // Every page is reached by its id and named as tests and --page know it.
        w.pages()->showPage(PageId::Fragmentation);
        // Showing a sub-page brings its main page, tbMDatabase, to the front and selects the
        // sub-page there.
        QCOMPARE(w.pages()->currentWidget()->objectName(), QStringLiteral("tbMDatabase"));
        QCOMPARE(w.pages()->currentSubPage(PageId::DatabaseUsage), PageId::Fragmentation);
        QCOMPARE(w.pages()->page(PageId::Fragmentation)->objectName(), QStringLiteral("tbFragmentation"));
        // fromObjectName maps an object name to its id, and an unknown name gives an empty result.
        QCOMPARE(PageIds::fromObjectName(u"tbWaitStats"), PageId::WaitDetail);
        QVERIFY(!PageIds::fromObjectName(u"tbNoSuchPage"));
        QCOMPARE(child<QTabWidget>(w, "pgLeft")->tabText(0), QStringLiteral("Current"));
        QCOMPARE(child<QTabWidget>(w, "pgLeft")->tabText(1), QStringLiteral("Server"));
    }

    // The window opens with the client area of the original and the caption alone; the
    // caption names the server while one is connected.
    void clientSizeAndCaption()
    {
        Settings settings;
        MainWindow w(&settings);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), QSize(1216, 784));
        QCOMPARE(w.windowTitle(), QStringLiteral("Tolvane"));
        w.showServerDetails(QStringLiteral("SRV\\A"), QStringLiteral("Microsoft SQL Server 12.00.5000"));
        QCOMPARE(w.windowTitle(), QStringLiteral("SRV\\A"));
        // Each sample names its instance in the caption, replacing the server name shown at
        // connect.
        w.showLatestSample(QStringLiteral("SIMULATED\\TOLVANE"), QDateTime::currentDateTime());
        QCOMPARE(w.windowTitle(), QStringLiteral("SIMULATED\\TOLVANE"));
        // Panel 1 keeps the version text from showServerDetails after the sample arrives.
        QCOMPARE(w.panelText(1), QStringLiteral("Microsoft SQL Server 12.00.5000"));
        // A message outlives the next sample's time, which would take its panel.
        w.showProgress(QStringLiteral("Saved /tmp/x.xls"));
        w.showLatestSample(QStringLiteral("SIMULATED\\TOLVANE"), QDateTime::currentDateTime());
        QCOMPARE(w.panelText(2), QStringLiteral("Saved /tmp/x.xls"));
        // A connect that failed after the old connection was closed names no server.
        w.showConnectionGone();
        QCOMPARE(w.windowTitle(), QStringLiteral("Tolvane"));
        QCOMPARE(w.panelText(0), QStringLiteral("Not Connected"));
        QCOMPARE(w.panelText(1), QString());
    }

    // The "Server" tab's captions and values get their room while it is in front; the
    // pane narrows again when "Current" comes back.
    void serverTabWidensTheLeftPane()
    {
        Settings settings;
        MainWindow w(&settings);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* left = child<QTabWidget>(w, "pgLeft");
        // The width is taken while Current is in front, to compare against after Server has been
        // shown.
        const int narrow = left->width();
        left->setCurrentIndex(1);
        // The widening is applied later in the event loop, so QTRY polls until the pane reaches
        // the width.
        QTRY_VERIFY(w.serverPane()->width() >= 152 + 190);
        left->setCurrentIndex(0);
        QTRY_COMPARE(left->width(), narrow);
    }

    // Down to its minimum size every caption of the ribbon and every status text is whole:
    // columns of small buttons give up their captions for icons (the captions stay in the
    // tooltips) and the status panels narrow to what their texts need.
    void smallWindowStaysReadable_data()
    {
        QTest::addColumn<QSize>("asked");
        QTest::newRow("default") << QSize(1216, 784);
        QTest::newRow("800 x 600") << QSize(800, 600);
        QTest::newRow("400 x 300") << QSize(400, 300);
    }
    void smallWindowStaysReadable()
    {
        QFETCH(QSize, asked);
        Settings settings;
        MainWindow w(&settings);
        // The minimum must fit in 800 x 600; the 400 x 300 row is below it and is raised to it,
        // hence expandedTo.
        QVERIFY(w.minimumWidth() <= 800 && w.minimumHeight() <= 600);
        w.resize(asked);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), asked.expandedTo(w.minimumSize()));
        w.showServerDetails(QStringLiteral("SIMULATED\\TOLVANE"),
                            QStringLiteral("Microsoft SQL Server 12.00.5000"));
        // A long date text in panel 2 checks that the status panels still fit.
        w.setPanelText(2, QStringLiteral("13 December 2026  06:07:18 AM"));
        QWidget* ribbon = w.menuWidget();
        // The ribbon follows the window width only after layout events, so the check waits for it.
        QTRY_VERIFY(ribbon->width() == w.width());

        QList<QRect> taken;
        // Each tool button must lie inside the ribbon. An icon-only button keeps its caption as
        // its tooltip, and any other button must be at least as wide as its size hint, so its
        // caption shows whole.
        for (auto* b : ribbon->findChildren<QToolButton*>()) {
            QVERIFY(QRect(QPoint(0, 0), ribbon->size())
                        .contains(QRect(b->mapTo(ribbon, QPoint(0, 0)), b->size())));
            if (b->toolButtonStyle() == Qt::ToolButtonIconOnly)
                QCOMPARE(b->toolTip(), b->text());
            else
                QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
            taken << QRect(b->mapTo(ribbon, QPoint(0, 0)), b->size());
        }
        for (auto* l : ribbon->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->text()));
        for (auto* c : ribbon->findChildren<QCheckBox*>())
            QVERIFY(c->width() >= c->sizeHint().width());
        // Pairwise check that no two button rectangles overlap; n buttons give n(n-1)/2 pairs.
        for (qsizetype i = 0; i < taken.size(); ++i)
            for (qsizetype j = i + 1; j < taken.size(); ++j)
                QVERIFY(!taken[i].intersects(taken[j]));

        // The main page tabs all show whole, without scroll buttons.
        QTabBar* mainTabs = w.pages()->tabBar();
        QTRY_VERIFY(mainTabs->tabRect(mainTabs->count() - 1).right() <= mainTabs->width());
        // StatusPanel0 to StatusPanel3 must show what panelText reports and end within the
        // window's width.
        for (int i = 0; i < 4; ++i) {
            auto* panel = w.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i));
            QVERIFY(panel);
            QTRY_COMPARE(panel->text(), w.panelText(i));
            QVERIFY(panel->mapTo(&w, QPoint(panel->width(), 0)).x() <= w.width());
        }
    }

    // A text too long for its panel is cut on screen, and the tooltip holds all of it.
    void wholeMessageInTheTooltip()
    {
        Settings settings;
        MainWindow w(&settings);
        w.resize(800, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString message = QStringLiteral(
            "ERROR: Nothing answered at 127.0.0.1, port 1433: no SQL Server listens there, the name "
            "or the port is wrong, or a firewall is in the way. The driver said: [FreeTDS][SQL "
            "Server]Unable to connect to data source");
        w.setPanelText(2, message);
        auto* panel = w.findChild<QLabel*>(QStringLiteral("StatusPanel2"));
        // panelText returns the full text, while the label shows it cut short with the ellipsis
        // character U+2026 once layout has narrowed it.
        QCOMPARE(w.panelText(2), message);
        QCOMPARE(panel->toolTip(), message);
        QTRY_VERIFY(panel->text().endsWith(QChar(0x2026)));
    }

    // Pausing shows the Paused label and swaps which of Pause and Restart can be pressed.
    void pausedShowsInTheStatusBar()
    {
        Settings settings;
        MainWindow w(&settings);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* paused = w.findChild<QLabel*>(QStringLiteral("StatusPaused"));
        QVERIFY(paused);
        QVERIFY(!paused->isVisible());
        w.setCollectionPaused(true);
        QVERIFY(paused->isVisible());
        QCOMPARE(paused->text(), QStringLiteral("Paused"));
        QVERIFY(!child<QToolButton>(w, "btnPause")->isEnabled());
        QVERIFY(child<QToolButton>(w, "btnStart")->isEnabled());
        w.setCollectionPaused(false);
        QVERIFY(!paused->isVisible());
    }

    // Clearing the tables cannot be undone: the question's default answer is No.
    void clearQuestionDefaultsToNo()
    {
        Settings settings;
        MainWindow w(&settings);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The spy counts clearSamplesRequested, which only a Yes answer should emit.
        QSignalSpy cleared(&w, &MainWindow::clearSamplesRequested);
        bool noIsDefault = false;
        QString text;
        // click() below blocks in the box's own event loop, and this zero-delay timer fires inside
        // it: it reads the box and presses Return, which picks the default button. If no box is
        // found, text stays empty and the comparison fails.
        QTimer::singleShot(0, &w, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            text = box->text();
            noIsDefault = box->defaultButton() && box->defaultButton() == box->button(QMessageBox::No);
            QTest::keyClick(box, Qt::Key_Return);
        });
        child<QToolButton>(w, "btnClear")->click();
        QCOMPARE(text, QStringLiteral("You are about to clear all in-memory data!\n\nAre you sure? "));
        QVERIFY(noIsDefault);
        // Return picked No, so no clear was requested.
        QCOMPARE(cleared.count(), 0);

        // Second round: Yes is clicked directly, and the request is emitted once.
        QTimer::singleShot(0, &w, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Yes)->click();
        });
        child<QToolButton>(w, "btnClear")->click();
        QCOMPARE(cleared.count(), 1);
    }

    // The page tabs take the focus and the arrow keys move between pages; Ctrl+Tab and
    // Ctrl+Shift+Tab cycle the sub-pages of the page in front.
    void keyboardMovesBetweenPages()
    {
        Settings settings;
        MainWindow w(&settings);
        w.show();
        // Focus and key events need the window to be active, not merely exposed.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTabWidget* realtime = w.pages()->subPages(PageId::Realtime);
        // Every tab bar must accept focus through Tab.
        for (QTabBar* bar : w.findChildren<QTabBar*>())
            QVERIFY(bar->focusPolicy() & Qt::TabFocus);
        realtime->tabBar()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), realtime->tabBar());
        // Right arrow on the focused sub-page bar moves to the next sub-page, index 1.
        QTest::keyClick(realtime->tabBar(), Qt::Key_Right);
        QCOMPARE(realtime->currentIndex(), 1);

        QTest::keyClick(realtime->tabBar(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(realtime->currentIndex(), 2);
        QTest::keyClick(realtime->tabBar(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(realtime->currentIndex(), 1);
        // From the last sub-page, Ctrl+Tab wraps round to the first.
        realtime->setCurrentIndex(realtime->count() - 1);
        QTest::keyClick(realtime->tabBar(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(realtime->currentIndex(), 0);

        // The sub-pages of the page in front, whichever it is.
        w.pages()->showPage(PageId::History);
        w.pages()->tabBar()->setFocus();
        // Ctrl+Tab acts on the page in front, History, and leaves the Realtime sub-pages at 0.
        QTest::keyClick(w.pages()->tabBar(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w.pages()->subPages(PageId::History)->currentIndex(), 1);
        QCOMPARE(realtime->currentIndex(), 0);
        w.pages()->showPage(PageId::InMemory);
        // In-Memory Data has no sub-pages, so Ctrl+Tab changes nothing and that page stays in
        // front.
        QTest::keyClick(w.pages()->tabBar(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w.pages()->currentWidget(), w.pages()->page(PageId::InMemory));
    }

    // After the settings dialog closes, the focus is where it was.
    void settingsDialogGivesTheFocusBack()
    {
        Settings settings;
        MainWindow w(&settings);
        SettingsDialog dialog(&w);
        // The window opens this dialog from its Setting button, dxBarButton3.
        w.setSettingDialog(&dialog);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QSpinBox* duration = child<QSpinBox>(w, "nDuration");
        duration->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), duration);
        // The dialog is modal, so the click below blocks until this timer closes it from inside.
        QTimer::singleShot(0, &dialog, [&dialog] {
            QCOMPARE(QApplication::activeModalWidget(), &dialog);
            dialog.findChild<QPushButton*>("btnClose")->click();
        });
        child<QToolButton>(w, "dxBarButton3")->click();
        QVERIFY(!dialog.isVisible());
        // Focus comes back only after the dialog's closing events, so the check polls.
        QTRY_COMPARE(QApplication::focusWidget(), duration);
    }

    void ctrlPEnablesConnect()
    {
        Settings settings;
        MainWindow w(&settings);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The button is disabled first, so only the shortcut can enable it again.
        child<QToolButton>(w, "dbConnect")->setEnabled(false);
        // Ctrl+Shift+P must not count; the key release with Ctrl alone does.
        QTest::keyRelease(&w, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!child<QToolButton>(w, "dbConnect")->isEnabled());
        QTest::keyRelease(&w, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(child<QToolButton>(w, "dbConnect")->isEnabled());
    }

    void f9OpensConnectOnlyWhenEnabled()
    {
        Settings settings;
        MainWindow w(&settings);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QSignalSpy spy(&w, &MainWindow::connectDialogRequested);
        // F9 pressed on a child editor still reaches the window and asks for the connect dialog.
        QTest::keyPress(child<QSpinBox>(w, "nRefreshInterval"), Qt::Key_F9);
        QCOMPARE(spy.count(), 1);
        // With the connect button disabled the shortcut is ignored, and the count stays at 1.
        child<QToolButton>(w, "dbConnect")->setEnabled(false);
        QTest::keyPress(&w, Qt::Key_F9);
        QCOMPARE(spy.count(), 1);
    }

    void refreshIntervalSetsTimer()
    {
        Settings settings;
        MainWindow w(&settings);
        DataModule dm;
        SamplingCycle cycle(&dm, &settings);
        QVERIFY(cycle.timer()->isActive());
        // Before any setting is applied, the timer runs at 10000 ms.
        QCOMPARE(cycle.timer()->interval(), 10000);
        // The spin box value is in seconds: 60 becomes a setting of 60 and a 60000 ms timer.
        child<QSpinBox>(w, "nRefreshInterval")->setValue(60);
        QCOMPARE(settings.refreshInterval(), 60);
        QCOMPARE(cycle.timer()->interval(), 60000);
        // A change to the setting shows in the spin box too.
        settings.setRefreshInterval(7);
        QCOMPARE(child<QSpinBox>(w, "nRefreshInterval")->value(), 7);
    }

    void closeQuestion()
    {
        Settings settings;
        MainWindow w(&settings);
        QString asked;
        QMessageBox::StandardButton answer = QMessageBox::No;
        // The injected confirm replaces the message box and records the title and text; answer
        // decides what it returns.
        w.setConfirm([&](const QString& title, const QString& text, QMessageBox::Icon) {
            asked = title + "|" + text;
            return answer;
        });
        w.show();
        // A changed duration shows that the values saved on exit are the current ones.
        child<QSpinBox>(w, "nDuration")->setValue(30);
        // Answering No keeps the window open and writes no ini file.
        QVERIFY(!w.close());
        QCOMPARE(asked, QStringLiteral("Exit the Tiger!|Stop data collection and exit application?"));
        QVERIFY(!QFile::exists(m_dir->filePath("Tolvane.ini")));
        answer = QMessageBox::Yes;
        QVERIFY(w.close());
        QFile ini(m_dir->filePath("Tolvane.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // The ini is written with a section header and CRLF line ends, and the interval is still
        // the default 5.
        QCOMPARE(ini.readAll(),
                 QByteArray("[SQL Activity Settings]\r\nnRefreshInterval.Text=5\r\nnDuration.Text=30\r\n"));
    }

    void loadSettingsAppliesInterval()
    {
        QFile ini(m_dir->filePath("Tolvane.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // An interval of 0 and a duration that is not a number are written, to check how they are
        // read.
        ini.write("[SQL Activity Settings]\r\nnRefreshInterval.Text=0\r\nnDuration.Text=abc\r\n");
        ini.close();
        Settings settings;
        MainWindow w(&settings);
        DataModule dm;
        SamplingCycle cycle(&dm, &settings);
        w.loadSettings();
        // 0 is raised to the spin box minimum of 1, which gives a 1000 ms timer; abc is not a
        // number, so the duration keeps its default of 10.
        QCOMPARE(child<QSpinBox>(w, "nRefreshInterval")->value(), 1);
        QCOMPARE(cycle.timer()->interval(), 1000);
        QCOMPARE(child<QSpinBox>(w, "nDuration")->value(), 10);
    }

    void settingDialogDefaultsAndSave()
    {
        Settings settings;
        MainWindow w(&settings);
        SettingsDialog dialog(&w);
        w.setSettingDialog(&dialog);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Setting"));
        // Defaults: no connection file, and a collection window from 12:00 AM to 11:59 PM.
        QCOMPARE(dialog.findChild<QLineEdit*>("ConnectionFile")->text(), QString());
        QCOMPARE(dialog.findChild<QLineEdit*>("tStartTime")->text(), QStringLiteral("12:00 AM"));
        QCOMPARE(dialog.findChild<QLineEdit*>("tEndTime")->text(), QStringLiteral("11:59 PM"));
        QCOMPARE(dialog.findChild<QPushButton*>("btnSave")->text(), QStringLiteral("&Save setting"));
        QCOMPARE(dialog.findChild<QPushButton*>("btnClose")->text(), QStringLiteral("&Close window"));
        // Closing without saving writes no SQLConnection.ini.
        dialog.findChild<QPushButton*>("btnClose")->click();
        QVERIFY(!QFile::exists(m_dir->filePath("SQLConnection.ini")));

        dialog.show();
        dialog.findChild<QLineEdit*>("ConnectionFile")->setText(m_dir->filePath("p.txt"));
        dialog.findChild<QLineEdit*>("tStartTime")->clear();
        dialog.findChild<QLineEdit*>("tEndTime")->setText("10:00 PM");
        dialog.findChild<QPushButton*>("btnSave")->click();
        // Saving keeps the dialog open.
        QVERIFY(dialog.isVisible());
        QCOMPARE(settings.connectionFile(), m_dir->filePath("p.txt"));
        QCOMPARE(settings.collectionStart(), QString()); // the running program takes the texts as they are
        QCOMPARE(settings.collectionEnd(), QStringLiteral("10:00 PM"));
        QFile ini(m_dir->filePath("SQLConnection.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // The saved file lists the empty start time as an empty value, with the keys in the order
        // ConnectionFile, tEndTime, tStartTime.
        QCOMPARE(ini.readAll(), ("[Connection Setting]\r\nConnectionFile.Text=" + m_dir->filePath("p.txt") +
                                 "\r\ntEndTime.Text=10:00 PM\r\ntStartTime.Text=\r\n")
                                    .toLocal8Bit());

        // The History page: keep every sample unless a number of days is saved.
        QCOMPARE(dialog.findChild<QSpinBox*>("nKeepRawDays")->value(), 0);
        // 0 days shows the special text Keep all.
        QCOMPARE(dialog.findChild<QSpinBox*>("nKeepRawDays")->text(), QStringLiteral("Keep all"));
        QSignalSpy retention(&dialog, &SettingsDialog::historyRetentionSaved);
        dialog.findChild<QSpinBox*>("nKeepRawDays")->setValue(30);
        dialog.findChild<QPushButton*>("btnSave")->click();
        // One save emits historyRetentionSaved once, carrying 30.
        QCOMPARE(retention.size(), 1);
        QCOMPARE(retention.first().first().toInt(), 30);
        dialog.findChild<QSpinBox*>("nKeepRawDays")
            ->setValue(90); // not saved: the next opening shows the saved value
        dialog.findChild<QPushButton*>("btnClose")->click();
        dialog.show();
        // Reopening drops the unsaved 90 and shows the saved 30.
        QCOMPARE(dialog.findChild<QSpinBox*>("nKeepRawDays")->value(), 30);
        QSignalSpy compact(&dialog, &SettingsDialog::compactHistoryRequested);
        // One click emits compactHistoryRequested once.
        dialog.findChild<QPushButton*>("btnCompactHistory")->click();
        QCOMPARE(compact.size(), 1);

        // The history store page: the file until a server is chosen; its fields only then.
        auto* backend = dialog.findChild<QComboBox*>("Backend");
        auto* host = dialog.findChild<QLineEdit*>("Host");
        QVERIFY(backend && host);
        // Index 0 is the file store, whose server fields stay disabled; index 1 enables them.
        QCOMPARE(backend->currentIndex(), 0);
        QVERIFY(!host->isEnabled());
        backend->setCurrentIndex(1);
        QVERIFY(host->isEnabled());
        host->setText(QStringLiteral(" db.example "));
        dialog.findChild<QSpinBox*>("Port")->setValue(6432);
        dialog.findChild<QLineEdit*>("Database")->setText(QStringLiteral("history"));
        dialog.findChild<QLineEdit*>("User")->setText(QStringLiteral("dba"));
        QSignalSpy server(&dialog, &SettingsDialog::historyServerSaved);
        dialog.findChild<QPushButton*>("btnSave")->click();
        QCOMPARE(server.size(), 1);
        // The emitted HistoryServer has the host trimmed of its spaces, with port, database and
        // user as typed.
        QCOMPARE(server.first().first().value<HistoryServer>(),
                 (HistoryServer{QStringLiteral("db.example"), 6432, QStringLiteral("history"),
                                QStringLiteral("dba")}));
    }

    void hintGoesToPanelTwo()
    {
        Settings settings;
        MainWindow w(&settings);
        // showHint puts its text in status panel 2.
        w.showHint("Refresh Graph");
        QCOMPARE(w.panelText(2), QStringLiteral("Refresh Graph"));
    }

    void firstStartWithoutFiles()
    {
        Settings settings;
        MainWindow w(&settings);
        DataModule dm;
        SettingsDialog setting(&w);
        w.setSettingDialog(&setting);
        StartupSequence startup(&w, &dm, &setting, &settings);
        SamplingCycle cycle(&dm, &settings);
        // The loaded interval reaches the timer through this connection: the default 5 s becomes
        // 5000 ms.
        connect(&startup, &StartupSequence::settingsLoaded, &cycle, &SamplingCycle::applyRefreshInterval);
        int connects = 0;
        // The connect step is replaced by a counter; with no connection file it is never called.
        startup.setConnectStep([&](const QString&) { ++connects; });
        QSignalSpy splitters(&startup, &StartupSequence::defaultVerticalPosition);
        // With no ini files the defaults apply: interval 5, duration 10, and a window from 12:00
        // AM to 11:59 PM.
        startup.run();
        QCOMPARE(child<QSpinBox>(w, "nRefreshInterval")->value(), 5);
        QCOMPARE(child<QSpinBox>(w, "nDuration")->value(), 10);
        QCOMPARE(cycle.timer()->interval(), 5000);
        QCOMPARE(settings.collectionStart(), QStringLiteral("12:00 AM"));
        QCOMPARE(settings.collectionEnd(), QStringLiteral("11:59 PM"));
        QCOMPARE(connects, 0);
        // The default splitter position is signalled once.
        QCOMPARE(splitters.count(), 1);
        // The history database Tolvane.db is created and the sample tables are open; a start
        // without errors writes no log.
        QVERIFY(dm.historyStore()->isOpen());
        QVERIFY(dm.samples()->isOpen() && dm.waitSamples()->isOpen());
        QVERIFY(QFile::exists(m_dir->filePath("Tolvane.db")));
        QVERIFY(!TolvaneLog::exists(m_dir->path()));
    }

    void failingConnectEndsTheSequence()
    {
        QFile ini(m_dir->filePath("SQLConnection.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The connection file named here does not exist, and the connect step below throws for it.
        ini.write("[Connection Setting]\r\nConnectionFile.Text=/missing/profile.txt\r\n");
        ini.close();
        Settings settings;
        MainWindow w(&settings);
        DataModule dm;
        SettingsDialog setting(&w);
        w.setSettingDialog(&setting);
        StartupSequence startup(&w, &dm, &setting, &settings);
        startup.setConnectStep(
            [](const QString& path) { throw TolvaneError("Cannot open profile " + path); });
        QSignalSpy splitters(&startup, &StartupSequence::defaultVerticalPosition);
        startup.run();
        // The throw ends the sequence before the splitter step, so no signal is seen.
        QCOMPARE(splitters.count(), 0);
        // The error reaches panel 2 with an ERROR: prefix.
        QCOMPARE(w.panelText(2), QStringLiteral("ERROR: Cannot open profile /missing/profile.txt"));
        const QByteArray text = TolvaneLog::read(m_dir->path());
        // The log holds exactly one CRLF-ended line, which ends with the message marked [ERROR].
        QCOMPARE(text.count("\r\n"), 1);
        QVERIFY(text.endsWith("[ERROR]: Cannot open profile /missing/profile.txt\r\n"));
    }

private:
    // Held here so that each init can replace it; the folder is removed when the pointer lets it
    // go.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QTEST_MAIN builds a QApplication, which the widgets need, and runs each slot with init before
// it.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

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

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {
// A widget of the window by its object name; the test fails when it is missing.
template <typename T> T* child(QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}
} // namespace

class TestMainWindow final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("TOLVANE_HOME", m_dir->path().toLocal8Bit());
    }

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
        QCOMPARE(child<QSpinBox>(w, "nRefreshInterval")->minimum(), 1);
        QCOMPARE(child<QSpinBox>(w, "nRefreshInterval")->maximum(), 10000);
        QCOMPARE(child<QSpinBox>(w, "nRefreshInterval")->value(), 5);
        QCOMPARE(child<QSpinBox>(w, "nDuration")->maximum(), 720);
        QCOMPARE(child<QSpinBox>(w, "nDuration")->value(), 10);
        QCOMPARE(child<QCheckBox>(w, "chkWaittype")->text(), QStringLiteral("Display waittype (ms/sec)?"));
        QCOMPARE(child<QCheckBox>(w, "chkWaittype")->toolTip(),
                 QStringLiteral("Display waittype (ms/sec) in the chart?"));
        QVERIFY(!child<QCheckBox>(w, "chkWaittype")->isChecked());
        QVERIFY(!settings.waitChartEnabled());
        child<QCheckBox>(w, "chkWaittype")->setChecked(true);
        QVERIFY(settings.waitChartEnabled());
        settings.setWaitChartEnabled(false);
        QVERIFY(!child<QCheckBox>(w, "chkWaittype")->isChecked());

        QStringList main;
        for (int i = 0; i < w.pages()->count(); ++i)
            main << w.pages()->tabText(i);
        QCOMPARE(main, (QStringList{"Realtime Monitor", "Session", "Database Usage", "Performance History",
                                    "In-Memory Data"}));
        QCOMPARE(w.pages()->realtimePages->count(), 10);
        QCOMPARE(w.pages()->sessionPages->tabText(1), QStringLiteral("SQL Blocking"));
        QCOMPARE(w.pages()->databasePages->count(), 8);
        QCOMPARE(child<QTabWidget>(w, "pgLeft")->tabText(0), QStringLiteral("Current"));
        QCOMPARE(child<QTabWidget>(w, "pgLeft")->tabText(1), QStringLiteral("Server"));
    }

    void ctrlPEnablesConnect()
    {
        Settings settings;
        MainWindow w(&settings);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        child<QToolButton>(w, "dbConnect")->setEnabled(false);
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
        QSignalSpy spy(&w, &MainWindow::connectDialogRequested);
        QTest::keyPress(child<QSpinBox>(w, "nRefreshInterval"), Qt::Key_F9);
        QCOMPARE(spy.count(), 1);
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
        QCOMPARE(cycle.timer()->interval(), 10000);
        child<QSpinBox>(w, "nRefreshInterval")->setValue(60);
        QCOMPARE(settings.refreshInterval(), 60);
        QCOMPARE(cycle.timer()->interval(), 60000);
        settings.setRefreshInterval(7);
        QCOMPARE(child<QSpinBox>(w, "nRefreshInterval")->value(), 7);
    }

    void closeQuestion()
    {
        Settings settings;
        MainWindow w(&settings);
        QString asked;
        QMessageBox::StandardButton answer = QMessageBox::No;
        w.setConfirm([&](const QString& title, const QString& text, QMessageBox::Icon) {
            asked = title + "|" + text;
            return answer;
        });
        w.show();
        child<QSpinBox>(w, "nDuration")->setValue(30);
        QVERIFY(!w.close());
        QCOMPARE(asked, QStringLiteral("Exit the Tiger!|Stop data collection and exit application?"));
        QVERIFY(!QFile::exists(m_dir->filePath("Tolvane.ini")));
        answer = QMessageBox::Yes;
        QVERIFY(w.close());
        QFile ini(m_dir->filePath("Tolvane.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QCOMPARE(ini.readAll(),
                 QByteArray("[SQL Activity Settings]\r\nnRefreshInterval.Text=5\r\nnDuration.Text=30\r\n"));
    }

    void loadSettingsAppliesInterval()
    {
        QFile ini(m_dir->filePath("Tolvane.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[SQL Activity Settings]\r\nnRefreshInterval.Text=0\r\nnDuration.Text=abc\r\n");
        ini.close();
        Settings settings;
        MainWindow w(&settings);
        DataModule dm;
        SamplingCycle cycle(&dm, &settings);
        w.loadSettings();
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
        QCOMPARE(dialog.ConnectionFile->text(), QString());
        QCOMPARE(dialog.tStartTime->text(), QStringLiteral("12:00 AM"));
        QCOMPARE(dialog.tEndTime->text(), QStringLiteral("11:59 PM"));
        QCOMPARE(dialog.btnSave->text(), QStringLiteral("&Save setting"));
        QCOMPARE(dialog.btnClose->text(), QStringLiteral("&Close window"));
        dialog.btnClose->click();
        QVERIFY(!QFile::exists(m_dir->filePath("SQLConnection.ini")));

        dialog.show();
        dialog.ConnectionFile->setText(m_dir->filePath("p.txt"));
        dialog.tStartTime->clear();
        dialog.tEndTime->setText("10:00 PM");
        dialog.btnSave->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(settings.connectionFile(), m_dir->filePath("p.txt"));
        QCOMPARE(settings.collectionStart(), QString()); // the running program takes the texts as they are
        QCOMPARE(settings.collectionEnd(), QStringLiteral("10:00 PM"));
        QFile ini(m_dir->filePath("SQLConnection.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QCOMPARE(ini.readAll(), ("[Connection Setting]\r\nConnectionFile.Text=" + m_dir->filePath("p.txt") +
                                 "\r\ntEndTime.Text=10:00 PM\r\ntStartTime.Text=\r\n")
                                    .toLocal8Bit());
    }

    void hintGoesToPanelTwo()
    {
        Settings settings;
        MainWindow w(&settings);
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
        connect(&startup, &StartupSequence::settingsLoaded, &cycle, &SamplingCycle::applyRefreshInterval);
        int connects = 0;
        startup.setConnectStep([&](const QString&) { ++connects; });
        QSignalSpy splitters(&startup, &StartupSequence::defaultVerticalPosition);
        startup.run();
        QCOMPARE(child<QSpinBox>(w, "nRefreshInterval")->value(), 5);
        QCOMPARE(child<QSpinBox>(w, "nDuration")->value(), 10);
        QCOMPARE(cycle.timer()->interval(), 5000);
        QCOMPARE(settings.collectionStart(), QStringLiteral("12:00 AM"));
        QCOMPARE(settings.collectionEnd(), QStringLiteral("11:59 PM"));
        QCOMPARE(connects, 0);
        QCOMPARE(splitters.count(), 1);
        QVERIFY(dm.historyStore->isOpen());
        QVERIFY(dm.samples->isOpen() && dm.waitSamples->isOpen());
        QVERIFY(QFile::exists(m_dir->filePath("Tolvane.db")));
        QVERIFY(!QFile::exists(m_dir->filePath("Tolvane.log")));
    }

    void failingConnectEndsTheSequence()
    {
        QFile ini(m_dir->filePath("SQLConnection.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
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
        QCOMPARE(splitters.count(), 0);
        QCOMPARE(w.panelText(2), QStringLiteral("ERROR: Cannot open profile /missing/profile.txt"));
        QFile log(m_dir->filePath("Tolvane.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QCOMPARE(text.count("\r\n"), 1);
        QVERIFY(text.endsWith("[ERROR]: Cannot open profile /missing/profile.txt\r\n"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

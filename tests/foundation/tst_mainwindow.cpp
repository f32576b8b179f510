#include "historystore.h"
#include "mainpages.h"
#include "memtable.h"
#include "startupsequence.h"
#include "tdm.h"
#include "tfrmmain.h"
#include "tfrmsetting.h"
#include "tolvaneerror.h"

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
        TfrmMain w;
        auto* b = w.findChild<QToolButton*>(name);
        QVERIFY(b);
        QCOMPARE(b->text(), caption);
        QCOMPARE(b->toolTip(), caption);
        QCOMPARE(b->isEnabled(), enabled);
    }

    void ribbonEditorsAndFrame()
    {
        TfrmMain w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Tolvane"));
        QCOMPARE(w.nRefreshInterval->minimum(), 1);
        QCOMPARE(w.nRefreshInterval->maximum(), 10000);
        QCOMPARE(w.nRefreshInterval->value(), 5);
        QCOMPARE(w.nDuration->maximum(), 720);
        QCOMPARE(w.nDuration->value(), 10);
        QCOMPARE(w.chkWaittype->text(), QStringLiteral("Display waittype (ms/sec)?"));
        QCOMPARE(w.chkWaittype->toolTip(), QStringLiteral("Display waittype (ms/sec) in the chart?"));
        QVERIFY(!w.chkWaittype->isChecked());
        QCOMPARE(w.DisplayWaitypeChart->text(), QStringLiteral("No"));
        w.chkWaittype->setChecked(true);
        QCOMPARE(w.DisplayWaitypeChart->text(), QStringLiteral("Yes"));
        QVERIFY(w.GlobalTimer->isActive());
        QCOMPARE(w.GlobalTimer->interval(), 10000);

        QStringList main;
        for (int i = 0; i < w.pages->count(); ++i)
            main << w.pages->tabText(i);
        QCOMPARE(main, (QStringList{"Realtime Monitor", "Session", "Database Usage", "Performance History",
                                    "In-Memory Data"}));
        QCOMPARE(w.pages->cxPageControl1->count(), 10);
        QCOMPARE(w.pages->pgSession->tabText(1), QStringLiteral("SQL Blocking"));
        QCOMPARE(w.pages->pgDB->count(), 8);
        QCOMPARE(w.pgLeft->tabText(0), QStringLiteral("Current"));
        QCOMPARE(w.pgLeft->tabText(1), QStringLiteral("Server"));
    }

    void ctrlPEnablesConnect()
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.dbConnect->setEnabled(false);
        QTest::keyRelease(&w, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!w.dbConnect->isEnabled());
        QTest::keyRelease(&w, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(w.dbConnect->isEnabled());
    }

    void f9OpensConnectOnlyWhenEnabled()
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy spy(&w, &TfrmMain::connectDialogRequested);
        QTest::keyPress(w.nRefreshInterval, Qt::Key_F9);
        QCOMPARE(spy.count(), 1);
        w.dbConnect->setEnabled(false);
        QTest::keyPress(&w, Qt::Key_F9);
        QCOMPARE(spy.count(), 1);
    }

    void refreshIntervalSetsTimer()
    {
        TfrmMain w;
        w.nRefreshInterval->setValue(60);
        QCOMPARE(w.GlobalTimer->interval(), 60000);
    }

    void closeQuestion()
    {
        TfrmMain w;
        QString asked;
        QMessageBox::StandardButton answer = QMessageBox::No;
        w.setConfirm([&](const QString& title, const QString& text, QMessageBox::Icon) {
            asked = title + "|" + text;
            return answer;
        });
        w.show();
        w.nDuration->setValue(30);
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
        TfrmMain w;
        w.LoadSettings();
        QCOMPARE(w.nRefreshInterval->value(), 1);
        QCOMPARE(w.GlobalTimer->interval(), 1000);
        QCOMPARE(w.nDuration->value(), 10);
    }

    void settingDialogDefaultsAndSave()
    {
        TfrmMain w;
        TfrmSetting dialog(&w);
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
        QCOMPARE(w.sConnectionFile, m_dir->filePath("p.txt"));
        QCOMPARE(w.tStartTime, QString()); // the running program takes the texts as they are
        QCOMPARE(w.tEndTime, QStringLiteral("10:00 PM"));
        QFile ini(m_dir->filePath("SQLConnection.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QCOMPARE(ini.readAll(), ("[Connection Setting]\r\nConnectionFile.Text=" + m_dir->filePath("p.txt") +
                                 "\r\ntEndTime.Text=10:00 PM\r\ntStartTime.Text=\r\n")
                                    .toLocal8Bit());
    }

    void hintGoesToPanelTwo()
    {
        TfrmMain w;
        w.DisplayHint("Refresh Graph");
        QCOMPARE(w.panelText(2), QStringLiteral("Refresh Graph"));
    }

    void firstStartWithoutFiles()
    {
        TfrmMain w;
        TDM dm;
        TfrmSetting setting(&w);
        w.setSettingDialog(&setting);
        StartupSequence startup(&w, &dm, &setting);
        int connects = 0;
        startup.setConnectStep([&](const QString&) { ++connects; });
        QSignalSpy splitters(&startup, &StartupSequence::defaultVerticalPosition);
        startup.FormShow();
        QCOMPARE(w.nRefreshInterval->value(), 5);
        QCOMPARE(w.nDuration->value(), 10);
        QCOMPARE(w.GlobalTimer->interval(), 5000);
        QCOMPARE(w.tStartTime, QStringLiteral("12:00 AM"));
        QCOMPARE(w.tEndTime, QStringLiteral("11:59 PM"));
        QCOMPARE(connects, 0);
        QCOMPARE(splitters.count(), 1);
        QVERIFY(dm.SQLLiteConnection1->isOpen());
        QVERIFY(dm.GraphMemTbl->isOpen() && dm.WaitsTbl->isOpen());
        QVERIFY(QFile::exists(m_dir->filePath("Tolvane.db")));
        QVERIFY(!QFile::exists(m_dir->filePath("Tolvane.log")));
    }

    void failingConnectEndsTheSequence()
    {
        QFile ini(m_dir->filePath("SQLConnection.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Connection Setting]\r\nConnectionFile.Text=/missing/profile.txt\r\n");
        ini.close();
        TfrmMain w;
        TDM dm;
        TfrmSetting setting(&w);
        w.setSettingDialog(&setting);
        StartupSequence startup(&w, &dm, &setting);
        startup.setConnectStep(
            [](const QString& path) { throw TolvaneError("Cannot open profile " + path); });
        QSignalSpy splitters(&startup, &StartupSequence::defaultVerticalPosition);
        startup.FormShow();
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

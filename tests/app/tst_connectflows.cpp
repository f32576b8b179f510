// The connection dialog connects the monitor itself: "&Try Connect" with the fields and
// a double-click on a saved profile, against the simulated server.
#include "app/connectiondialog.h"
#include "app/mainwindow.h"
#include "app/tolvaneapplication.h"
#include "connection/connectionsettings.h"
#include "connection/profile.h"
#include "sampling/memtable.h"
#include "simapp.h"

#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// Each test starts a simulated server and the application with no start-up profile, then opens the
// connection dialog, so every connect is one the test itself triggers.
class TestConnectFlows final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // No start-up profile: the dialog connects.
        m_sim = std::make_unique<SimApp>();
        m_server = &m_sim->server();
        QVERIFY(m_sim->startServer());
        QVERIFY(m_sim->startApp());
        m_app = &m_sim->app();
        m_dialog = m_app->showConnectionDialog();
    }
    void cleanup() { m_sim.reset(); }

    void tryConnectMonitorsTheServer()
    {
        m_dialog->findChild<QRadioButton*>("rbServer")->setChecked(true);
        m_dialog->findChild<QLineEdit*>("edUserName")->setText("monitor");
        // The password holds ';' and '}', and the login checks below show that it reaches the
        // server unchanged.
        m_dialog->findChild<QLineEdit*>("edPassword")->setText("s3cr;}t");
        m_dialog->findChild<QLineEdit*>("edPort")->setText(QString::number(m_server->port()));
        // Pausing first lets the checks below show that a successful connect starts sampling
        // again.
        pauseButton()->click(); // a connect starts sampling again
        QTest::mouseClick(m_dialog->findChild<QPushButton*>("btnTryConnect"), Qt::LeftButton);
        waitForConnect();

        DataModule& dm = *m_app->dm();
        QVERIFY(dm.monitorConnection().isOpen() && dm.analysisConnection().isOpen());
        // There is one login per connection, and the first carries the user name, password and
        // application name from the dialog.
        QCOMPARE(m_server->logins().size(), 2);
        QCOMPARE(m_server->logins().first().userName, QStringLiteral("monitor"));
        QCOMPARE(m_server->logins().first().password, QStringLiteral("s3cr;}t"));
        QCOMPARE(m_server->logins().first().appName, QStringLiteral("Tolvane"));
        QVERIFY(m_dialog->findChild<QPlainTextEdit*>("mServerMessage")->toPlainText().contains("SIMULATED"));
        // After the connect, the dialog fills the profile name from the server field.
        QCOMPARE(m_dialog->findChild<QLineEdit*>("edFileName")->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(dm.samples()->rowCount(), 9);
        QVERIFY(pauseButton()->isEnabled());
        QVERIFY(!m_app->mainWindow()->findChild<QToolButton*>("btnStart")->isEnabled());
        QVERIFY(m_app->cycle()->timer()->isActive());
        bool installed = false;
        // A batch whose marker starts with MSScript1/ shows that the scripts were installed during
        // the connect.
        for (const SimRequest& r : m_server->batches())
            installed |= r.marker().startsWith("MSScript1/");
        QVERIFY(installed);
        QVERIFY(m_dialog->isVisible());
        // A successful connect writes no log file into the data folder.
        QVERIFY(!TolvaneLog::exists(m_sim->dataPath()));
    }

    void refusedConnectionIsLogged()
    {
        // Listening and then closing at once yields a local port that nothing answers on.
        QTcpServer probe; // a port nothing listens on once the probe is closed
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        // The stale text must be replaced by the failure message, not left above it.
        m_dialog->findChild<QPlainTextEdit*>("mServerMessage")->setPlainText("stale");
        m_dialog->findChild<QRadioButton*>("rbServer")->setChecked(true);
        m_dialog->findChild<QLineEdit*>("edUserName")->setText("monitor");
        m_dialog->findChild<QLineEdit*>("edPassword")->setText("hunter22");
        m_dialog->findChild<QLineEdit*>("edPort")->setText(QString::number(port));
        QTest::mouseClick(m_dialog->findChild<QPushButton*>("btnTryConnect"), Qt::LeftButton);
        waitForConnect();

        QVERIFY(!m_app->dm()->monitorConnection().isOpen());
        // The memo shows why, in red, in place of a banner.
        QVERIFY(m_dialog->showsFailure());
        QVERIFY(m_dialog->findChild<QPlainTextEdit*>("mServerMessage")
                    ->toPlainText()
                    .startsWith("Nothing answered at 127.0.0.1"));
        const QByteArray text = m_sim->log();
        // Exactly one CRLF-terminated line is logged, and the typed password appears nowhere in
        // it.
        QCOMPARE(text.count("\r\n"), 1);
        QVERIFY(!text.contains("hunter22"));
        // The third status panel shows the error with its prefix.
        QVERIFY(m_app->mainWindow()->panelText(2).startsWith("ERROR: "));
        QVERIFY(m_dialog->isVisible());
    }

    void doubleClickOnProfiles_data()
    {
        QTest::addColumn<bool>("login");
        QTest::newRow("six lines") << true;
        QTest::newRow("four lines") << false;
    }
    void doubleClickOnProfiles()
    {
        QFETCH(bool, login);
        ConnectionProfile p;
        // The six-line profile has a server login and the four-line one an integrated login; both
        // rows write the same user name and password, so the Windows row shows they are not
        // applied.
        p.authentication = login ? ConnectionProfile::Server : ConnectionProfile::Windows;
        p.server = "127.0.0.1";
        p.port = QString::number(m_server->port());
        p.userName = "reader";
        p.password = "pa55word";
        writeProfile(m_sim->dataPath("saved.txt"), p);
        m_dialog->selectFolder(m_sim->dataPath());
        auto* files = m_dialog->findChild<QListView*>("FileList");
        QAbstractItemModel* model = files->model();
        // The file list may fill after the folder is selected, so its row count is polled until
        // the one profile appears.
        QTRY_COMPARE(model->rowCount(files->rootIndex()), 1);
        const QModelIndex item = model->index(0, 0, files->rootIndex());
        // Delivered from the event loop, as a real double-click is, so that an error
        // reaches the application's handler.
        bool done = false;
        // The done flag lets QTRY_VERIFY wait until the lambda has run and the double-click has
        // been handled.
        QTimer::singleShot(0, m_dialog, [&] {
            done = true;
            Q_EMIT files->doubleClicked(item);
        });
        QTRY_VERIFY(done);
        waitForConnect();

        const ConnectionSettings& applied = m_app->dm()->monitorConnection().settings();
        // The authentication kind applied to the monitor connection follows the profile's first
        // line.
        QCOMPARE(applied.authentication, login ? ConnectionSettings::Server : ConnectionSettings::Windows);
        if (login) {
            QVERIFY(m_app->dm()->monitorConnection().isOpen());
            QCOMPARE(m_server->logins().first().userName, QStringLiteral("reader"));
            QCOMPARE(m_server->logins().first().password, QStringLiteral("pa55word"));
            QCOMPARE(m_app->dm()->samples()->rowCount(), 9);
        } else {
            // Integrated login: no user name or password leaves the program.
            QVERIFY(applied.userName.isEmpty() && applied.password.isEmpty());
            for (const SimLogin& l : m_server->logins())
                QVERIFY(l.password.isEmpty());
            // Without a Kerberos ticket the client refuses; the error is logged.
            if (!m_app->dm()->monitorConnection().isOpen()) {
                QCOMPARE(m_sim->log().count("\r\n"), 1);
            }
        }
    }

    // Start-up files that are not what they should be: the program says which file and
    // what is wrong with it, never "Not Connected" alone or an internal object's name.
    void badStartupFilesSayWhatIsWrong_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("message");
        // Because 131 is odd, the formula runs through every byte value once in each 256 bytes,
        // zero included, for 4096 bytes that are not a settings file.
        QByteArray binary(4096, '\0');
        for (int i = 0; i < binary.size(); ++i)
            binary[i] = char((i * 131 + 7) % 256);
        // The data folder is the test row's own: its path goes in where %DIR% stands.
        const QByteArray naming = "[Connection Setting]\r\nConnectionFile.Text=%DIR%/start.txt\r\n";
        // One profile line encoded from "junk"; six of them make a profile whose first line names
        // no kind of login.
        const QByteArray line = encodeProfileEntry(QStringLiteral("junk")).toLatin1() + "\r\n";
        QTest::newRow("garbage SQLConnection.ini")
            << binary << QByteArray()
            << "SQLConnection.ini is not a settings file; it was kept as SQLConnection.ini.bad";
        // Repeats the line as many whole times as fit in 10 MiB (10485760 bytes), so the file is
        // at most that size and its size is the reason given.
        QTest::newRow("10 MB profile") << naming << line.repeated(10 * 1024 * 1024 / line.size())
                                       << "is not a connection profile: it has ";
        QTest::newRow("profile without a login kind")
            << naming << line.repeated(6)
            << "names no kind of login: its first line is neither auWindows nor auServer";
    }
    void badStartupFilesSayWhatIsWrong()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QByteArray, profile);
        QFETCH(QString, message);
        // The application is stopped first so that the files written next are the ones read at the
        // following start.
        m_sim->stopApp();
        auto write = [this](const char* name, const QByteArray& bytes) {
            QFile f(m_sim->dataPath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        // The settings file names start.txt in this row's own data folder through %DIR%; the
        // garbage row has no %DIR% and is written as it stands.
        write("SQLConnection.ini", QByteArray(ini).replace("%DIR%", m_sim->dataPath().toLocal8Bit()));
        // An empty profile column writes no start.txt at all.
        if (!profile.isEmpty())
            write("start.txt", profile);
        QVERIFY(m_sim->startApp());
        m_app = &m_sim->app();
        waitForConnect();
        const QString text = QString::fromLocal8Bit(m_sim->log());
        QVERIFY2(text.contains(message), qPrintable(text));
        // The log must describe the file, never the name of an internal connection object.
        QVERIFY2(!text.contains("MSConnection"), qPrintable(text));
        QVERIFY(m_app->mainWindow()->panelText(2).startsWith("ERROR: "));
        QVERIFY(!m_app->dm()->monitorConnection().isOpen());
    }

private:
    // Waits until the connect the last click started has run its last step or failed.
    void waitForConnect()
    {
        QVERIFY(WorkerWait::until([this] { return !m_app->connectSequence()->isRunning(); }));
        // Both connections must also finish their queued work, so the log and the panels are final
        // when the checks run.
        QVERIFY(WorkerWait::idle(m_app->dm()->monitorConnection()));
        QVERIFY(WorkerWait::idle(m_app->dm()->analysisConnection()));
    }
    QToolButton* pauseButton() const { return m_app->mainWindow()->findChild<QToolButton*>("btnPause"); }

    std::unique_ptr<SimApp> m_sim;
    SimServer* m_server = nullptr;
    AppWiring* m_app = nullptr;
    ConnectionDialog* m_dialog = nullptr;
};

int main(int argc, char** argv)
{
    // Set before the application object is built, since the platform is chosen then; the tests
    // need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's own application class is built first, and the tests then run inside it.
    TolvaneApplication app(argc, argv);
    TestConnectFlows test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_connectflows.moc"

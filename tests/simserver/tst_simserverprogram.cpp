// `tolvane-simserver --model` in a process of its own, as a person or a script runs it:
// its options, the login it prints, and the fault commands it reads on its input.
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTest>

namespace {

// `User` and `Password` are passed as --user and --password. The banner must echo them back, and
// `login()` uses them as the right credentials.
const QString User = QStringLiteral("tolvane_demo");
const QString Password = QStringLiteral("fault-test");

} // namespace

class TestSimServerProgram final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Port 0 leaves the choice of port to the program, and `init` reads the port it took from
        // the banner.
        m_process.start(QStringLiteral(TOLVANE_SIMSERVER),
                        {"--model", "--port", "0", "--user", User, "--password", Password});
        QVERIFY(m_process.waitForStarted());
        // Its banner ends with the faults in force; every later line answers a command.
        QByteArray banner;
        // Output is collected in pieces until the banner's last line, which contains "failing
        // next", has arrived, for up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT((banner += m_process.readAll()).contains("failing next"), 10000);
        const QRegularExpressionMatch port =
            QRegularExpression(QStringLiteral("127.0.0.1:(\\d+)")).match(QString::fromLocal8Bit(banner));
        QVERIFY2(port.hasMatch(), banner.constData());
        m_port = port.captured(1).toUShort();
        QVERIFY2(banner.contains(QStringLiteral("login %1 password %2").arg(User, Password).toUtf8()),
                 banner.constData());
        // Every test starts from this state: no hold, no slowdown, logins accepted.
        QVERIFY2(banner.contains("hold 0 s, slow 0 ms, logins accepted"), banner.constData());
    }
    void cleanup()
    {
        // A test may already have sent "quit" itself. A program still running gets "quit" and 3 s
        // to exit before it is killed.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(3000))
                m_process.kill();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("program"));
    }

    void onlyItsLoginEnters()
    {
        // A wrong password comes back as the normalised "Login failed"; the right one comes back
        // as an empty string.
        QCOMPARE(login(User, QStringLiteral("wrong")), QStringLiteral("Login failed"));
        QCOMPARE(login(User, Password), QString());
    }

    void commandsOnItsInputSwitchFaults()
    {
        // Each command is answered with a single status line. "refuse on" changes only the login
        // state; hold and slow stay at 0.
        QVERIFY(command("refuse on").startsWith(u"hold 0 s, slow 0 ms, logins refused"));
        QCOMPARE(login(User, Password), QStringLiteral("Login failed"));
        QVERIFY(command("refuse off").contains(u"logins accepted"));
        QCOMPARE(login(User, Password), QString());
        QVERIFY(command("hold 3").startsWith(u"hold 3 s"));
        QVERIFY(command("no such thing").startsWith(u"error: unknown command"));
        // "status" still reports hold 3 s, so the unknown command changed nothing.
        QVERIFY(command("status").startsWith(u"hold 3 s"));

        m_process.write("quit\n");
        QVERIFY(m_process.waitForFinished(5000));
        QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_process.exitCode(), 0);
    }

private:
    // The line the program answers a command with.
    QString command(const char* line)
    {
        m_process.write(QByteArray(line) + '\n');
        if (!m_process.waitForBytesWritten(5000))
            return QStringLiteral("not written");
        QDeadlineTimer deadline(5000);
        // `waitForReadyRead` can return with only part of a line, so the loop checks again against
        // one shared 5-second deadline.
        while (!m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(int(deadline.remainingTime()));
        // If no line arrives in time, this returns an empty string and the caller's check fails.
        return QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    // Empty when the login entered; "Login failed" when the server refused it.
    QString login(const QString& user, const QString& password)
    {
        QString result;
        {
            // `db` lives in an inner scope so that it is destroyed before `removeDatabase` runs;
            // Qt warns if a connection is still in use when it is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("program"));
            db.setDatabaseName(QStringLiteral("DRIVER={FreeTDS};Server=127.0.0.1;Port=%1;TDS_Version=7.4;"
                                              "Database=master;UID=%2;PWD=%3;")
                                   .arg(m_port)
                                   .arg(user, password));
            // Only an error containing "Login failed" is reduced to that phrase. Any other driver
            // error is returned whole, so a failed comparison shows it.
            if (!db.open())
                result = db.lastError().text().contains(u"Login failed") ? QStringLiteral("Login failed")
                                                                         : db.lastError().text();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("program"));
        return result;
    }

    QProcess m_process;
    // Set by `init` from the banner and used by every `login()`.
    quint16 m_port = 0;
};

QTEST_GUILESS_MAIN(TestSimServerProgram)
#include "tst_simserverprogram.moc"

/*
 * Tests the program's settings files and its error log inside a temporary data folder. IniFile is
 * checked for keeping unknown content, holding one in-memory copy per path, setting a damaged file
 * aside and throwing on failed writes. ConnectionSetting, ActivitySettings and Settings are
 * checked for key order, load rules, clamping, and which keys get written back. ErrorLog and the
 * logError and logInfo helpers are checked for line format, rotation at a size limit and falling
 * back to stderr. initTestCase points TOLVANE_HOME at the class's own temporary folder, and tests
 * that move it to a folder of their own set it back before checking results.
 */
#include "settings/datafolder.h"
#include "settings/errorlog.h"
#include "settings/inifile.h"
#include "settings/logerror.h"
#include "settings/programsettings.h"
#include "settings/settings.h"
#include "settings/tolvaneerror.h"
#include "tolvanelog.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {
// Returns an empty array when the file cannot be opened, so a missing file and an empty one
// compare the same.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// A failing QVERIFY here leaves only this helper; the failure is still recorded, but the calling
// test carries on.
void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}
} // namespace

class TestProgramFiles final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all tests: data and log paths now resolve inside m_dir, and the English
    // (United States) locale makes month names and AM/PM match the expected strings.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("TOLVANE_HOME", m_dir.path().toLocal8Bit());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // DataFolder::file joins the TOLVANE_HOME folder and the file name with a slash.
    void dataFolderFollowsEnvironment() { QCOMPARE(DataFolder::file("x.ini"), m_dir.path() + "/x.ini"); }

    void iniKeepsUnknownContentAndOrder()
    {
        const QString path = m_dir.filePath("keep.ini");
        // A comment, a foreign section and an unknown key in the target section must all survive a
        // write.
        writeAll(path, "; hand-written\r\n[Other Section]\r\nkeep=me\r\n[Connection Setting]\r\nExtra=1\r\n");
        IniFile ini;
        ini.setFileName(path);
        ConnectionSetting s{"C:\\p.txt", "07:00 AM", "10:00 PM"};
        s.write(ini);
        // Existing lines stay where they were; the three new keys follow Extra at the end of their
        // own section.
        QCOMPARE(readAll(path),
                 QByteArray("; hand-written\r\n[Other Section]\r\nkeep=me\r\n[Connection Setting]\r\n"
                            "Extra=1\r\nConnectionFile.Text=C:\\p.txt\r\ntEndTime.Text=10:00 PM\r\n"
                            "tStartTime.Text=07:00 AM\r\n"));
        const ConnectionSetting back = ConnectionSetting::read(ini);
        QCOMPARE(back.connectionFile, s.connectionFile);
        QCOMPARE(back.startTime, s.startTime);
        QCOMPARE(back.endTime, s.endTime);
    }

    void iniReadsOncePerPath()
    {
        const QString path = m_dir.filePath("once.ini");
        // The first setFileName loads the file into memory; setting the same path again does not
        // reread it, so the k=2 written to disk in between is not seen.
        writeAll(path, "[A]\r\nk=1\r\n");
        IniFile ini;
        ini.setFileName(path);
        writeAll(path, "[A]\r\nk=2\r\n");
        ini.setFileName(path);
        QCOMPARE(ini.readString("A", "k"), QStringLiteral("1"));
        ini.writeString("A", "j", "x"); // a write brings the memory copy back to disk
        // The whole in-memory copy is written out, so the k=2 on disk is replaced by k=1 with the
        // new key after it.
        QCOMPARE(readAll(path), QByteArray("[A]\r\nk=1\r\nj=x\r\n"));
    }

    void activityKeysInOrder()
    {
        const QString path = m_dir.filePath("Tolvane-order.ini");
        IniFile ini;
        ini.setFileName(path);
        ActivitySettings s;
        s.refreshInterval = 30;
        s.duration = 60;
        s.save(ini);
        // nRefreshInterval is written before nDuration.
        QCOMPARE(readAll(path),
                 QByteArray("[SQL Activity Settings]\r\nnRefreshInterval.Text=30\r\nnDuration.Text=60\r\n"));
    }

    // The history's retention: 0 (keep all) unless the settings dialog saved a number.
    void historyRetention_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("days");
        QTest::newRow("absent") << QByteArray("[SQL Activity Settings]\r\nnDuration.Text=60\r\n") << 0;
        QTest::newRow("thirty") << QByteArray("[History Settings]\r\nnKeepRawDays.Text=30\r\n") << 30;
        QTest::newRow("not a number") << QByteArray("[History Settings]\r\nnKeepRawDays.Text=x\r\n") << 0;
        // Non-numeric and negative values fall back to 0, and values above 36500 are clamped to
        // 36500.
        QTest::newRow("negative") << QByteArray("[History Settings]\r\nnKeepRawDays.Text=-3\r\n") << 0;
        QTest::newRow("too many") << QByteArray("[History Settings]\r\nnKeepRawDays.Text=99999999\r\n")
                                  << 36500;
    }
    void historyRetention()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, days);
        // A separate file for each data row keeps rows from reading each other's writes.
        const QString path =
            m_dir.filePath(QStringLiteral("Tolvane-retention-%1.ini").arg(QTest::currentDataTag()));
        writeAll(path, content);
        IniFile ini;
        ini.setFileName(path);
        Settings settings;
        settings.loadActivity(ini);
        QCOMPARE(settings.historyKeepDays(), days);
        settings.saveActivity(ini);
        // Written back only where it was there or is not the default.
        QCOMPARE(readAll(path).contains("nKeepRawDays"), content.contains("nKeepRawDays"));
        // A value set through the setter is written under History Settings, whatever the file held
        // before.
        settings.setHistoryKeepDays(12);
        settings.saveActivity(ini);
        QVERIFY(readAll(path).contains("[History Settings]\r\nnKeepRawDays.Text=12\r\n"));
    }

    void historyServer_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        // Without a Backend key there is no server: empty host, database and user, port 5432.
        QTest::newRow("absent") << QByteArray("[History Settings]\r\nnKeepRawDays.Text=3\r\n") << QString()
                                << 5432 << QString() << QString();
        QTest::newRow("server") << QByteArray(
                                       "[History Settings]\r\nBackend=PostgreSQL\r\nHost=db.example\r\n"
                                       "Port=6432\r\nDatabase=history\r\nUser=dba\r\n")
                                << "db.example" << 6432 << "history"
                                << "dba";
        // The Backend name matches regardless of case, and a missing Port gives 5432.
        QTest::newRow("any case, default port")
            << QByteArray("[History Settings]\r\nBackend=postgresql\r\nHost=db\r\nDatabase=h\r\nUser=u\r\n")
            << "db" << 5432 << "h"
            << "u";
        // Backend=SQLite means no server, so the Host line is ignored.
        QTest::newRow("file chosen") << QByteArray("[History Settings]\r\nBackend=SQLite\r\nHost=db\r\n")
                                     << QString() << 5432 << QString() << QString();
    }
    void historyServer()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        const QString path =
            m_dir.filePath(QStringLiteral("Tolvane-server-%1.ini").arg(QTest::currentDataTag()));
        writeAll(path, content);
        IniFile ini;
        ini.setFileName(path);
        Settings settings;
        // Counts historyServerChanged emissions made while loading.
        QSignalSpy changed(&settings, &Settings::historyServerChanged);
        settings.loadActivity(ini);
        QCOMPARE(settings.historyServer(), (HistoryServer{host, port, database, user}));
        // Loading emits the signal once only when a server was found in the file.
        QCOMPARE(changed.size(), host.isEmpty() ? 0 : 1);
        settings.saveActivity(ini);
        // The Backend key is written back only if the file already had it.
        QCOMPARE(readAll(path).contains("Backend="), content.contains("Backend="));
        // Saved and read back; a password is never written.
        settings.setHistoryServer(
            HistoryServer{QStringLiteral("pg"), 5433, QStringLiteral("hist"), QStringLiteral("me")});
        settings.saveActivity(ini);
        // A fresh Settings object loads what was saved, so all four fields must round-trip through
        // the file.
        Settings again;
        again.loadActivity(ini);
        QCOMPARE(again.historyServer(), settings.historyServer());
        QVERIFY(readAll(path).contains("Backend=PostgreSQL\r\n"));
        QVERIFY(!readAll(path).toLower().contains("password"));
        // Clearing the server writes Backend=SQLite rather than removing the key.
        settings.setHistoryServer({});
        settings.saveActivity(ini);
        QVERIFY(readAll(path).contains("Backend=SQLite\r\n"));
    }

    void spinLoadRules_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("duration");
        // The defaults are 5 for the interval and 10 for the duration.
        QTest::newRow("absent keys keep defaults") << QByteArray("[SQL Activity Settings]\r\n") << 5 << 10;
        // Zero is raised to 1, while non-numeric text keeps the default of 5.
        QTest::newRow("zero becomes 1")
            << QByteArray("[SQL Activity Settings]\r\nnRefreshInterval.Text=0\r\n") << 1 << 10;
        QTest::newRow("letters keep 5")
            << QByteArray("[SQL Activity Settings]\r\nnRefreshInterval.Text=abc\r\n") << 5 << 10;
        // Values above the top are clamped: 99999 gives 10000 for the interval and 721 gives 720
        // for the duration.
        QTest::newRow("clamped high")
            << QByteArray("[SQL Activity Settings]\r\nnRefreshInterval.Text=99999\r\nnDuration.Text=721\r\n")
            << 10000 << 720;
        // Blanks around a number are ignored, so " 30 " loads as 30.
        QTest::newRow("plain values") << QByteArray("[SQL Activity Settings]\r\nnRefreshInterval.Text=7\r\n"
                                                    "nDuration.Text= 30 \r\n")
                                      << 7 << 30;
    }
    void spinLoadRules()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, interval);
        QFETCH(int, duration);
        const QString path = m_dir.filePath(QStringLiteral("spin-%1.ini").arg(QTest::currentDataTag()));
        writeAll(path, file);
        IniFile ini;
        ini.setFileName(path);
        ActivitySettings s;
        s.load(ini);
        QCOMPARE(s.refreshInterval, interval);
        QCOMPARE(s.duration, duration);
    }

    void connectionDefaults()
    {
        IniFile ini;
        ini.setFileName(m_dir.filePath("missing.ini"));
        // Reading a missing file gives empty strings, not defaults; applyDefaults fills them in
        // afterwards.
        ConnectionSetting s = ConnectionSetting::read(ini);
        QVERIFY(s.connectionFile.isEmpty() && s.startTime.isEmpty() && s.endTime.isEmpty());
        s.applyDefaults();
        QCOMPARE(s.startTime, QStringLiteral("12:00 AM"));
        QCOMPARE(s.endTime, QStringLiteral("11:59 PM"));
        // Neither reading nor applying defaults creates the file.
        QVERIFY(!QFile::exists(m_dir.filePath("missing.ini")));
    }

    // A file that is not INI text is kept aside, said once, and not saved over: the
    // settings start from their defaults. One stray line in a good file is no damage.
    void damagedIniIsKeptAsideAndStartsFromDefaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("damaged");
        // Every byte of a 4096-byte block is set from a formula, so the content is not INI text.
        QByteArray binary(4096, '\0');
        for (int i = 0; i < binary.size(); ++i)
            binary[i] = char((i * 7919 + 13) % 256);
        QTest::newRow("binary") << binary << true;
        QTest::newRow("junk text") << QByteArray("lorem ipsum\r\ndolor sit amet\r\n[S]\r\nconsectetur\r\n")
                                   << true;
        // One unparseable line among good key lines does not mark the file as damaged, and it is
        // kept in the file after the write.
        QTest::newRow("a stray line") << QByteArray("[S]\r\nKey=kept\r\nstray words\r\nOther=1\r\n") << false;
    }
    void damagedIniIsKeptAsideAndStartsFromDefaults()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, damaged);
        QTemporaryDir home;
        // Each row gets its own home folder, so the log and any .bad file start out absent.
        qputenv("TOLVANE_HOME", home.path().toLocal8Bit());
        const QString path = home.filePath("Tolvane.ini");
        writeAll(path, content);
        {
            IniFile ini;
            ini.setFileName(path);
            QCOMPARE(ini.readString("S", "Key", "default"),
                     damaged ? QStringLiteral("default") : QStringLiteral("kept"));
            ini.writeString("S", "Written", "1");
        }
        // TOLVANE_HOME goes back to m_dir before the checks, so later tests use the shared folder
        // again.
        qputenv("TOLVANE_HOME", m_dir.path().toLocal8Bit());
        const QByteArray log = TolvaneLog::read(home.path());
        if (!damaged) {
            QVERIFY(!QFile::exists(path + ".bad"));
            QVERIFY(log.isEmpty());
            QVERIFY(readAll(path).contains("stray words"));
            return;
        }
        // The damaged bytes are moved to .bad unchanged, and the new file holds only the key
        // written afterwards.
        QCOMPARE(readAll(path + ".bad"), content);
        QCOMPARE(readAll(path), QByteArray("[S]\r\nWritten=1\r\n"));
        // Exactly one log line per damaged file.
        QCOMPARE(log.count("\r\n"), 1);
        QVERIFY2(log.contains("Tolvane.ini is not a settings file; it was kept as Tolvane.ini.bad"),
                 log.constData());
    }

    void unwritableIniThrows()
    {
        IniFile ini;
        ini.setFileName(m_dir.filePath("no/such/folder/x.ini"));
        // A write into a missing folder throws, but the in-memory copy keeps the value, so a later
        // read still returns it.
        QVERIFY_THROWS_EXCEPTION(TolvaneError, ini.writeString("A", "b", "c"));
        QCOMPARE(ini.readString("A", "b"), QStringLiteral("c"));
    }

    void logLine()
    {
        const QDateTime when(QDate(2014, 3, 7), QTime(21, 5, 42));
        // Times use a 12-hour clock: 21:05 gives 09:05 PM and 00:07 gives 12:07 AM; two spaces
        // separate date and time, and the level defaults to ERROR.
        QCOMPARE(ErrorLog::formatLine(when, "boom"), QStringLiteral("2014/March/07  09:05 PM [ERROR]: boom"));
        const QDateTime morning(QDate(2014, 11, 21), QTime(0, 7));
        QCOMPARE(ErrorLog::formatLine(morning, "x"), QStringLiteral("2014/November/21  12:07 AM [ERROR]: x"));
        QCOMPARE(ErrorLog::formatLine(morning, "back", ErrorLog::Level::Info),
                 QStringLiteral("2014/November/21  12:07 AM [INFO]: back"));
    }

    void logMovesAsideAtItsLimitKeepingThreeOlderFiles()
    {
        const QString path = m_dir.filePath("rotating.log");
        const QDateTime when(QDate(2014, 3, 7), QTime(21, 5));
        // Every line is longer than the limit: each append starts a new file.
        for (int i = 0; i < 6; ++i)
            QVERIFY(
                ErrorLog::append(path, QStringLiteral("line %1").arg(i), when, ErrorLog::Level::Error, 40));
        QVERIFY(readAll(path).endsWith("line 5\r\n"));
        QVERIFY(readAll(path + ".1").endsWith("line 4\r\n"));
        QVERIFY(readAll(path + ".2").endsWith("line 3\r\n"));
        QVERIFY(readAll(path + ".3").endsWith("line 2\r\n"));
        QVERIFY(!QFile::exists(path + ".4"));
        // Below the limit, lines are appended to the one file.
        QVERIFY(ErrorLog::append(path, "a", when, ErrorLog::Level::Error, 1000));
        QCOMPARE(readAll(path).count("\r\n"), 2);
    }

    void errorsGoToStderrWhenTheLogCannotTakeThem()
    {
        QTemporaryDir home;
        qputenv("TOLVANE_HOME", home.path().toLocal8Bit());
        // A folder where the log file should be: the log cannot be written.
        QVERIFY(QDir().mkpath(TolvaneLog::path(home.path())));
        const QString captured = home.filePath("stderr.txt");
        // Flushing first keeps anything buffered earlier out of the captured file.
        std::fflush(stderr);
        // dup saves the real stderr descriptor so that dup2 can point descriptor 2 at the file and
        // later restore it.
        const int saved = ::dup(2);
        const int file = ::open(QFile::encodeName(captured).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 2);
        logError(QStringLiteral("database or disk is full"));
        logInfo(QStringLiteral("writes go on"));
        ::dup2(saved, 2);
        ::close(file);
        ::close(saved);
        // The home is restored before checking, so later tests write into m_dir again.
        qputenv("TOLVANE_HOME", m_dir.path().toLocal8Bit());
        const QByteArray text = readAll(captured);
        // Lines sent to stderr end in LF, not in the CRLF used in the log file.
        QVERIFY2(text.contains("[ERROR]: database or disk is full\n"), text.constData());
        QVERIFY2(text.contains("[INFO]: writes go on\n"), text.constData());
    }

    void logKeepsEveryLine()
    {
        const QString path = TolvaneLog::path(m_dir.path());
        // Text already in the log is kept, and appends go after it.
        writeAll(path, "earlier line\r\n");
        const QDateTime when(QDate(2014, 3, 7), QTime(21, 5));
        // Without a level or a limit, append writes an ERROR line, and these short lines stay in
        // the one file.
        QVERIFY(ErrorLog::append(path, "first", when));
        QVERIFY(ErrorLog::append(path, "second", when));
        QCOMPARE(readAll(path), QByteArray("earlier line\r\n"
                                           "2014/March/07  09:05 PM [ERROR]: first\r\n"
                                           "2014/March/07  09:05 PM [ERROR]: second\r\n"));
    }

    void unwritableLogDoesNotThrow()
    {
        // A folder where the log file should be: the write fails quietly.
        const QString path = m_dir.filePath("logdir");
        QVERIFY(QDir().mkpath(path));
        // append reports the failure by returning false instead of throwing.
        QVERIFY(!ErrorLog::append(path, "lost"));
    }

private:
    // One temporary folder serves the whole class and is deleted with the object; each test that
    // does not change TOLVANE_HOME writes here.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestProgramFiles)
#include "tst_programfiles.moc"

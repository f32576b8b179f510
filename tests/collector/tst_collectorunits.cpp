// The collector's pieces that need no server: the metrics text, the listen address,
// the configuration and the reconnect backoff it shares with the window.
#include "collector/collectorconfig.h"
#include "collector/metricsserver.h"
#include "collector/metricstext.h"
#include "connection/profile.h"
#include "monitoring/reconnectbackoff.h"
#include "sampling/sampleschema.h"
#include "sampling/waitschema.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Each case calls the collector's code directly, with no process or server behind it.
class TestCollectorUnits final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Backslash, double quote and line feed are each written as a backslash escape; other text
    // passes through unchanged.
    void labelsAreEscaped_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << "SQL1"
                               << "SQL1";
        QTest::newRow("named instance") << "HOST\\SALES"
                                        << "HOST\\\\SALES";
        QTest::newRow("quote") << "a\"b"
                               << "a\\\"b";
        QTest::newRow("line feed") << "a\nb"
                                   << "a\\nb";
    }
    void labelsAreEscaped()
    {
        QFETCH(QString, value);
        QFETCH(QString, escaped);
        QCOMPARE(MetricsText::escapeLabel(value), escaped);
    }

    // Values in base units; a NULL column and an instance without a sample give no line.
    void gaugesAreInBaseUnits()
    {
        // Slots left unset stay null, so the metrics for those columns must not appear in the
        // text.
        QVariantList row(SampleSchema::ColumnCount);
        row[SampleSchema::indexOf(u"SQLInstance")] = QStringLiteral("HOST\\ONE");
        // The expectations below trace each conversion: 42.5 becomes 0.425, 2.0 becomes 2097152 (2
        // × 1048576), 7 becomes 0.007, 3 becomes 3072, and the Lock wait of 250 becomes 0.25.
        row[SampleSchema::indexOf(u"SQLCPUUsage")] = 42.5;
        row[SampleSchema::indexOf(u"MBSecRead")] = 2.0;
        row[SampleSchema::indexOf(u"IOResponseTimeMS")] = 7;
        row[SampleSchema::indexOf(u"BatchRequestsPerSec")] = qint64(1234);
        row[SampleSchema::indexOf(u"ConnectionMemoryKB")] = qint64(3);
        QVariantList waits(WaitSchema::ColumnCount);
        waits[WaitSchema::indexOf(u"Lock")] = qint64(250);
        const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        // TWO is marked down and has no row, so it gets only tolvane_up 0.
        const QString text = MetricsText::render({{QStringLiteral("HOST\\ONE"), true, row, waits, at},
                                                  {QStringLiteral("TWO"), false, {}, {}, {}}});
        const QString one = QStringLiteral("{instance=\"HOST\\\\ONE\"}");
        for (const QString& line :
             {QStringLiteral("tolvane_up") + one + QStringLiteral(" 1"),
              QStringLiteral("tolvane_up{instance=\"TWO\"} 0"),
              QStringLiteral("tolvane_last_sample_timestamp_seconds") + one + QStringLiteral(" 1700000000"),
              QStringLiteral("tolvane_cpu_usage_ratio") + one + QStringLiteral(" 0.425"),
              QStringLiteral("tolvane_read_bytes_per_second") + one + QStringLiteral(" 2097152"),
              QStringLiteral("tolvane_io_response_seconds") + one + QStringLiteral(" 0.007"),
              QStringLiteral("tolvane_batch_requests_per_second") + one + QStringLiteral(" 1234"),
              QStringLiteral("tolvane_connection_memory_bytes") + one + QStringLiteral(" 3072"),
              QStringLiteral(
                  "tolvane_wait_seconds_per_second{instance=\"HOST\\\\ONE\",category=\"Lock\"} 0.25"),
              QStringLiteral("# TYPE tolvane_batch_requests_per_second gauge")})
            QVERIFY2(text.contains(line + QLatin1Char('\n')), qPrintable(line));
        // A metric whose column stayed null gets no line.
        QVERIFY(!text.contains(QStringLiteral("tolvane_page_reads_per_second")));
        // The down instance gets no value line for any metric, only its up line.
        QVERIFY(!text.contains(QStringLiteral("instance=\"TWO\"} 0.")));
        // Each TYPE header appears once, not once per instance.
        QCOMPARE(text.count(QStringLiteral("# TYPE tolvane_up gauge")), 1);
    }

    void listenAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("loopback v4") << "127.0.0.1:9464" << true << "127.0.0.1" << 9464;
        // A bare port, or a port after a colon, binds to 127.0.0.1.
        QTest::newRow("port only") << "9464" << true << "127.0.0.1" << 9464;
        QTest::newRow("colon port") << ":9464" << true << "127.0.0.1" << 9464;
        QTest::newRow("every address") << "0.0.0.0:9464" << true << "0.0.0.0" << 9464;
        QTest::newRow("v6") << "[::1]:9464" << true << "::1" << 9464;
        QTest::newRow("port too big") << "127.0.0.1:70000" << false << "" << 0;
        QTest::newRow("no port") << "127.0.0.1:" << false << "" << 0;
        // A host name is refused; the address must be written as a literal.
        QTest::newRow("host name") << "example.org:9464" << false << "" << 0;
    }
    void listenAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QHostAddress host;
        quint16 port = 0;
        QString error;
        QCOMPARE(MetricsServer::parseAddress(text, host, port, error), ok);
        // error is filled exactly when parsing fails.
        QCOMPARE(error.isEmpty(), ok);
        if (!ok)
            return;
        QTEST(host.toString(), "host");
        QTEST(int(port), "port");
    }

    // The command line wins over the file; the file's paths are read from its folder.
    void commandLineWinsOverTheFile()
    {
        QTemporaryDir dir;
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            ConnectionProfile p;
            p.authentication = ConnectionProfile::Windows;
            p.server = QStringLiteral("sql");
            p.port = QStringLiteral("1433");
            writeProfile(dir.filePath(QLatin1String(name)), p);
        }
        QFile ini(dir.filePath(QStringLiteral("collector.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // CRLF line ends are accepted, and the relative History path resolves against the file's
        // folder.
        ini.write("[Collector]\r\nInterval=30\r\nHistory=h/Tolvane.db\r\nMetricsListen=:9464\r\n"
                  "[Instances]\r\nsales=a.txt\r\nstock=b.txt\r\n");
        ini.close();

        CollectorCommand fromFile = parseCollectorCommand({"--config", ini.fileName()});
        QVERIFY2(fromFile.action == CollectorCommand::Action::Run, qPrintable(fromFile.text));
        QCOMPARE(fromFile.config.intervalSeconds, 30);
        QCOMPARE(fromFile.config.history, dir.filePath(QStringLiteral("h/Tolvane.db")));
        QCOMPARE(fromFile.config.metricsListen, QStringLiteral(":9464"));
        QCOMPARE(fromFile.config.instances.size(), 2);
        QCOMPARE(fromFile.config.instances[1].name, QStringLiteral("stock"));
        QCOMPARE(fromFile.config.instances[1].profilePath, dir.filePath(QStringLiteral("b.txt")));

        // Any --profile replaces the file's whole instance list, leaving one instance named c
        // after its file; --interval and --history override the file's values as well.
        CollectorCommand both = parseCollectorCommand({"--config", ini.fileName(), "--interval", "5",
                                                       "--profile", dir.filePath(QStringLiteral("c.txt")),
                                                       "--history", "postgresql://tolvane@db:5432/history"});
        QVERIFY2(both.action == CollectorCommand::Action::Run, qPrintable(both.text));
        QCOMPARE(both.config.intervalSeconds, 5);
        QCOMPARE(both.config.history, QStringLiteral("postgresql://tolvane@db:5432/history"));
        QCOMPARE(both.config.instances.size(), 1);
        QCOMPARE(both.config.instances[0].name, QStringLiteral("c"));
    }

    // The window's delays: 5 s, doubling to a minute; a repeated failure is not news.
    void backoffDoublesToAMinute()
    {
        // Each failure doubles the delay up to a cap of 60, giving 5, 10, 20, 40, 60, 60. failed
        // returns true only when its cause differs from the last one: the first refused and the
        // first timeout are news, their repeats are not.
        ReconnectBackoff backoff;
        backoff.begin();
        QList<int> delays{backoff.delaySeconds()};
        QList<bool> fresh;
        for (const char* error : {"refused", "refused", "timeout", "timeout", "timeout"}) {
            fresh << backoff.failed(QString::fromLatin1(error));
            delays << backoff.delaySeconds();
        }
        QCOMPARE(delays, (QList<int>{5, 10, 20, 40, 60, 60}));
        QCOMPARE(fresh, (QList<bool>{true, false, true, false, false}));
        // begin with a cause resets the delay to 5 and marks that cause as already logged, so
        // failing with it again is not news.
        backoff.begin(QStringLiteral("logged"));
        QCOMPARE(backoff.delaySeconds(), 5);
        QVERIFY(!backoff.failed(QStringLiteral("logged")));
        // shortCause cuts the message off before ". Details".
        QCOMPARE(ReconnectBackoff::shortCause(QStringLiteral("The server refused the login. Details: x")),
                 QStringLiteral("The server refused the login"));
    }
};

QTEST_GUILESS_MAIN(TestCollectorUnits)
#include "tst_collectorunits.moc"

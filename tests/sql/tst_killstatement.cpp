/*
 * Covers the KillStatement helpers that guard ending a server session. sessionNumber accepts only
 * a plain session number, and statement is called only with a number it accepted. refusal explains
 * why a candidate may not be ended. find picks a candidate out of query rows by field name.
 * question, logLine and failureMessage build the text shown to the user or logged.
 */
#include "sql/killstatement.h"

#include <QTest>

using namespace KillStatement;

class TestKillStatement final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Accepted values are 1 to 32767, as an integer or as bare digit text. Zero, a negative value,
    // 32768, a fraction, an empty or null value, and text with any other character are refused. So
    // are six digits, even though their value is 61.
    void takesOnlyASessionNumber_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("number"); // 0: refused
        QTest::newRow("small int") << QVariant::fromValue<short>(57) << 57;
        QTest::newRow("int") << QVariant(32767) << 32767;
        QTest::newRow("digits") << QVariant(QStringLiteral("61")) << 61;
        QTest::newRow("zero") << QVariant(0) << 0;
        QTest::newRow("negative") << QVariant(-5) << 0;
        QTest::newRow("too large") << QVariant(32768) << 0;
        QTest::newRow("statement after it") << QVariant(QStringLiteral("61; DROP TABLE t")) << 0;
        QTest::newRow("blank before it") << QVariant(QStringLiteral(" 61")) << 0;
        QTest::newRow("sign") << QVariant(QStringLiteral("+61")) << 0;
        QTest::newRow("fraction") << QVariant(61.5) << 0;
        QTest::newRow("empty text") << QVariant(QString()) << 0;
        QTest::newRow("null") << QVariant() << 0;
        QTest::newRow("too many digits") << QVariant(QStringLiteral("000061")) << 0;
    }
    void takesOnlyASessionNumber()
    {
        QFETCH(QVariant, value);
        QFETCH(int, number);
        const std::optional<int> id = sessionNumber(value);
        QCOMPARE(id.value_or(0), number);
        // Only an accepted number reaches statement, so its "KILL n" text is checked just for
        // those rows.
        if (id)
            QCOMPARE(statement(*id), QStringLiteral("KILL %1").arg(number));
    }

    void refusesSystemAndOwnSessions_data()
    {
        QTest::addColumn<bool>("user");
        QTest::addColumn<bool>("own");
        // The system-session refusal mentions "system", and refusing the tool's own connection
        // names the program.
        QTest::addColumn<QString>("refusal"); // a word of it, empty when allowed
        QTest::newRow("user session") << true << false << QString();
        QTest::newRow("system session") << false << false << "system";
        QTest::newRow("own connection") << true << true << "Tolvane";
    }
    void refusesSystemAndOwnSessions()
    {
        QFETCH(bool, user);
        QFETCH(bool, own);
        QFETCH(QString, refusal);
        Candidate c;
        c.sessionId = 57;
        c.userProcess = user;
        c.ownProcess = own;
        const QString text = KillStatement::refusal(c);
        // Every string contains the empty string, so for allowed rows this line alone proves no
        // refusal text is produced.
        QCOMPARE(text.isEmpty(), refusal.isEmpty());
        QVERIFY(text.contains(refusal));
    }

    void findsTheSessionAmongTheRows()
    {
        // find maps columns through this field list rather than by position. Each row's values
        // follow the same order.
        const QStringList fields{"SessionID",        "IsUserProcess", "IsOwnProcess", "LoginName",
                                 "HostName",         "ProgramName",   "DatabaseName", "Status",
                                 "OpenTransactions", "StatementText"};
        const QList<QVariantList> rows{{3, false, false, "sa", "", "", "master", "background", 0, ""},
                                       {57, true, false, "app", "WEB01", "OrderService", "SalesDemo",
                                        "sleeping", 1, "UPDATE dbo.Orders"}};
        // An absent session gives an empty optional. Session 3 is found, but its false
        // IsUserProcess carries through as userProcess.
        QVERIFY(!find(fields, rows, 58));
        const std::optional<Candidate> c = find(fields, rows, 57);
        QVERIFY(c);
        QCOMPARE(c->host, QStringLiteral("WEB01"));
        QCOMPARE(c->openTransactions, 1);
        QVERIFY(!find(fields, rows, 3)->userProcess);

        // The question names everything and warns of the rollback.
        const QString question = KillStatement::question(*c);
        for (const char* part : {"57", "app", "WEB01", "OrderService", "SalesDemo", "sleeping",
                                 "UPDATE dbo.Orders", "rolls back"})
            QVERIFY2(question.contains(QLatin1String(part)), part);
        QVERIFY(logLine(*c).contains(QLatin1String("57")) && logLine(*c).contains(QLatin1String("WEB01")) &&
                logLine(*c).contains(QLatin1String("app")));
    }

    void explainsAMissingPermission()
    {
        // A 6102 permission error is explained by naming the permission needed. A 6106 error,
        // where the process ID is not active, is explained as the session having already ended.
        const QString message = failureMessage(
            57,
            QStringLiteral("[MSConnection2] Server error 6102: User does not have permission to use the KILL "
                           "statement."));
        QVERIFY(message.contains(QLatin1String("ALTER ANY CONNECTION")));
        QVERIFY(failureMessage(
                    57, QStringLiteral("Server error 6106: Process ID 57 is not an active process ID."))
                    .contains(QLatin1String("already ended")));
    }
};

QTEST_GUILESS_MAIN(TestKillStatement)
#include "tst_killstatement.moc"

/*
 * Tests the collection window with data tables: parsing of time texts, and the Sample or Skip
 * decision for a moment, given a start text and an end text. parseTime accepts 12-hour texts with
 * AM or PM in either case, optional seconds, 24-hour texts and blanks around the text, and throws
 * TolvaneError for anything else. check parses both bounds and compares the moment with them; the
 * rows show that both bounds are excluded, that a window whose end does not follow its start never
 * samples, and that two empty texts give Skip while a single empty text throws.
 */
#include "sampling/collectionwindow.h"
#include "settings/tolvaneerror.h"

#include <QTest>

using CollectionWindow::Decision;

// Registers Decision as a metatype, which QTest needs before it can keep Decision values in a data
// column.
Q_DECLARE_METATYPE(CollectionWindow::Decision)

class TestCollectionWindow final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseTime_data();
    void parseTime();
    void check_data();
    void check();
    void errorNamesText();
};

void TestCollectionWindow::parseTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("expected"); // invalid: must throw

    QTest::newRow("default start") << "12:00 AM" << QTime(0, 0);
    QTest::newRow("default end") << "11:59 PM" << QTime(23, 59);
    QTest::newRow("noon") << "12:00 PM" << QTime(12, 0);
    QTest::newRow("one digit hour") << "9:05 AM" << QTime(9, 5);
    QTest::newRow("two digit hour") << "09:05 PM" << QTime(21, 5);
    QTest::newRow("lower case") << "9:05 pm" << QTime(21, 5);
    QTest::newRow("with seconds") << "11:59:30 PM" << QTime(23, 59, 30);
    QTest::newRow("24-hour") << "23:59" << QTime(23, 59);
    QTest::newRow("24-hour seconds") << "07:15:45" << QTime(7, 15, 45);
    QTest::newRow("blanks around") << "  6:30 AM " << QTime(6, 30);
    QTest::newRow("empty") << "" << QTime();
    QTest::newRow("word") << "noon" << QTime();
    // In the 24-hour form, an hour past 23 is rejected.
    QTest::newRow("hour too large") << "25:00" << QTime();
    // With a meridiem, an hour above 12 is rejected instead of being read as a 24-hour value.
    QTest::newRow("13 PM") << "13:00 PM" << QTime();
}

void TestCollectionWindow::parseTime()
{
    QFETCH(QString, text);
    QFETCH(QTime, expected);
    if (expected.isValid())
        QCOMPARE(CollectionWindow::parseTime(text), expected);
    else
        QVERIFY_THROWS_EXCEPTION(TolvaneError, CollectionWindow::parseTime(text));
}

void TestCollectionWindow::check_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QTime>("now");
    QTest::addColumn<bool>("throws");
    // In rows that throw, the Decision value is never compared, so Skip only fills the column.
    QTest::addColumn<Decision>("expected");

    const QString am = QStringLiteral("12:00 AM"), pm = QStringLiteral("11:59 PM");
    QTest::newRow("defaults, midday") << am << pm << QTime(12, 0) << false << Decision::Sample;
    // One millisecond past a midnight start already counts as inside, so the start is excluded
    // only at its exact instant.
    QTest::newRow("defaults, just after midnight")
        << am << pm << QTime(0, 0, 0, 1) << false << Decision::Sample;
    QTest::newRow("defaults, midnight exactly") << am << pm << QTime(0, 0) << false << Decision::Skip;
    QTest::newRow("defaults, 23:58:59") << am << pm << QTime(23, 58, 59) << false << Decision::Sample;
    QTest::newRow("defaults, end exactly") << am << pm << QTime(23, 59) << false << Decision::Skip;
    // Any moment past the end is skipped, including seconds inside the end minute.
    QTest::newRow("defaults, 23:59:30") << am << pm << QTime(23, 59, 30) << false << Decision::Skip;
    QTest::newRow("office hours inside") << "8:00 AM"
                                         << "5:30 PM" << QTime(9, 0) << false << Decision::Sample;
    QTest::newRow("office hours before") << "8:00 AM"
                                         << "5:30 PM" << QTime(7, 59, 59) << false << Decision::Skip;
    QTest::newRow("office hours after") << "8:00 AM"
                                        << "5:30 PM" << QTime(17, 30, 1) << false << Decision::Skip;
    QTest::newRow("24-hour texts") << "08:00"
                                   << "17:30" << QTime(12, 0) << false << Decision::Sample;
    // A start later than the end does not wrap past midnight: both a late and an early moment are
    // skipped.
    QTest::newRow("overnight, late") << "10:00 PM"
                                     << "6:00 AM" << QTime(23, 0) << false << Decision::Skip;
    QTest::newRow("overnight, early") << "10:00 PM"
                                      << "6:00 AM" << QTime(3, 0) << false << Decision::Skip;
    QTest::newRow("start equals end") << "9:00 AM"
                                      << "9:00 AM" << QTime(9, 0) << false << Decision::Skip;
    // Two empty texts are the only empty case that gives a decision instead of an error.
    QTest::newRow("both empty") << ""
                                << "" << QTime(12, 0) << false << Decision::Skip;
    QTest::newRow("start empty") << "" << pm << QTime(12, 0) << true << Decision::Skip;
    QTest::newRow("end empty") << am << "" << QTime(12, 0) << true << Decision::Skip;
    // The row throws even though the moment lies before the start, so the empty end is rejected
    // whatever the moment.
    QTest::newRow("end empty before start") << "1:00 PM"
                                            << "" << QTime(12, 0) << true << Decision::Skip;
    QTest::newRow("start unreadable") << "soon" << pm << QTime(12, 0) << true << Decision::Skip;
}

void TestCollectionWindow::check()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QTime, now);
    QFETCH(bool, throws);
    QFETCH(Decision, expected);
    // For rows marked to throw, only the exception type is checked.
    if (throws)
        QVERIFY_THROWS_EXCEPTION(TolvaneError, CollectionWindow::check(start, end, now));
    else
        QCOMPARE(CollectionWindow::check(start, end, now), expected);
}

// The error message quotes the text that failed, and an empty text shows as two quotes.
void TestCollectionWindow::errorNamesText()
{
    try {
        // The empty start goes through check, and the error it raises names that start text.
        CollectionWindow::check(QString(), QStringLiteral("11:59 PM"), QTime(12, 0));
        QFAIL("no error");
    } catch (const TolvaneError& e) {
        QCOMPARE(e.message(), QStringLiteral("'' is not a valid time"));
    }
    try {
        CollectionWindow::parseTime(QStringLiteral("late"));
        QFAIL("no error");
    } catch (const TolvaneError& e) {
        QCOMPARE(e.message(), QStringLiteral("'late' is not a valid time"));
    }
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestCollectionWindow)
#include "tst_collectionwindow.moc"

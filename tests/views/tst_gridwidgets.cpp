#include "views/bandedgrid.h"
#include "views/displayformat.h"
#include "views/gridmodel.h"
#include "views/propertygrid.h"
#include "views/propertygridmodel.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

class TestGridWidgets final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void formats_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        const QDateTime evening(QDate(2014, 3, 7), QTime(21, 5, 9));
        QTest::newRow("rate") << QVariant(1234567LL) << "###,##0"
                              << "1,234,567";
        QTest::newRow("decimal") << QVariant(1234.5) << "###,##0.00"
                                 << "1,234.50";
        QTest::newRow("negative") << QVariant(-0.456) << "###,##0.00"
                                  << "-0.46";
        QTest::newRow("time") << QVariant(evening) << "hh:nn:ss AM/PM"
                              << "09:05:09 PM";
        QTest::newRow("status time") << QVariant(evening) << "dd mmmmm yyyy  hh:nn:ss AM/PM"
                                     << "07 March 2014  09:05:09 PM";
        QTest::newRow("null") << QVariant() << "###,##0"
                              << "";
        QTest::newRow("plain") << QVariant(QStringLiteral("SRV\\A")) << ""
                               << "SRV\\A";
        // Without a format a number shows without group separators, whatever its type.
        QTest::newRow("plain float") << QVariant(3683.0) << ""
                                     << "3683";
        QTest::newRow("plain integer") << QVariant(97516LL) << ""
                                       << "97516";
    }
    void formats()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(DisplayFormat::format(value, pattern), expected);
    }

    void modelBindsColumnsByName()
    {
        GridModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setColumns({{"b", "Bee", "###,##0", 80}, {"missing", "Gone", "", 0}, {"a", "", "", 0}});
        model.setRows({{"a", "b"}, {{1, 2000}, {3, QVariant()}}});
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Bee"));
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("a"));
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("2,000"));
        QCOMPARE(model.index(1, 0).data().toString(), QString());
        QVERIFY(!model.index(0, 1).data(Qt::EditRole).isValid());
        QCOMPARE(model.index(1, 2).data(Qt::EditRole).toInt(), 3);
        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }

    // A header click sorts by the values, never by their formatted text: "1,000" after
    // "200", and 11 AM before 1 PM.
    void gridSortsByValueNotByText_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QList<int>>("ascending"); // source rows, first to last

        QTest::newRow("grouped numbers") << 0 << QList<int>{1, 2, 0};
        QTest::newRow("twelve-hour times") << 1 << QList<int>{2, 0, 1};
        QTest::newRow("decimals") << 2 << QList<int>{0, 2, 1};
    }

    void gridSortsByValueNotByText()
    {
        QFETCH(int, column);
        QFETCH(QList<int>, ascending);

        GridModel model;
        model.setColumns(
            {{"n", "N", "###,##0", 80}, {"at", "At", "hh:nn:ss AM/PM", 120}, {"d", "D", "###,##0.00", 80}});
        const QDate day(2014, 3, 7);
        model.setRows({{"n", "at", "d"},
                       {{1000LL, QDateTime(day, QTime(13, 0)), -5.5},
                        {9LL, QDateTime(day, QTime(23, 0)), 100.25},
                        {200LL, QDateTime(day, QTime(11, 0)), 20.0}}});
        BandedGrid grid;
        grid.setModel(&model);
        grid.setSortingEnabled(true);
        grid.view()->sortByColumn(column, Qt::AscendingOrder);
        QAbstractItemModel* shown = grid.view()->model();
        QList<int> order;
        for (int row = 0; row < shown->rowCount(); ++row)
            order.append(grid.sourceRow(shown->index(row, 0)));
        QCOMPARE(order, ascending);
        grid.view()->sortByColumn(column, Qt::DescendingOrder);
        QCOMPARE(grid.sourceRow(shown->index(0, 0)), ascending.last());
    }

    void footerSummaries()
    {
        GridModel model;
        model.setRows({{"n"}, {{10}, {QVariant()}, {32}}});
        BandedGrid grid;
        grid.setModel(&model);
        grid.setFooters({{0, BandedGrid::Summary::Sum, "###,##0"}});
        QCOMPARE(grid.footerText(0), QStringLiteral("42"));
        grid.setFooters({{0, BandedGrid::Summary::Average, "###,##0.00"}});
        QCOMPARE(grid.footerText(0), QStringLiteral("21.00"));
        grid.setFooters({{0, BandedGrid::Summary::Count, ""}});
        QCOMPARE(grid.footerText(0), QStringLiteral("3"));
        QCOMPARE(grid.footerText(1), QString());
    }

    void propertyGridShowsRecord()
    {
        PropertyGridModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        using Row = PropertyGridModel::Row;
        model.setRows({Row{"Collection Time", "collection_time", "hh:nn:ss AM/PM", true, {}},
                       Row{"At a Glance",
                           "",
                           "",
                           true,
                           {Row{"SQL CPU (%)",
                                "SQLCPUUsage",
                                "###,##0.00",
                                false,
                                {Row{"Signal Wait (%)", "pctSignalWait", "", true, {}}}},
                            Row{"Batch Requests/Sec", "BatchRequestsPerSec", "###,##0", true, {}}}},
                       Row{"Page and Lock", "", "", false, {}}});
        QCOMPARE(model.rowCount(), 3);
        const QModelIndex glance = model.index(1, 0);
        QVERIFY(model.isCategory(glance));
        QCOMPARE(model.rowCount(glance), 2);
        const QModelIndex cpu = model.index(0, 1, glance);
        QCOMPARE(model.data(cpu).toString(), QString());

        model.setRecord({"SQLCPUUsage", "BatchRequestsPerSec", "collection_time"},
                        {12.5, 123456LL, QDateTime(QDate(2014, 3, 7), QTime(21, 5, 9))});
        QCOMPARE(model.data(cpu).toString(), QStringLiteral("12.50"));
        QCOMPARE(model.data(model.index(1, 1, glance)).toString(), QStringLiteral("123,456"));
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("09:05:09 PM"));
        QVERIFY(model.data(cpu, Qt::FontRole).value<QFont>().bold());

        PropertyGrid grid;
        grid.setGridModel(&model);
        QVERIFY(grid.isExpanded(glance));
        QVERIFY(!grid.isExpanded(model.index(0, 0, glance)));
        QVERIFY(!grid.isExpanded(model.index(2, 0)));
    }

    // What every property grid offers: rows without a caption show their field, true and
    // false read Yes and No, a memo row takes several lines, values may be plain, and each
    // cell's tooltip is its whole text under its caption.
    void propertyGridRowKinds()
    {
        PropertyGridModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        using Row = PropertyGridModel::Row;
        Row memo{"Server detail", "Version", "", true, {}};
        memo.lines = 3;
        Row plain{"Edition", "Edition", "", true, {}};
        plain.boldValue = false;
        Row memory{"Physical Memory (mb)",
                   "TotalPhysMemMb",
                   "###,##0.00",
                   false,
                   {Row{"Current SQL Memory (mb)", "CurrentMemoryMB", "###,##0.00", true, {}}}};
        model.setRows({Row{"About SQL Server", "", "", true, {memo, Row{"", "MAXDOP", "", true, {}}}},
                       Row{"Server CPU and Memory", "", "", false, {memory, plain}},
                       Row{"Clustered?", "IsClustered", "", true, {}}});
        model.setRecord({"Version", "MAXDOP", "TotalPhysMemMb", "CurrentMemoryMB", "Edition", "IsClustered"},
                        {"Microsoft SQL Server 2014 - 12.0.2000.8 (X64)\n\tFeb 20 2014\n\tDeveloper Edition",
                         8, 16384.0, 2048.5, "Developer Edition (64-bit)", false});
        const QModelIndex about = model.index(0, 0);
        const QModelIndex maxdop = model.index(1, 0, about);
        QCOMPARE(maxdop.data().toString(), QStringLiteral("MAXDOP"));
        QCOMPARE(model.captionOf(maxdop), QStringLiteral("MAXDOP"));
        QCOMPARE(model.index(2, 1).data().toString(), QStringLiteral("No"));
        QCOMPARE(model.linesOf(model.index(0, 1, about)), 3);
        const QModelIndex cpu = model.index(1, 0);
        QCOMPARE(model.index(0, 1, cpu).data().toString(), QStringLiteral("16,384.00"));
        QCOMPARE(model.index(0, 1, model.index(0, 0, cpu)).data().toString(), QStringLiteral("2,048.50"));
        QVERIFY(model.index(0, 1, cpu).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!model.index(1, 1, cpu).data(Qt::FontRole).isValid());
        QCOMPARE(model.index(0, 0, cpu).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Physical Memory (mb)"));
        QCOMPARE(model.index(1, 1, cpu).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Edition: Developer Edition (64-bit)"));

        PropertyGrid grid;
        grid.setGridModel(&model);
        grid.setHeaderWidth(152);
        grid.setValueWidth(190);
        grid.resize(250, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QVERIFY(grid.isExpanded(about));
        QVERIFY(!grid.isExpanded(cpu));
        QVERIFY(!grid.isExpanded(model.index(0, 0, cpu)));
        QVERIFY(grid.isFirstColumnSpanned(0, {}));
        QVERIFY(!grid.isFirstColumnSpanned(2, {}));
        // The memo is three lines high; a value column wider than the grid scrolls sideways.
        QTRY_VERIFY(grid.visualRect(model.index(0, 1, about)).height() >=
                    3 * grid.fontMetrics().lineSpacing());
        QVERIFY(grid.columnWidth(1) >= 190);
        QVERIFY(grid.horizontalScrollBar()->maximum() > 0);
    }
};

QTEST_MAIN(TestGridWidgets)
#include "tst_gridwidgets.moc"

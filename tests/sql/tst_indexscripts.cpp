/*
 * Checks the IndexScripts helpers that turn index metadata into T-SQL text. They quote names,
 * split bracketed column lists, compose CREATE INDEX and ALTER statements, choose a fragmentation
 * action and flag indexes from usage rows. Most slots are table-driven and spell out the expected
 * script in full. Any change to spacing, column order or quoting therefore fails a row. The
 * helpers are free functions reached through the using directive, and the tests keep no shared
 * state.
 */
#include "sql/indexscripts.h"

#include <QTest>

using namespace IndexScripts;

class TestIndexScripts final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only a closing bracket is doubled, and the whole text stays one bracketed identifier
    // whatever it contains. 128 characters is the longest name quoted; at 129 the result is a null
    // string, not a cut name.
    void quotesAsTheServerDoes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "Orders"
                               << "[Orders]";
        QTest::newRow("blank") << "Cost Centres"
                               << "[Cost Centres]";
        QTest::newRow("closing bracket doubled") << "Budget [2014] Plan"
                                                 << "[Budget [2014]] Plan]";
        QTest::newRow("injection stays a name") << "x]; DROP TABLE t; --"
                                                << "[x]]; DROP TABLE t; --]";
        QTest::newRow("128 characters")
            << QString(128, QLatin1Char('a')) << "[" + QString(128, QLatin1Char('a')) + "]";
        QTest::newRow("129 characters is null") << QString(129, QLatin1Char('a')) << QString();
    }
    void quotesAsTheServerDoes()
    {
        QFETCH(QString, name);
        QFETCH(QString, quoted);
        QCOMPARE(quoteName(name), quoted);
    }

    // columnNames undoes quoting. Brackets are removed, "]]" collapses to "]", and a comma inside
    // brackets stays part of the name. Unbracketed names split at commas and lose the blank after
    // each. An empty list gives no names.
    void readsColumnLists_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("server's brackets")
            << "[CustomerId], [TotalDue]" << QStringList{"CustomerId", "TotalDue"};
        QTest::newRow("comma and bracket in a name") << "[a, b], [c]]d]" << QStringList{"a, b", "c]d"};
        QTest::newRow("plain names") << "LastName, FirstName" << QStringList{"LastName", "FirstName"};
    }
    void readsColumnLists()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, names);
        QCOMPARE(columnNames(list), names);
    }

    void createsTheMissingIndex_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("equality");
        QTest::addColumn<QString>("inequality");
        QTest::addColumn<QString>("included");
        QTest::addColumn<QString>("script");
        // Key columns come in order: equality, then inequality. INCLUDE appears only when included
        // columns exist. The index name is IX_, the table, then the unbracketed key names, all
        // joined by underscores.
        QTest::newRow("equality, inequality, include")
            << "dbo"
            << "Orders"
            << "[Status]"
            << "[OrderDate]"
            << "[CustomerId], [TotalDue]"
            << "CREATE NONCLUSTERED INDEX [IX_Orders_Status_OrderDate] ON [dbo].[Orders] ([Status], "
               "[OrderDate]) "
               "INCLUDE ([CustomerId], [TotalDue]);";
        QTest::newRow("inequality only, no include")
            << "sales"
            << "OrderLines"
            << ""
            << "[OrderYear]"
            << ""
            << "CREATE NONCLUSTERED INDEX [IX_OrderLines_OrderYear] ON [sales].[OrderLines] ([OrderYear]);";
        // The name is built from the raw table and column text and then quoted as a whole. So
        // "Cost Centre]Name" reappears doubled inside it, and the schema's "]" is doubled too.
        QTest::newRow("awkward names quoted")
            << "my]schema"
            << "Cost Centres"
            << "[Cost Centre]]Name]"
            << ""
            << "[a b]"
            << "CREATE NONCLUSTERED INDEX [IX_Cost Centres_Cost Centre]]Name] ON [my]]schema].[Cost Centres] "
               "([Cost Centre]]Name]) INCLUDE ([a b]);";
        // Without an equality or inequality column there is nothing to key on, so the script is a
        // null string even though an included column is given.
        QTest::newRow("no key column, no script") << "dbo"
                                                  << "T"
                                                  << ""
                                                  << ""
                                                  << "[a]" << QString();
    }
    void createsTheMissingIndex()
    {
        QFETCH(QString, schema);
        QFETCH(QString, table);
        QFETCH(QString, equality);
        QFETCH(QString, inequality);
        QFETCH(QString, included);
        QFETCH(QString, script);
        QCOMPARE(createIndex(schema, table, equality, inequality, included), script);
    }

    void longIndexNamesAreCutToASysname()
    {
        const QString name =
            suggestedIndexName(QString(100, QLatin1Char('t')), {QString(40, QLatin1Char('k'))});
        // IX_ plus 100 t's, an underscore and 40 k's is 3 + 100 + 1 + 40 = 144 characters. The
        // name is cut to 128, the longest that quoteName accepts.
        QCOMPARE(name.size(), 128);
        const QString script = createIndex("dbo", QString(100, QLatin1Char('t')),
                                           "[" + QString(40, QLatin1Char('k')) + "]", {}, {});
        QVERIFY(script.startsWith("CREATE NONCLUSTERED INDEX [IX_"));
    }

    // The server's recommendation passes through unless the index has fewer pages than the
    // minimum; then it becomes SmallLeave. 999 pages is below 1000, but 1000 is not. A minimum of
    // 0 disables the rule, and a null recommendation stays null even for a small index.
    void smallIndexesAreLeftAlone_data()
    {
        QTest::addColumn<QVariant>("server");
        QTest::addColumn<QVariant>("pages");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<QVariant>("action");
        QTest::newRow("8 pages at 33 %")
            << QVariant("REBUILD") << QVariant(8) << 1000 << QVariant(SmallLeave);
        QTest::newRow("999 pages") << QVariant("REORGANIZE") << QVariant(999) << 1000 << QVariant(SmallLeave);
        QTest::newRow("1000 pages") << QVariant("REBUILD") << QVariant(1000) << 1000 << QVariant("REBUILD");
        QTest::newRow("minimum 0") << QVariant("REBUILD") << QVariant(8) << 0 << QVariant("REBUILD");
        QTest::newRow("no recommendation") << QVariant() << QVariant(8) << 1000 << QVariant();
        QTest::newRow("relaxed small index")
            << QVariant("RELAX") << QVariant(3) << 1000 << QVariant(SmallLeave);
    }
    void smallIndexesAreLeftAlone()
    {
        QFETCH(QVariant, server);
        QFETCH(QVariant, pages);
        QFETCH(int, minimum);
        QFETCH(QVariant, action);
        QCOMPARE(fragmentationAction(server, pages, minimum), action);
    }

    // A partitioned index gets PARTITION = the number passed, 3 here. An empty index name means a
    // heap, which only ALTER TABLE ... REBUILD can treat. REORGANIZE of a heap, RELAX and
    // SmallLeave yield no script.
    void altersThePartitionOrTheIndex_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("partitioned");
        QTest::addColumn<QString>("script");
        QTest::newRow("rebuild") << "IX_A"
                                 << "REBUILD" << false << "ALTER INDEX [IX_A] ON [dbo].[T] REBUILD;";
        QTest::newRow("reorganize a partition")
            << "PK_T"
            << "REORGANIZE" << true << "ALTER INDEX [PK_T] ON [dbo].[T] REORGANIZE PARTITION = 3;";
        QTest::newRow("rebuild a partition")
            << "PK_T"
            << "REBUILD" << true << "ALTER INDEX [PK_T] ON [dbo].[T] REBUILD PARTITION = 3;";
        QTest::newRow("heap rebuilt by its table") << ""
                                                   << "REBUILD" << false << "ALTER TABLE [dbo].[T] REBUILD;";
        QTest::newRow("heap not reorganized") << ""
                                              << "REORGANIZE" << false << QString();
        QTest::newRow("relax") << "IX_A"
                               << "RELAX" << false << QString();
        QTest::newRow("small, leave") << "IX_A" << SmallLeave << false << QString();
        QTest::newRow("quoted index") << "IX_[x]"
                                      << "REBUILD" << false << "ALTER INDEX [IX_[x]]] ON [dbo].[T] REBUILD;";
    }
    void altersThePartitionOrTheIndex()
    {
        QFETCH(QString, index);
        QFETCH(QString, action);
        QFETCH(bool, partitioned);
        QFETCH(QString, script);
        QCOMPARE(alterIndex("dbo", "T", index, action, partitioned, 3), script);
    }

    void flagsIndexesWorthALook()
    {
        const auto ix = [](int object, const char* name, int type, QStringList keys, qint64 reads,
                           qint64 updates, bool hypothetical = false) {
            // hypothetical is UsedIndex's fourth member but the lambda's last argument, with a
            // default. Rows below therefore name it only when true.
            return UsedIndex{object, QString::fromLatin1(name), type, hypothetical, keys, reads, updates};
        };
        // Rows 1 and 2 share one key column and differ only in case. Both are prefixes of row 3's
        // key. Row 2 also has zero reads against 9120 updates.
        const QList<UsedIndex> indexes{
            ix(1, "PK_Orders", 1, {"OrderId"}, 500, 10),
            ix(1, "IX_Orders_CustomerId", 2, {"CustomerId"}, 10, 21),
            ix(1, "IX_Orders_Customer", 2, {"customerid"}, 0, 9120),
            ix(1, "IX_Orders_Customer_Date", 2, {"CustomerId", "OrderDate"}, 5, 5),
            ix(1, "hypo", 2, {"CustomerId"}, 0, 0, true),
            ix(1, "", 0, {}, 9, 9),
            ix(2, "IX_Other_CustomerId", 2, {"CustomerId"}, 1, 1),
            ix(2, "IX_Other_Never", 2, {"x"}, 0, 0),
        };
        const QStringList flags = usageFlags(indexes);
        // usageFlags returns one entry per index, in input order, with an empty string where
        // nothing is flagged.
        QCOMPARE(flags.size(), indexes.size());
        QCOMPARE(flags[0], QString());
        // Clauses are joined by "; ", and each clause names the other index. The wider row 3
        // itself gets no flag for being overlapped.
        QCOMPARE(flags[1], "duplicate of IX_Orders_Customer; overlaps IX_Orders_Customer_Date");
        // "unused" comes first. It applies here because the index has zero reads yet is written,
        // unlike row 7, which is never written.
        QCOMPARE(flags[2], "unused; duplicate of IX_Orders_CustomerId; overlaps IX_Orders_Customer_Date");
        QCOMPARE(flags[3], QString());
        QCOMPARE(flags[4], QString()); // hypothetical: not an index to drop
        QCOMPARE(flags[5], QString()); // heap
        QCOMPARE(flags[6], QString()); // another table's index with the same key
        QCOMPARE(flags[7], QString()); // never written either: costs nothing
    }
};

QTEST_GUILESS_MAIN(TestIndexScripts)
#include "tst_indexscripts.moc"

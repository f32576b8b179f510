/*
 * Turns the estate's compact figures into the result sets of monitoring queries about table sizes,
 * index usage, missing indexes, fragmentation and index internals. Each answer declares its
 * columns first, then walks the database's tables and indexes and appends cells in exactly that
 * column order. Page, row and fragment figures come from partitionsOf, which splits an index's
 * page total over the table's partitions by their share of rows, so a change there moves every
 * answer at once. Times are offsets back from the caller's now, salted by object and index ids, so
 * the same inputs give the same rows.
 */
#include "simmodel/estateindexes.h"

#include "simmodel/estateplanxml.h"

#include <algorithm>
#include <cmath>

namespace estate {

// Scales by ten to the given power, rounds half away from zero and scales back; roundTo(1.23456,
// 4) scales to 12345.6, rounds to 12346 and gives 1.2346.
double roundTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// An empty QVariant is the cell value for a missing figure; the answers pass the condition under
// which a column has no value.
QVariant nullIf(bool isNull, const QVariant& value)
{
    return isNull ? QVariant() : value;
}

// Up to 5 percent gives RELAX, above 5 up to 30 gives REORGANIZE, anything above 30 gives REBUILD;
// 30.0 is still REORGANIZE.
QString fragmentationAction(double fragmentation)
{
    if (fragmentation <= 5)
        return QStringLiteral("RELAX");
    return fragmentation <= 30 ? QStringLiteral("REORGANIZE") : QStringLiteral("REBUILD");
}

namespace {

// Pages are 8 KB each, so 1000 pages give 8000 / 1024 = 7.8125 MB, kept to four decimals.
double megabytes(qint64 pages)
{
    return roundTo(pages * 8 / 1024.0, 4);
}

// The enum maps to the server's type_desc text; a value outside the four cases gives an empty
// string.
QString typeDescription(IndexType type)
{
    switch (type) {
    case Heap:
        return QStringLiteral("HEAP");
    case Clustered:
        return QStringLiteral("CLUSTERED");
    case Nonclustered:
        return QStringLiteral("NONCLUSTERED");
    case Xml:
        return QStringLiteral("XML");
    }
    return {};
}

// One partition of an index as the partition and physical statistics report it.
struct Partition {
    // One-based, matching the partition number the server reports.
    int number = 1;
    qint64 rows = 0;
    qint64 reserved = 0; // in-row pages
    qint64 used = 0;
    qint64 leafPages = 0;
    qint64 lob = 0; // large-object pages, reserved and used alike
    double fragmentation = 0;
    qint64 fragments = 0;
    // Fraction of the table's rows in this partition; every page figure of the partition is the
    // index total times this share.
    double share = 1; // of the table's rows
};

// Yields one Partition per entry of table.rows, so an unpartitioned table gives one. With 1000
// index pages, rows {300, 700} and 10 percent fragmentation, partition 1 gets share 0.3, reserved
// 300, used 282, leaf 278 and fragments round(278 * 0.074) = 21. An empty rows list gives no
// partitions.
QList<Partition> partitionsOf(const Table& table, const Index& index)
{
    QList<Partition> result;
    const qint64 total = table.totalRows();
    for (qsizetype p = 0; p < table.rows.size(); ++p) {
        Partition part;
        part.number = int(p + 1);
        // With no rows at all the partitions split evenly, so three empty partitions get a third
        // each and no division by zero happens.
        part.share = total > 0 ? double(table.rows[p]) / total : 1.0 / table.rows.size();
        // A filtered index holds 62 percent of each partition's rows, so 1000 rows become 620.
        part.rows = index.filter.isEmpty() ? table.rows[p] : std::llround(table.rows[p] * 0.62);
        // Each nonzero page figure stays at least one page, so a tiny partition of a non-empty
        // index never reports zero pages.
        part.reserved = index.pages > 0 ? std::max<qint64>(1, std::llround(index.pages * part.share)) : 0;
        part.used = part.reserved > 0 ? std::max<qint64>(1, std::llround(part.reserved * 0.94)) : 0;
        part.leafPages = part.used > 0 ? std::max<qint64>(1, std::llround(part.used * 0.985)) : 0;
        // Only the heap or clustered index owns the table's large-object pages; nonclustered
        // indexes get none.
        part.lob =
            index.type == Heap || index.type == Clustered ? std::llround(table.lobPages * part.share) : 0;
        // Partitions beyond the listed values reuse the last one, so {12.5} serves all three
        // partitions of a table; an empty list means no fragmentation.
        part.fragmentation =
            index.fragmentation.isEmpty() ? 0.0 : index.fragmentation.value(p, index.fragmentation.last());
        // Fragments start at 0.4 percent of leaf pages and add 0.7 percent per percent of
        // fragmentation, clamped to 1 through leafPages; the floor of 1 keeps the average fragment
        // size in fragmentationAnswer from dividing by zero.
        part.fragments =
            std::clamp<qint64>(std::llround(part.leafPages * (0.004 + part.fragmentation / 100 * 0.7)), 1,
                               std::max<qint64>(1, part.leafPages));
        result.append(part);
    }
    return result;
}

// The first heap or clustered index in list order holds the table's data and row count; null when
// the table lists neither.
const Index* baseIndex(const Table& table)
{
    for (const Index& index : table.indexes) {
        if (index.type == Heap || index.type == Clustered)
            return &index;
    }
    return nullptr;
}

// Heaps and negative ages have no statistics date. Otherwise the age is pushed back a further 17
// minutes and 41 seconds per index id, so age 24 on index 2 gives 24 hours, 17 minutes and 82
// seconds before now.
QVariant statsDate(const Index& index, const QDateTime& now)
{
    if (index.type == Heap || index.statsAgeHours < 0)
        return {};
    return now.addSecs(-qint64(index.statsAgeHours) * 3600 - 17 * 60 - index.id * 41);
}

// When a count was last added to: minutes ago spread by the salt, none for a count of 0.
QVariant lastUse(qint64 count, int salt, const QDateTime& now)
{
    // Salt 40 gives 60 * 42 = 2520 seconds plus 40 % 53 = 40, so 2560 seconds ago; the minutes use
    // the absolute salt but the seconds keep its sign, as C++ remainder does.
    return count > 0 ? QVariant(now.addSecs(-60 * (2 + qint64(std::abs(salt)) % 170) - salt % 53))
                     : QVariant();
}

// Levels of the index tree from its leaf pages: one page is 1 level, up to 400 is 2, up to 160000
// is 3, anything larger 4; 5000 leaf pages give 3.
int indexDepth(qint64 leafPages)
{
    if (leafPages <= 1)
        return 1;
    if (leafPages <= 400)
        return 2;
    return leafPages <= 160000 ? 3 : 4;
}

// The share of an index the buffer pool holds: more of what is read more.
double bufferShare(const Usage& u)
{
    // Only reads count; updates and system lookups leave the cached share unchanged.
    const double reads = double(u.seeks + u.scans + u.lookups + u.systemSeeks + u.systemScans);
    // Grows with the logarithm of reads: 99 reads give log10(100) / 7 = 0.286. Any read gives at
    // least 0.02, and the 0.95 ceiling is reached near 4.5 million reads.
    return reads <= 0 ? 0.0 : std::clamp(std::log10(1 + reads) / 7, 0.02, 0.95);
}

// Joins names with a comma and space, optionally through bracketed(); an empty list gives an empty
// string, which callers replace with a placeholder or null.
QString columnList(const QStringList& columns, bool bracketedNames)
{
    if (columns.isEmpty())
        return {};
    QStringList names;
    for (const QString& c : columns)
        names.append(bracketedNames ? bracketed(c) : c);
    return names.join(QStringLiteral(", "));
}

} // namespace

// One row per table, views included, summing every stored index's partitions, then sorted by
// reserved pages largest first; the stable sort keeps the database's table order among equal
// sizes.
SimResponse tableAnswer(const Database& db)
{
    struct Row {
        const Table* table;
        const Index* base;
        qint64 reserved = 0, used = 0, data = 0, lob = 0, rows = 0;
    };
    QList<Row> rows;
    for (const Table& table : db.tables) {
        Row row{&table, baseIndex(table)};
        for (const Index& index : table.indexes) {
            if (!index.stored())
                continue;
            for (const Partition& p : partitionsOf(table, index)) {
                // Large-object pages count as both reserved and used, since a Partition keeps one
                // figure for both.
                row.reserved += p.reserved + p.lob;
                row.used += p.used + p.lob;
                row.lob += p.lob;
                // Only the base index adds data pages and rows, so row_count is the table's rows
                // rather than a sum over its nonclustered copies.
                if (&index == row.base) {
                    row.data += p.leafPages + p.lob;
                    row.rows += p.rows;
                }
            }
        }
        rows.append(row);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.reserved > b.reserved; });

    SimResultSet set;
    set.columns = {SimColumn::integer(QStringLiteral("objectid")),
                   SimColumn::nVarChar(QStringLiteral("objectname"), 128),
                   SimColumn::nVarChar(QStringLiteral("type_desc"), 60),
                   SimColumn::bigInt(QStringLiteral("row_count")),
                   SimColumn::decimal(QStringLiteral("total_mb"), 18, 2),
                   SimColumn::decimal(QStringLiteral("index_mb"), 18, 2),
                   SimColumn::decimal(QStringLiteral("lob_data_mb"), 18, 2),
                   SimColumn::decimal(QStringLiteral("data_mb"), 18, 2),
                   SimColumn::integer(QStringLiteral("index_count")),
                   SimColumn::integer(QStringLiteral("xml_index_count")),
                   SimColumn::integer(QStringLiteral("stats_count")),
                   SimColumn::integer(QStringLiteral("hypothetical"))};
    for (const Row& row : rows) {
        const Table& t = *row.table;
        // Statistics are the column statistics plus one per index other than heap and XML; these
        // counts cover every listed index, hypothetical ones included, unlike the stored-only page
        // sums.
        int nonclustered = 0, xml = 0, hypothetical = 0, statistics = t.columnStatistics;
        for (const Index& index : t.indexes) {
            nonclustered += index.type == Nonclustered;
            xml += index.type == Xml;
            hypothetical += index.has(Hypothetical);
            statistics += index.type != Heap && index.type != Xml;
        }
        // Sizes are rounded to four places here and to two in the cells; data_mb is total less lob
        // less index, so it includes reserved pages that are not in use and the three parts add up
        // to the total.
        const double total = megabytes(row.reserved);
        const double lob = megabytes(row.lob);
        // Index space is used pages beyond the base index's leaf and large-object pages, kept at
        // zero or more.
        const double index = megabytes(std::max<qint64>(0, row.used - row.data));
        set.rows.append({t.objectId, t.name, typeDescription(row.base->type), row.rows, roundTo(total, 2),
                         roundTo(index, 2), roundTo(lob, 2), roundTo(total - lob - index, 2), nonclustered,
                         xml, statistics, hypothetical});
    }
    return SimResponse::result(set);
}

// One row per stored index of each table that is not a view, in database order. The columns run as
// a fixed block, ten bit flags, filter and column texts, then for user and then system four counts
// followed by their four last-use times, then Score; the row below must append cells in that same
// order.
SimResponse indexUsageAnswer(const Database& db, const QDateTime& now)
{
    SimResultSet set;
    const auto wide = [](const QString& name, int length = 128) { return SimColumn::nVarChar(name, length); };
    const auto count = [](const QString& name) { return SimColumn::bigInt(name); };
    const auto when = [](const QString& name) { return SimColumn::dateTime(name); };
    const auto flag = [](const QString& name) { return SimColumn::bit(name); };
    set.columns = {SimColumn::integer(QStringLiteral("schema_id")),
                   wide("schema_name"),
                   SimColumn::integer(QStringLiteral("object_id")),
                   wide("object_name"),
                   SimColumn::integer(QStringLiteral("index_id")),
                   wide("filegroup_name"),
                   when("stats_update_date"),
                   wide("index_name"),
                   count("Rows"),
                   SimColumn::decimal(QStringLiteral("SizeMB"), 20, 3),
                   SimColumn::integer(QStringLiteral("IndexDepth")),
                   SimColumn::tinyInt(QStringLiteral("type")),
                   wide("type_desc", 60),
                   SimColumn::tinyInt(QStringLiteral("fill_factor"))};
    for (const char* name :
         {"is_unique", "is_primary_key", "is_unique_constraint", "ignore_dup_key", "is_padded", "is_disabled",
          "is_hypothetical", "allow_row_locks", "allow_page_locks", "has_filter"})
        set.columns.append(flag(name));
    set.columns << wide("filter_definition", 0) << wide("index_columns_key", 0)
                << wide("index_columns_include", 0);
    for (const char* who : {"user", "system"}) {
        for (const char* what : {"seeks", "scans", "lookups", "updates"})
            set.columns.append(count(QStringLiteral("%1_%2").arg(QLatin1String(who), QLatin1String(what))));
        for (const char* what : {"seek", "scan", "lookup", "update"})
            set.columns.append(
                when(QStringLiteral("last_%1_%2").arg(QLatin1String(who), QLatin1String(what))));
    }
    set.columns.append(SimColumn::decimal(QStringLiteral("Score"), 20, 6));

    for (const Table& t : db.tables) {
        if (t.view)
            continue;
        for (const Index& ix : t.indexes) {
            if (!ix.stored())
                continue;
            qint64 rows = 0, pages = 0, leaf = 0;
            for (const Partition& p : partitionsOf(t, ix)) {
                rows += p.rows;
                pages += p.reserved + p.lob;
                leaf += p.leafPages;
            }
            const Usage& u = ix.usage;
            const qint64 seeks = u.seeks + u.systemSeeks;
            const qint64 scans = u.scans + u.systemScans;
            const qint64 updates = u.updates + u.systemUpdates;
            // System counts join the user ones. A nonclustered index with 50 seeks, 5 scans and 99
            // updates scores 506 / 100 = 5.06; the heap or clustered index ignores scans and
            // updates, so 50 seeks score 501.
            const double score = ix.type == Nonclustered
                                     ? double(seeks * 10 + scans + 1) / double(updates + 1)
                                     : double(seeks * 10 + 1);
            // Mixes object and index ids so last-use times differ across indexes; each counter
            // below adds its own offset to spread them further.
            const int salt = t.objectId % 97 + ix.id * 13;
            // schema_id is 1 throughout; the filegroup is null for a partitioned table, SizeMB
            // divides pages by 128 since 128 pages of 8 KB make a megabyte, and a heap has no
            // depth.
            QVariantList row{1,
                             t.schema,
                             t.objectId,
                             t.name,
                             ix.id,
                             nullIf(t.partitioned(), QStringLiteral("PRIMARY")),
                             statsDate(ix, now),
                             ix.type == Heap ? QStringLiteral("---") : ix.name,
                             rows,
                             roundTo(pages / 128.0, 3),
                             nullIf(ix.type == Heap, indexDepth(leaf)),
                             int(ix.type),
                             typeDescription(ix.type),
                             ix.fillFactor,
                             ix.has(Unique),
                             ix.has(PrimaryKey),
                             ix.has(UniqueConstraint),
                             ix.has(IgnoreDupKey),
                             ix.has(Padded),
                             ix.has(Disabled),
                             ix.has(Hypothetical),
                             true,
                             !ix.has(NoPageLocks),
                             !ix.filter.isEmpty(),
                             nullIf(ix.filter.isEmpty(), ix.filter),
                             ix.keys.isEmpty() ? QStringLiteral("---") : columnList(ix.keys, false),
                             ix.includes.isEmpty() ? QStringLiteral("---") : columnList(ix.includes, false)};
            // User counters and their last-use times, then the system ones below; a counter of
            // zero has a null time.
            row << u.seeks << u.scans << u.lookups << u.updates;
            row << lastUse(u.seeks, salt, now) << lastUse(u.scans, salt + 31, now)
                << lastUse(u.lookups, salt + 7, now) << lastUse(u.updates, salt / 3, now);
            row << u.systemSeeks << u.systemScans << u.systemLookups << u.systemUpdates;
            row << lastUse(u.systemSeeks, salt + 101, now) << lastUse(u.systemScans, salt + 119, now)
                << lastUse(u.systemLookups, salt + 5, now) << lastUse(u.systemUpdates, salt + 11, now);
            row << roundTo(score, 6);
            set.rows.append(row);
        }
    }
    return SimResponse::result(set);
}

// One row per missing index whose objectId matches a table of the database; others are dropped.
// Size and rows come from the table's base index. Score is (seeks + compiles) * user cost * impact
// / 100, so 200 seeks, 10 compiles, cost 12.5 and impact 80 give 210 * 12.5 * 0.8 = 2100.
SimResponse missingIndexAnswer(const Database& db, const QDateTime& now)
{
    SimResultSet set;
    const auto wide = [](const QString& name, int length) { return SimColumn::nVarChar(name, length); };
    const auto count = [](const QString& name) { return SimColumn::bigInt(name); };
    const auto real = [](const QString& name) { return SimColumn::floatingPoint(name); };
    const auto when = [](const QString& name) { return SimColumn::dateTime(name); };
    set.columns = {SimColumn::integer(QStringLiteral("object_id")),
                   SimColumn::integer(QStringLiteral("index_id")),
                   SimColumn::varChar(QStringLiteral("type_desc"), 9),
                   wide("object_name", 128),
                   SimColumn::varChar(QStringLiteral("type"), 2),
                   count("Rows"),
                   SimColumn::decimal(QStringLiteral("SizeMB"), 20, 3),
                   wide("equality_columns", 4000),
                   wide("inequality_columns", 4000),
                   wide("included_columns", 4000),
                   count("unique_compiles"),
                   count("user_seeks"),
                   count("user_scans"),
                   real("avg_total_user_cost"),
                   real("avg_user_impact"),
                   when("last_user_seek"),
                   when("last_user_scan"),
                   count("system_seeks"),
                   count("system_scans"),
                   real("avg_total_system_cost"),
                   real("avg_system_impact"),
                   when("last_system_seek"),
                   when("last_system_scan"),
                   SimColumn::decimal(QStringLiteral("Score"), 38, 6),
                   wide("schema_name", 128)};
    for (const MissingIndex& m : db.missingIndexes) {
        const auto table = std::find_if(db.tables.begin(), db.tables.end(),
                                        [&](const Table& t) { return t.objectId == m.objectId; });
        if (table == db.tables.end())
            continue;
        const Index* base = baseIndex(*table);
        qint64 rows = 0, pages = 0;
        for (const Partition& p : partitionsOf(*table, *base)) {
            rows += p.rows;
            pages += p.reserved + p.lob;
        }
        // System figures stay zero or null in every row, so only the user side feeds the score.
        const double score = roundTo(double(m.seeks + m.compiles) * m.userCost * (m.userImpact / 100.0), 6);
        // The last user scan is reported only when scans exist, placed 15 minutes before the last
        // user seek.
        set.rows.append(
            {table->objectId,
             base->id,
             typeDescription(base->type),
             table->name,
             QStringLiteral("U "),
             rows,
             roundTo(pages / 128.0, 3),
             nullIf(m.equality.isEmpty(), m.equality),
             nullIf(m.inequality.isEmpty(), m.inequality),
             nullIf(m.included.isEmpty(), m.included),
             m.compiles,
             m.seeks,
             m.scans,
             m.userCost,
             m.userImpact,
             now.addSecs(-60 * qint64(m.lastSeekMinutes)),
             m.scans > 0 ? QVariant(now.addSecs(-60 * qint64(m.lastSeekMinutes) - 900)) : QVariant(),
             qint64(0),
             qint64(0),
             0.0,
             0.0,
             QVariant(),
             QVariant(),
             score,
             table->schema});
    }
    return SimResponse::result(set);
}

// One row per partition of each stored index, views included. Every partitioned table uses the one
// partition function, so for boundaries {2012, 2013, 2014} partition 1 has no lower bound and
// upper 2012, partition 2 spans 2012 to 2013, and partition 4 has lower 2014 and no upper bound;
// partition n sits in file group n - 1 of the list.
SimResponse fragmentationAnswer(const Database& db, const QDateTime& now)
{
    SimResultSet set;
    const auto wide = [](const QString& name, int length = 128) { return SimColumn::nVarChar(name, length); };
    set.columns = {wide("SchemaName"), wide("TableName"), wide("IndexName"), wide("IndexType", 60),
                   SimColumn::floatingPoint(QStringLiteral("Avg_Fragmentation_In_Percent")),
                   SimColumn::varChar(QStringLiteral("ToDo"), 10),
                   SimColumn::dateTime(QStringLiteral("stats_update_date")),
                   SimColumn::varChar(QStringLiteral("Partitioned"), 3), wide("FileGroupName"),
                   SimColumn::integer(QStringLiteral("PartitionNumber")),
                   SimColumn::bigInt(QStringLiteral("PartitionRows")),
                   SimColumn::bigInt(QStringLiteral("Fragment_Count")),
                   SimColumn::floatingPoint(QStringLiteral("Avg_Fragment_Size_In_Pages")),
                   SimColumn::bigInt(QStringLiteral("Page_Count")),
                   // The server sends the range values as sql_variant; the year boundaries
                   // of this estate are integers.
                   SimColumn::integer(QStringLiteral("PartitionLowerBoundaryValue")),
                   SimColumn::integer(QStringLiteral("PartitionUpperBoundaryValue")),
                   SimColumn::varChar(QStringLiteral("PartitionRange"), 5), wide("PartitionFunction"),
                   wide("PartitionScheme")};
    const PartitionFunction& pf = partitionFunction();
    for (const Table& t : db.tables) {
        for (const Index& ix : t.indexes) {
            if (!ix.stored())
                continue;
            for (const Partition& p : partitionsOf(t, ix)) {
                const bool partitioned = t.partitioned();
                // Partition 1 gives -1 here, which makes its lower bound null.
                const qsizetype lower = p.number - 2; // boundary id number - 1, zero-based
                const qsizetype upper = p.number - 1;
                set.rows.append(
                    {t.schema, t.name, nullIf(ix.type == Heap, ix.name), typeDescription(ix.type),
                     p.fragmentation, fragmentationAction(p.fragmentation), statsDate(ix, now),
                     partitioned ? QStringLiteral("YES") : QStringLiteral("NO"),
                     partitioned ? pf.fileGroups.value(p.number - 1) : QStringLiteral("PRIMARY"), p.number,
                     p.rows, p.fragments, roundTo(double(p.leafPages) / double(p.fragments), 2), p.leafPages,
                     nullIf(!partitioned || lower < 0, pf.boundaries.value(lower)),
                     nullIf(!partitioned || upper >= pf.boundaries.size(), pf.boundaries.value(upper)),
                     partitioned ? (pf.rangeRight ? QStringLiteral("RIGHT") : QStringLiteral("LEFT"))
                                 : QStringLiteral("NONE"),
                     nullIf(!partitioned, pf.function), partitioned ? pf.scheme : QStringLiteral("PRIMARY")});
            }
        }
    }
    return SimResponse::result(set);
}

// One row per partition of each stored index of non-view tables. Lock, latch and allocation
// figures are made from the usage counters scaled by the partition's share, with fixed divisors
// turning counts into waits and fixed milliseconds per wait.
SimResponse indexInternalsAnswer(const Database& db)
{
    SimResultSet set;
    const auto wide = [](const QString& name, int length = 128) { return SimColumn::nVarChar(name, length); };
    const auto count = [](const QString& name) { return SimColumn::bigInt(name); };
    const auto two = [](const QString& name) { return SimColumn::decimal(name, 18, 2); };
    set.columns = {SimColumn::integer(QStringLiteral("schema_id")),
                   wide("schema_name"),
                   wide("filegroup_name"),
                   SimColumn::integer(QStringLiteral("object_id")),
                   wide("table_name"),
                   SimColumn::integer(QStringLiteral("index_id")),
                   wide("index_name"),
                   SimColumn::bit(QStringLiteral("is_unique")),
                   wide("type_desc", 67),
                   SimColumn::integer(QStringLiteral("partition_number")),
                   count("reserved_page_count"),
                   two("size_in_mb"),
                   SimColumn::integer(QStringLiteral("buffered_page_count")),
                   two("buffer_mb"),
                   count("row_count"),
                   count("user_seeks"),
                   count("user_scans"),
                   count("user_lookups"),
                   count("row_lock_count"),
                   count("row_lock_wait_count"),
                   count("row_lock_wait_in_ms"),
                   two("row_block_pct"),
                   two("avg_row_lock_waits_ms"),
                   wide("indexed_columns", 0),
                   wide("included_columns", 0),
                   count("page_latch_wait_count"),
                   count("page_latch_wait_in_ms"),
                   two("Avg_page_latch_wait_in_ms"),
                   count("page_io_latch_wait_count"),
                   count("page_io_latch_wait_in_ms"),
                   two("avg_page_io_latch_wait_in_ms"),
                   count("page_lock_count"),
                   two("Page_lock_percent"),
                   count("page_lock_wait_in_ms"),
                   two("Avg_page_lock_wait_ms"),
                   count("index_lock_promotion_attempt_count"),
                   count("index_lock_promotion_count"),
                   count("leaf_allocation_count"),
                   count("nonleaf_allocation_count"),
                   count("page_compression_attempt_count"),
                   count("page_compression_success_count")};
    // Gives 0 rather than dividing when the whole is zero, so latch, I/O and page-lock averages
    // read 0 where the row-lock ones turn null.
    const auto ratio = [](qint64 part, qint64 whole, double factor) {
        return whole > 0 ? roundTo(factor * double(part) / double(whole), 2) : 0.0;
    };
    for (const Table& t : db.tables) {
        if (t.view)
            continue;
        for (const Index& ix : t.indexes) {
            if (!ix.stored())
                continue;
            const Usage& u = ix.usage;
            // One buffered share serves every partition of the index.
            const double cached = bufferShare(u);
            for (const Partition& p : partitionsOf(t, ix)) {
                const double s = p.share;
                const qint64 reserved = p.reserved + p.lob;
                const qint64 buffered = std::llround(reserved * cached);
                // Three row locks per seek, one per lookup, two per update; 1000 seeks, 200
                // lookups and 400 updates at share 0.5 give 2000 locks, and 2000 / 4000 makes no
                // wait.
                const qint64 rowLocks = std::llround((u.seeks * 3 + u.lookups + u.updates * 2) * s);
                const qint64 rowWaits = rowLocks / 4000;
                const qint64 rowWaitMs = rowWaits * 23;
                // Each scan locks one page per 20 leaf pages, at least one, plus an eighth of the
                // updates taken by integer division before scaling.
                const qint64 pageLocks =
                    std::llround((u.scans * std::max<qint64>(1, p.leafPages / 20) + u.updates / 8) * s);
                const qint64 pageWaits = pageLocks / 900;
                const qint64 pageWaitMs = pageWaits * 41;
                const qint64 latchWaits = std::llround((u.seeks + u.updates) * s / 250);
                const qint64 latchMs = latchWaits * 2;
                // I/O waits are 30 percent of the leaf pages the buffer pool does not hold, 6 ms
                // each.
                const qint64 ioWaits = std::llround(p.leafPages * (1 - cached) * 0.3);
                const qint64 ioMs = ioWaits * 6;
                const qint64 escalationAttempts = std::llround(u.scans * s / 2);
                // Allocations need updates and grow with fragmentation: 2000 leaf pages at 10
                // percent give 100, and a hundred-fiftieth of that is reported as non-leaf.
                const qint64 leafAllocations =
                    u.updates > 0 ? std::llround(p.leafPages * p.fragmentation / 200) : 0;
                // Buffered columns are null when nothing is held, usage columns null for an index
                // the server keeps no usage row for, and the two row-lock ratios null when their
                // denominator is zero.
                QVariantList row{1,
                                 t.schema,
                                 nullIf(t.partitioned(), QStringLiteral("PRIMARY")),
                                 t.objectId,
                                 t.name,
                                 ix.id,
                                 ix.type == Heap ? QStringLiteral("...") : ix.name,
                                 ix.has(Unique),
                                 ix.has(Unique) ? QStringLiteral("UNIQUE ") + typeDescription(ix.type)
                                                : typeDescription(ix.type),
                                 p.number,
                                 reserved,
                                 roundTo(reserved * 8 / 1024.0, 2),
                                 nullIf(buffered == 0, int(buffered)),
                                 nullIf(buffered == 0, roundTo(buffered * 8 / 1024.0, 2)),
                                 p.rows,
                                 nullIf(!u.touched(), u.seeks),
                                 nullIf(!u.touched(), u.scans),
                                 nullIf(!u.touched(), u.lookups),
                                 rowLocks,
                                 rowWaits,
                                 rowWaitMs,
                                 nullIf(rowLocks == 0, ratio(rowWaits, rowLocks, 100)),
                                 nullIf(rowWaits == 0, ratio(rowWaitMs, rowWaits, 1)),
                                 nullIf(ix.keys.isEmpty(), columnList(ix.keys, true)),
                                 nullIf(ix.includes.isEmpty(), columnList(ix.includes, true)),
                                 latchWaits,
                                 latchMs,
                                 ratio(latchMs, latchWaits, 1),
                                 ioWaits,
                                 ioMs,
                                 ratio(ioMs, ioWaits, 1),
                                 pageLocks,
                                 ratio(pageWaits, pageLocks, 100),
                                 pageWaitMs,
                                 ratio(pageWaitMs, pageWaits, 1),
                                 escalationAttempts,
                                 escalationAttempts / 3,
                                 leafAllocations,
                                 leafAllocations / 150,
                                 qint64(0),
                                 qint64(0)};
                set.rows.append(row);
            }
        }
    }
    return SimResponse::result(set);
}

} // namespace estate

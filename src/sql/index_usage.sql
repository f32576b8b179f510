-- tolvane:IndexUsageQry
-- Every index (heaps too) of the user tables of the current database: size, settings,
-- key and included columns, and how often it was read and written since the server
-- started. The score rates reads against writes: nonclustered indexes by
-- (seeks * 10 + scans + 1) / (updates + 1), all others by seeks * 10 + 1.
SET NOCOUNT ON;

DECLARE @delimiter CHAR(1);
SET @delimiter = ',';

SELECT s.[schema_id],
       s.name                                                   AS [schema_name],
       o.[object_id],
       o.name                                                   AS [object_name],
       i.index_id,
       fg.name                                                  AS filegroup_name,
       STATS_DATE(i.[object_id], i.index_id)                    AS stats_update_date,
       ISNULL(i.name, '---')                                    AS index_name,
       sz.[Rows],
       sz.SizeMB,
       INDEXPROPERTY(i.[object_id], i.name, 'IndexDepth')       AS IndexDepth,
       i.[type],
       i.type_desc,
       i.fill_factor,
       i.is_unique,
       i.is_primary_key,
       i.is_unique_constraint,
       i.[ignore_dup_key],
       i.is_padded,
       i.is_disabled,
       i.is_hypothetical,
       i.[allow_row_locks],
       i.[allow_page_locks],
       i.has_filter,
       i.filter_definition,
       ISNULL(LEFT(kc.list, LEN(kc.list) - 1), '---')           AS index_columns_key,
       ISNULL(LEFT(ic.list, LEN(ic.list) - 1), '---')           AS index_columns_include,
       ISNULL(us.user_seeks, 0)                                 AS user_seeks,
       ISNULL(us.user_scans, 0)                                 AS user_scans,
       ISNULL(us.user_lookups, 0)                               AS user_lookups,
       ISNULL(us.user_updates, 0)                               AS user_updates,
       us.last_user_seek,
       us.last_user_scan,
       us.last_user_lookup,
       us.last_user_update,
       ISNULL(us.system_seeks, 0)                               AS system_seeks,
       ISNULL(us.system_scans, 0)                               AS system_scans,
       ISNULL(us.system_lookups, 0)                             AS system_lookups,
       ISNULL(us.system_updates, 0)                             AS system_updates,
       us.last_system_seek,
       us.last_system_scan,
       us.last_system_lookup,
       us.last_system_update,
       CONVERT(NUMERIC(20, 6),
               CASE
                   WHEN i.[type] = 2
                       THEN CONVERT(NUMERIC(20, 6), (ISNULL(us.user_seeks, 0) + ISNULL(us.system_seeks, 0)) * 10
                                                    + ISNULL(us.user_scans, 0) + ISNULL(us.system_scans, 0) + 1)
                            / CONVERT(NUMERIC(20, 6), ISNULL(us.user_updates, 0) + ISNULL(us.system_updates, 0) + 1)
                   ELSE CONVERT(NUMERIC(20, 6), (ISNULL(us.user_seeks, 0) + ISNULL(us.system_seeks, 0)) * 10 + 1)
               END)                                             AS Score
FROM sys.objects AS o
INNER JOIN sys.schemas AS s
    ON s.[schema_id] = o.[schema_id]
INNER JOIN sys.indexes AS i
    ON i.[object_id] = o.[object_id]
INNER JOIN (SELECT ps.[object_id],
                   ps.index_id,
                   SUM(ps.row_count)                            AS [Rows],
                   CONVERT(NUMERIC(20, 3),
                           SUM(ps.in_row_reserved_page_count + ps.lob_reserved_page_count
                               + ps.row_overflow_reserved_page_count) / 128.0) AS SizeMB
            FROM sys.dm_db_partition_stats AS ps
            GROUP BY ps.[object_id], ps.index_id) AS sz
    ON sz.[object_id] = i.[object_id]
   AND sz.index_id = i.index_id
-- Column lists as "a, b, " trimmed of the last comma; TYPE and .value keep names
-- holding & or < as they are.
OUTER APPLY (SELECT RTRIM((SELECT c.name + @delimiter + ' '
                           FROM sys.index_columns AS xc
                           INNER JOIN sys.columns AS c
                               ON c.[object_id] = xc.[object_id]
                              AND c.column_id = xc.column_id
                           WHERE xc.[object_id] = i.[object_id]
                             AND xc.index_id = i.index_id
                             AND xc.is_included_column = 0
                           ORDER BY xc.key_ordinal
                           FOR XML PATH(''), TYPE).value('.', 'nvarchar(max)')) AS list) AS kc
OUTER APPLY (SELECT RTRIM((SELECT c.name + @delimiter + ' '
                           FROM sys.index_columns AS xc
                           INNER JOIN sys.columns AS c
                               ON c.[object_id] = xc.[object_id]
                              AND c.column_id = xc.column_id
                           WHERE xc.[object_id] = i.[object_id]
                             AND xc.index_id = i.index_id
                             AND xc.is_included_column = 1
                           ORDER BY xc.index_column_id
                           FOR XML PATH(''), TYPE).value('.', 'nvarchar(max)')) AS list) AS ic
LEFT OUTER JOIN sys.dm_db_index_usage_stats AS us
    ON us.[object_id] = i.[object_id]
   AND us.index_id = i.index_id
   AND us.database_id = DB_ID()
LEFT OUTER JOIN sys.filegroups AS fg
    ON fg.data_space_id = i.data_space_id
WHERE o.[type] = 'U';

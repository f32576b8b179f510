-- tolvane:IndexActionQry
-- Every partition of every index (heaps too) of the user tables of the current
-- database: its size and how much of it sits in the buffer pool, how it is read, and how
-- it waits on row and page locks, latches and I/O latches, escalates locks, splits
-- pages and compresses. The buffer pool is scanned once for the whole server and
-- filtered to this database. The database id goes to the table-valued function through a
-- variable: a function call as its argument is a syntax error at compatibility level 80.
SET NOCOUNT ON;

DECLARE @database_id INT;
SET @database_id = DB_ID();

SELECT s.[schema_id],
       s.name                                                   AS [schema_name],
       fg.name                                                  AS filegroup_name,
       t.[object_id],
       t.name                                                   AS table_name,
       i.index_id,
       ISNULL(i.name, '...')                                    AS index_name,
       i.is_unique,
       CASE WHEN i.is_unique = 1 THEN N'UNIQUE ' + i.type_desc ELSE i.type_desc END AS type_desc,
       ps.partition_number,
       ps.reserved_page_count,
       CONVERT(DECIMAL(18, 2), ps.reserved_page_count * 8 / 1024.0) AS size_in_mb,
       buf.buffered_page_count,
       buf.buffer_mb,
       ps.row_count,
       us.user_seeks,
       us.user_scans,
       us.user_lookups,
       os.row_lock_count,
       os.row_lock_wait_count,
       os.row_lock_wait_in_ms,
       CASE
           WHEN os.row_lock_count > 0
               THEN CONVERT(DECIMAL(18, 2), 100.0 * os.row_lock_wait_count / os.row_lock_count)
       END                                                      AS row_block_pct,
       CASE
           WHEN os.row_lock_wait_count > 0
               THEN CONVERT(DECIMAL(18, 2), 1.0 * os.row_lock_wait_in_ms / os.row_lock_wait_count)
       END                                                      AS avg_row_lock_waits_ms,
       STUFF((SELECT N', ' + QUOTENAME(c.name)
              FROM sys.index_columns AS xc
              INNER JOIN sys.columns AS c
                  ON c.[object_id] = xc.[object_id]
                 AND c.column_id = xc.column_id
              WHERE xc.[object_id] = i.[object_id]
                AND xc.index_id = i.index_id
                AND xc.is_included_column = 0
              ORDER BY xc.key_ordinal
              FOR XML PATH(''), TYPE).value('.', 'nvarchar(max)'), 1, 2, N'') AS indexed_columns,
       STUFF((SELECT N', ' + QUOTENAME(c.name)
              FROM sys.index_columns AS xc
              INNER JOIN sys.columns AS c
                  ON c.[object_id] = xc.[object_id]
                 AND c.column_id = xc.column_id
              WHERE xc.[object_id] = i.[object_id]
                AND xc.index_id = i.index_id
                AND xc.is_included_column = 1
              ORDER BY xc.key_ordinal, xc.index_column_id
              FOR XML PATH(''), TYPE).value('.', 'nvarchar(max)'), 1, 2, N'') AS included_columns,
       os.page_latch_wait_count,
       os.page_latch_wait_in_ms,
       CASE
           WHEN os.page_latch_wait_count > 0
               THEN CONVERT(NUMERIC(18, 2), 1.0 * os.page_latch_wait_in_ms / os.page_latch_wait_count)
           ELSE 0
       END                                                      AS Avg_page_latch_wait_in_ms,
       os.page_io_latch_wait_count,
       os.page_io_latch_wait_in_ms,
       CASE
           WHEN os.page_io_latch_wait_count > 0
               THEN CONVERT(NUMERIC(18, 2), 1.0 * os.page_io_latch_wait_in_ms / os.page_io_latch_wait_count)
           ELSE 0
       END                                                      AS avg_page_io_latch_wait_in_ms,
       os.page_lock_count,
       CASE
           WHEN os.page_lock_count > 0
               THEN CONVERT(NUMERIC(18, 2), 100.0 * os.page_lock_wait_count / os.page_lock_count)
           ELSE 0
       END                                                      AS Page_lock_percent,
       os.page_lock_wait_in_ms,
       CASE
           WHEN os.page_lock_wait_count > 0
               THEN CONVERT(NUMERIC(18, 2), 1.0 * os.page_lock_wait_in_ms / os.page_lock_wait_count)
           ELSE 0
       END                                                      AS Avg_page_lock_wait_ms,
       os.index_lock_promotion_attempt_count,
       os.index_lock_promotion_count,
       os.leaf_allocation_count,
       os.nonleaf_allocation_count,
       os.page_compression_attempt_count,
       os.page_compression_success_count
FROM sys.tables AS t
INNER JOIN sys.schemas AS s
    ON s.[schema_id] = t.[schema_id]
INNER JOIN sys.indexes AS i
    ON i.[object_id] = t.[object_id]
INNER JOIN sys.dm_db_partition_stats AS ps
    ON ps.[object_id] = i.[object_id]
   AND ps.index_id = i.index_id
LEFT OUTER JOIN sys.dm_db_index_usage_stats AS us
    ON us.[object_id] = i.[object_id]
   AND us.index_id = i.index_id
   AND us.database_id = DB_ID()
LEFT OUTER JOIN sys.dm_db_index_operational_stats(@database_id, NULL, NULL, NULL) AS os
    ON os.[object_id] = ps.[object_id]
   AND os.index_id = ps.index_id
   AND os.partition_number = ps.partition_number
-- Pages in the buffer pool per partition: in-row and row-overflow units belong to the
-- partition's heap or B-tree, large-object units to the partition itself.
LEFT OUTER JOIN (SELECT au.[object_id],
                        au.index_id,
                        au.partition_number,
                        COUNT(*)                                AS buffered_page_count,
                        CONVERT(DECIMAL(18, 2), COUNT(*) * 8 / 1024.0) AS buffer_mb
                 FROM sys.dm_os_buffer_descriptors AS bd
                 INNER JOIN (SELECT p.[object_id],
                                    p.index_id,
                                    p.partition_number,
                                    a.allocation_unit_id
                             FROM sys.allocation_units AS a
                             INNER JOIN sys.partitions AS p
                                 ON a.container_id = p.hobt_id
                             WHERE a.[type] IN (1, 3)
                             UNION ALL
                             SELECT p.[object_id],
                                    p.index_id,
                                    p.partition_number,
                                    a.allocation_unit_id
                             FROM sys.allocation_units AS a
                             INNER JOIN sys.partitions AS p
                                 ON a.container_id = p.[partition_id]
                             WHERE a.[type] = 2) AS au
                     ON au.allocation_unit_id = bd.allocation_unit_id
                 WHERE bd.database_id = DB_ID()
                 GROUP BY au.[object_id], au.index_id, au.partition_number) AS buf
    ON buf.[object_id] = ps.[object_id]
   AND buf.index_id = ps.index_id
   AND buf.partition_number = ps.partition_number
LEFT OUTER JOIN sys.filegroups AS fg
    ON fg.data_space_id = i.data_space_id;

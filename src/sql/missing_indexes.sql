-- tolvane:IndexMissingQry
-- The indexes the optimiser asked for in the current database, with the table they
-- belong to and its size. The score weighs how often a suggestion would have been used
-- by how much it would have saved: (seeks + compiles) * average cost * impact / 100.
-- The schema comes last, for the CREATE INDEX script the page builds from each row.
SET NOCOUNT ON;

SELECT o.[object_id],
       sz.index_id,
       CONVERT(VARCHAR(9), CASE sz.index_id WHEN 0 THEN 'HEAP' WHEN 1 THEN 'CLUSTERED' END) AS type_desc,
       o.name                                                   AS [object_name],
       o.[type],
       sz.[Rows],
       sz.SizeMB,
       mid.equality_columns,
       mid.inequality_columns,
       mid.included_columns,
       migs.unique_compiles,
       migs.user_seeks,
       migs.user_scans,
       migs.avg_total_user_cost,
       migs.avg_user_impact,
       migs.last_user_seek,
       migs.last_user_scan,
       migs.system_seeks,
       migs.system_scans,
       migs.avg_total_system_cost,
       migs.avg_system_impact,
       migs.last_system_seek,
       migs.last_system_scan,
       CONVERT(NUMERIC(28, 6), migs.user_seeks + migs.unique_compiles)
       * CONVERT(NUMERIC(28, 6), migs.avg_total_user_cost)
       * CONVERT(NUMERIC(28, 6), migs.avg_user_impact / 100.0)  AS Score,
       s.name                                                   AS [schema_name]
FROM sys.objects AS o
INNER JOIN (SELECT ps.[object_id],
                   ps.index_id,
                   SUM(ps.row_count)                            AS [Rows],
                   CONVERT(NUMERIC(20, 3),
                           SUM(ps.in_row_reserved_page_count + ps.lob_reserved_page_count
                               + ps.row_overflow_reserved_page_count) / 128.0) AS SizeMB
            FROM sys.dm_db_partition_stats AS ps
            WHERE ps.index_id IN (0, 1)
            GROUP BY ps.[object_id], ps.index_id) AS sz
    ON sz.[object_id] = o.[object_id]
INNER JOIN sys.schemas AS s
    ON s.[schema_id] = o.[schema_id]
INNER JOIN sys.dm_db_missing_index_details AS mid
    ON mid.[object_id] = o.[object_id]
INNER JOIN sys.dm_db_missing_index_groups AS mig
    ON mig.index_handle = mid.index_handle
INNER JOIN sys.dm_db_missing_index_group_stats AS migs
    ON migs.group_handle = mig.index_group_handle
WHERE mid.database_id = DB_ID();

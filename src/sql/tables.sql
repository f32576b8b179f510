-- tolvane:TableQry
-- Every user table and indexed view of the current database that has a heap or a
-- clustered index, largest first: rows and space (MB from 8 KB pages), and how many
-- indexes, XML indexes, statistics and hypothetical indexes it carries.
SET NOCOUNT ON;

SELECT sz.[object_id]                                                        AS objectid,
       sz.objectname,
       i.type_desc,
       sz.row_count,
       CONVERT(DECIMAL(18, 2), sz.reserved_mb)                               AS total_mb,
       CONVERT(DECIMAL(18, 2), sz.index_mb)                                  AS index_mb,
       CONVERT(DECIMAL(18, 2), sz.lob_mb)                                    AS lob_data_mb,
       CONVERT(DECIMAL(18, 2), sz.reserved_mb - sz.lob_mb - sz.index_mb)     AS data_mb,
       cnt.index_count,
       cnt.xml_index_count,
       cnt.stats_count,
       cnt.hypothetical
FROM (SELECT pg.[object_id],
             pg.objectname,
             pg.row_count,
             CONVERT(DECIMAL(18, 4), pg.reserved_pages * 8 / 1024.0)        AS reserved_mb,
             CONVERT(DECIMAL(18, 4), pg.lob_pages * 8 / 1024.0)             AS lob_mb,
             -- Index pages are what the used pages hold beyond the data; never negative.
             CONVERT(DECIMAL(18, 4),
                     CASE
                         WHEN pg.used_pages > pg.data_pages THEN pg.used_pages - pg.data_pages
                         ELSE 0
                     END * 8 / 1024.0)                                       AS index_mb
      FROM (SELECT ps.[object_id],
                   o.name                                                    AS objectname,
                   SUM(ps.reserved_page_count)                               AS reserved_pages,
                   SUM(ps.used_page_count)                                   AS used_pages,
                   SUM(CASE
                           WHEN ps.index_id < 2
                               THEN ps.in_row_data_page_count + ps.lob_used_page_count
                                    + ps.row_overflow_used_page_count
                           ELSE ps.lob_used_page_count + ps.row_overflow_used_page_count
                       END)                                                  AS data_pages,
                   SUM(ps.lob_used_page_count + ps.row_overflow_used_page_count) AS lob_pages,
                   SUM(CASE WHEN ps.index_id < 2 THEN ps.row_count ELSE 0 END) AS row_count
            FROM sys.dm_db_partition_stats AS ps
            INNER JOIN sys.objects AS o
                ON o.[object_id] = ps.[object_id]
            WHERE OBJECTPROPERTY(o.[object_id], 'IsMSShipped') = 0
            GROUP BY ps.[object_id], o.name) AS pg) AS sz
INNER JOIN (SELECT ix.[object_id],
                   SUM(CASE WHEN ix.[type] = 2 THEN 1 ELSE 0 END)            AS index_count,
                   SUM(CASE WHEN ix.[type] = 3 THEN 1 ELSE 0 END)            AS xml_index_count,
                   SUM(CASE WHEN ix.is_hypothetical = 1 THEN 1 ELSE 0 END)   AS hypothetical,
                   (SELECT COUNT(*)
                    FROM sys.stats AS st
                    WHERE st.[object_id] = ix.[object_id])                   AS stats_count
            FROM sys.indexes AS ix
            WHERE OBJECTPROPERTY(ix.[object_id], 'IsMSShipped') = 0
            GROUP BY ix.[object_id]) AS cnt
    ON cnt.[object_id] = sz.[object_id]
INNER JOIN sys.indexes AS i
    ON i.[object_id] = sz.[object_id]
   AND i.index_id IN (0, 1)
ORDER BY sz.reserved_mb DESC;

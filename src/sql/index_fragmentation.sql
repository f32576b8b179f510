-- tolvane:IndexFragmentationQry
-- Fragmentation of every partition of every index of the current database, in the
-- cheapest scan mode (LIMITED), with the action it calls for: up to 5 % leave it, up to
-- 30 % reorganise, above that rebuild. Catalog rows locked by other sessions are skipped
-- (READPAST) rather than waited for. Rows without a fragment count (large-object and
-- row-overflow data) are left out. READPAST is refused at the isolation levels the
-- connection's other queries may have left it in, so the level is set here. The database
-- id goes to the table-valued function through a variable: a function call as its argument
-- is a syntax error at compatibility level 80.
SET NOCOUNT ON;
SET TRANSACTION ISOLATION LEVEL READ COMMITTED;

DECLARE @database_id INT;
SET @database_id = DB_ID();

SELECT s.name                                                   AS SchemaName,
       o.name                                                   AS TableName,
       i.name                                                   AS IndexName,
       i.type_desc                                              AS IndexType,
       ips.avg_fragmentation_in_percent                         AS Avg_Fragmentation_In_Percent,
       CONVERT(VARCHAR(10),
               CASE
                   WHEN ips.avg_fragmentation_in_percent IS NULL THEN NULL
                   WHEN ips.avg_fragmentation_in_percent <= 5 THEN 'RELAX'
                   WHEN ips.avg_fragmentation_in_percent <= 30 THEN 'REORGANIZE'
                   ELSE 'REBUILD'
               END)                                             AS ToDo,
       STATS_DATE(i.[object_id], i.index_id)                    AS stats_update_date,
       CONVERT(VARCHAR(3), CASE WHEN psch.function_id IS NULL THEN 'NO' ELSE 'YES' END) AS [Partitioned],
       ISNULL(fg.name, dfg.name)                                AS FileGroupName,
       p.partition_number                                       AS PartitionNumber,
       p.[rows]                                                 AS PartitionRows,
       ips.fragment_count                                       AS Fragment_Count,
       ips.avg_fragment_size_in_pages                           AS Avg_Fragment_Size_In_Pages,
       ips.page_count                                           AS Page_Count,
       lower_bound.[value]                                      AS PartitionLowerBoundaryValue,
       upper_bound.[value]                                      AS PartitionUpperBoundaryValue,
       CONVERT(VARCHAR(5),
               CASE pf.boundary_value_on_right
                   WHEN 1 THEN 'RIGHT'
                   WHEN 0 THEN 'LEFT'
                   ELSE 'NONE'
               END)                                             AS PartitionRange,
       pf.name                                                  AS PartitionFunction,
       ds.name                                                  AS PartitionScheme
FROM sys.partitions AS p WITH (READPAST)
INNER JOIN sys.indexes AS i WITH (READPAST)
    ON i.[object_id] = p.[object_id]
   AND i.index_id = p.index_id
INNER JOIN sys.objects AS o WITH (READPAST)
    ON o.[object_id] = i.[object_id]
INNER JOIN sys.schemas AS s WITH (READPAST)
    ON s.[schema_id] = o.[schema_id]
INNER JOIN sys.dm_db_index_physical_stats(@database_id, NULL, NULL, NULL, 'LIMITED') AS ips
    ON ips.[object_id] = p.[object_id]
   AND ips.index_id = p.index_id
   AND ips.partition_number = p.partition_number
LEFT OUTER JOIN sys.data_spaces AS ds WITH (READPAST)
    ON ds.data_space_id = i.data_space_id
LEFT OUTER JOIN sys.partition_schemes AS psch WITH (READPAST)
    ON psch.data_space_id = i.data_space_id
LEFT OUTER JOIN sys.partition_functions AS pf WITH (READPAST)
    ON pf.function_id = psch.function_id
LEFT OUTER JOIN sys.destination_data_spaces AS dds WITH (READPAST)
    ON dds.partition_scheme_id = psch.data_space_id
   AND dds.destination_id = p.partition_number
LEFT OUTER JOIN sys.filegroups AS fg WITH (READPAST)
    ON fg.data_space_id = i.data_space_id
LEFT OUTER JOIN sys.filegroups AS dfg WITH (READPAST)
    ON dfg.data_space_id = dds.data_space_id
LEFT OUTER JOIN sys.partition_range_values AS lower_bound WITH (READPAST)
    ON lower_bound.function_id = pf.function_id
   AND lower_bound.boundary_id = p.partition_number - 1
LEFT OUTER JOIN sys.partition_range_values AS upper_bound WITH (READPAST)
    ON upper_bound.function_id = pf.function_id
   AND upper_bound.boundary_id = p.partition_number
WHERE OBJECTPROPERTY(o.[object_id], 'IsMSShipped') = 0
  AND ips.fragment_count >= 0;

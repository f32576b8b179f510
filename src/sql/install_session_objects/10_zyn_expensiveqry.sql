-- tolvane:MSScript1/drop_zyn_expensiveqry
IF OBJECT_ID(N'tempdb.dbo.zyn_expensiveqry') IS NOT NULL
    DROP PROCEDURE dbo.zyn_expensiveqry;
GO
-- tolvane:MSScript1/zyn_expensiveqry
-- The @nTop most expensive programmable objects of the plan cache, all statements of an
-- object summed into one row. @sOrderby: 1 I/O, 2 physical reads, 3 logical writes,
-- 4 CPU, 5 logical reads, 6 executions, 7 calls per second.
CREATE PROCEDURE dbo.zyn_expensiveqry
    @sOrderby CHAR(1) = '4',
    @nTop     INT     = 10
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON;
    SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED;

    -- Plan-cache times are in microseconds, the duration texts take milliseconds.
    SELECT TOP (@nTop)
           g.DBName,
           g.SchemaName,
           ISNULL(g.ObjectName, '<Not Available>')                                                   AS TSQL,
           g.execution_count,
           g.CallsPerSecond,
           g.total_IO,
           g.total_IO / NULLIF(g.execution_count, 0)                                                 AS avg_total_IO,
           g.total_physical_reads,
           ROUND(g.total_physical_reads * 1.0 / NULLIF(g.execution_count, 0), 0)                     AS avg_physical_read,
           g.total_logical_reads,
           ROUND(g.total_logical_reads * 1.0 / NULLIF(g.execution_count, 0), 0)                      AS avg_logical_read,
           g.total_logical_writes,
           ROUND(g.total_logical_writes * 1.0 / NULLIF(g.execution_count, 0), 0)                     AS avg_logical_writes,
           tempdb.dbo.zyn_fn_MSecTohhmmss(g.total_worker_time / 1000)                                AS total_cpu_time,
           tempdb.dbo.zyn_fn_MSecTohhmmss(
               ROUND(g.total_worker_time / 1000 * 1.0 / NULLIF(g.execution_count, 0), 0))            AS avg_cpu_time,
           tempdb.dbo.zyn_fn_MSecTohhmmss(g.total_worker_time / 1000 / NULLIF(g.sum_executions, 0))  AS AvgWorkerTime,
           tempdb.dbo.zyn_fn_MSecTohhmmss(g.total_worker_time / 1000)                                AS TotalWorkerTime,
           tempdb.dbo.zyn_fn_MSecTohhmmss(g.total_elapsed_time / 1000 / NULLIF(g.sum_executions, 0)) AS AvgElapsedTime,
           g.max_logical_reads,
           g.max_logical_writes,
           tempdb.dbo.zyn_fn_MSecTohhmmss(g.age_in_cache_ms)                                         AS AgeinCache
    FROM (SELECT DB_NAME(st.dbid)                                                                AS DBName,
                 OBJECT_SCHEMA_NAME(st.objectid, st.dbid)                                        AS SchemaName,
                 OBJECT_NAME(st.objectid, st.dbid)                                               AS ObjectName,
                 MAX(cp.usecounts)                                                               AS execution_count,
                 SUM(qs.execution_count)                                                         AS sum_executions,
                 -- Plans cached within the current second sum to an age of 0 seconds: the
                 -- rate is then reported as the execution count itself.
                 SUM(qs.execution_count)
                 / ISNULL(NULLIF(SUM(CONVERT(BIGINT, DATEDIFF(SECOND, qs.creation_time, GETDATE()))), 0), 1)
                                                                                                 AS CallsPerSecond,
                 SUM(qs.total_physical_reads + qs.total_logical_reads + qs.total_logical_writes) AS total_IO,
                 SUM(qs.total_physical_reads)                                                    AS total_physical_reads,
                 SUM(qs.total_logical_reads)                                                     AS total_logical_reads,
                 SUM(qs.total_logical_writes)                                                    AS total_logical_writes,
                 SUM(qs.total_worker_time)                                                       AS total_worker_time,
                 SUM(qs.total_elapsed_time)                                                      AS total_elapsed_time,
                 SUM(qs.max_logical_reads)                                                       AS max_logical_reads,
                 SUM(qs.max_logical_writes)                                                      AS max_logical_writes,
                 -- Milliseconds in 64 bits, as whole minutes plus the rest: a millisecond
                 -- DATEDIFF alone overflows its int after 24 days.
                 CONVERT(BIGINT, DATEDIFF(MINUTE, MAX(qs.creation_time), GETDATE())) * 60000
                 + DATEDIFF(MILLISECOND,
                            DATEADD(MINUTE, DATEDIFF(MINUTE, MAX(qs.creation_time), GETDATE()), MAX(qs.creation_time)),
                            GETDATE())                                                           AS age_in_cache_ms
          FROM sys.dm_exec_query_stats AS qs
          CROSS APPLY sys.dm_exec_sql_text(qs.plan_handle) AS st
          INNER JOIN sys.dm_exec_cached_plans AS cp
              ON cp.plan_handle = qs.plan_handle
          WHERE DB_NAME(st.dbid) IS NOT NULL
          GROUP BY DB_NAME(st.dbid),
                   OBJECT_SCHEMA_NAME(st.objectid, st.dbid),
                   OBJECT_NAME(st.objectid, st.dbid)) AS g
    ORDER BY CASE @sOrderby
                 WHEN '1' THEN g.total_IO
                 WHEN '2' THEN g.total_physical_reads
                 WHEN '3' THEN g.total_logical_writes
                 WHEN '4' THEN g.total_worker_time
                 WHEN '5' THEN g.total_logical_reads
                 WHEN '6' THEN g.sum_executions
                 WHEN '7' THEN g.CallsPerSecond
             END DESC;
END;

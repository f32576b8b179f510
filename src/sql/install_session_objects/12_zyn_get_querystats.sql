-- tolvane:MSScript1/drop_zyn_get_querystats
IF OBJECT_ID(N'tempdb.dbo.zyn_get_querystats') IS NOT NULL
    DROP PROCEDURE dbo.zyn_get_querystats;
GO
-- tolvane:MSScript1/zyn_get_querystats
-- Statements grouped by query and plan fingerprint, with their rates since this session's
-- previous call (over the plan's lifetime on the first call). Reads the fingerprints of
-- SQL Server 2008 and later.
CREATE PROCEDURE dbo.zyn_get_querystats
    @QueriesToShow INT = 20
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON;

    DECLARE @current_time  DATETIME,
            @previous_time DATETIME,
            @top_per_metric INT;

    SET @current_time = GETDATE();
    -- Only the heaviest groups by each metric are kept, bounding the work on a large cache.
    SET @top_per_metric = 70;

    IF OBJECT_ID(N'tempdb..#zyn_temp_fingerprint_stats', N'U') IS NOT NULL
        DROP TABLE #zyn_temp_fingerprint_stats;

    -- Cached statements run in the last 4 hours, plus requests running for more than a
    -- second (counted with their figures so far and no completed execution), per pair of
    -- fingerprints, with the pair's oldest cached statement or request as its sample.
    SELECT g.query_fingerprint,
           g.plan_fingerprint,
           g.plan_count,
           g.creation_time,
           g.last_execution_time,
           g.execution_count,
           g.total_worker_time_ms,
           g.min_worker_time_ms,
           g.max_worker_time_ms,
           g.total_physical_reads,
           g.min_physical_reads,
           g.max_physical_reads,
           g.total_logical_writes,
           g.min_logical_writes,
           g.max_logical_writes,
           g.total_logical_reads,
           g.min_logical_reads,
           g.max_logical_reads,
           g.total_clr_time,
           g.min_clr_time,
           g.max_clr_time,
           g.total_elapsed_time_ms,
           g.min_elapsed_time_ms,
           g.max_elapsed_time_ms,
           g.total_completed_execution_time_ms,
           s.[sql_handle]             AS sample_sql_handle,
           s.plan_handle              AS sample_plan_handle,
           s.statement_start_offset   AS sample_statement_start_offset,
           s.statement_end_offset     AS sample_statement_end_offset
    INTO #zyn_temp_fingerprint_stats
    FROM (SELECT m.query_fingerprint,
                 m.plan_fingerprint,
                 COUNT(DISTINCT m.plan_handle)            AS plan_count,
                 MIN(m.creation_time)                     AS creation_time,
                 MAX(m.last_execution_time)               AS last_execution_time,
                 SUM(m.execution_count)                   AS execution_count,
                 SUM(m.total_worker_time_ms)              AS total_worker_time_ms,
                 MIN(m.min_worker_time_ms)                AS min_worker_time_ms,
                 MAX(m.max_worker_time_ms)                AS max_worker_time_ms,
                 SUM(m.total_physical_reads)              AS total_physical_reads,
                 MIN(m.min_physical_reads)                AS min_physical_reads,
                 MAX(m.max_physical_reads)                AS max_physical_reads,
                 SUM(m.total_logical_writes)              AS total_logical_writes,
                 MIN(m.min_logical_writes)                AS min_logical_writes,
                 MAX(m.max_logical_writes)                AS max_logical_writes,
                 SUM(m.total_logical_reads)               AS total_logical_reads,
                 MIN(m.min_logical_reads)                 AS min_logical_reads,
                 MAX(m.max_logical_reads)                 AS max_logical_reads,
                 SUM(m.total_clr_time)                    AS total_clr_time,
                 MIN(m.min_clr_time)                      AS min_clr_time,
                 MAX(m.max_clr_time)                      AS max_clr_time,
                 SUM(m.total_elapsed_time_ms)             AS total_elapsed_time_ms,
                 MIN(m.min_elapsed_time_ms)               AS min_elapsed_time_ms,
                 MAX(m.max_elapsed_time_ms)               AS max_elapsed_time_ms,
                 SUM(m.total_completed_execution_time_ms) AS total_completed_execution_time_ms
          FROM (SELECT qs.plan_handle,
                       qs.query_hash                  AS query_fingerprint,
                       qs.query_plan_hash             AS plan_fingerprint,
                       qs.creation_time,
                       qs.last_execution_time,
                       qs.execution_count,
                       qs.total_worker_time / 1000    AS total_worker_time_ms,
                       qs.min_worker_time / 1000      AS min_worker_time_ms,
                       qs.max_worker_time / 1000      AS max_worker_time_ms,
                       qs.total_physical_reads,
                       qs.min_physical_reads,
                       qs.max_physical_reads,
                       qs.total_logical_writes,
                       qs.min_logical_writes,
                       qs.max_logical_writes,
                       qs.total_logical_reads,
                       qs.min_logical_reads,
                       qs.max_logical_reads,
                       qs.total_clr_time,
                       qs.min_clr_time,
                       qs.max_clr_time,
                       qs.total_elapsed_time / 1000   AS total_elapsed_time_ms,
                       qs.min_elapsed_time / 1000     AS min_elapsed_time_ms,
                       qs.max_elapsed_time / 1000     AS max_elapsed_time_ms,
                       qs.total_elapsed_time / 1000   AS total_completed_execution_time_ms
                FROM sys.dm_exec_query_stats AS qs
                WHERE qs.last_execution_time > DATEADD(HOUR, -4, @current_time)
                UNION ALL
                SELECT r.plan_handle,
                       r.query_hash,
                       r.query_plan_hash,
                       r.start_time,
                       r.start_time,
                       0,
                       r.cpu_time,
                       NULL,
                       r.cpu_time,
                       r.reads,
                       NULL,
                       r.reads,
                       r.writes,
                       NULL,
                       r.writes,
                       r.logical_reads,
                       NULL,
                       r.logical_reads,
                       NULL,
                       NULL,
                       NULL,
                       r.total_elapsed_time,
                       NULL,
                       r.total_elapsed_time,
                       NULL
                FROM sys.dm_exec_requests AS r
                WHERE r.[sql_handle] IS NOT NULL
                  AND r.start_time < DATEADD(SECOND, -1, @current_time)) AS m
          GROUP BY m.query_fingerprint,
                   m.plan_fingerprint) AS g
    -- Numbered within the fingerprint pair: numbering by plan alone could hand the pair
    -- another query's sample and so drop the pair from the join.
    INNER JOIN (SELECT u.query_fingerprint,
                       u.plan_fingerprint,
                       u.[sql_handle],
                       u.plan_handle,
                       u.statement_start_offset,
                       u.statement_end_offset,
                       ROW_NUMBER() OVER (PARTITION BY u.query_fingerprint, u.plan_fingerprint
                                          ORDER BY u.creation_time) AS sample_number
                FROM (SELECT query_hash      AS query_fingerprint,
                             query_plan_hash AS plan_fingerprint,
                             creation_time,
                             [sql_handle],
                             plan_handle,
                             statement_start_offset,
                             statement_end_offset
                      FROM sys.dm_exec_query_stats
                      UNION ALL
                      SELECT query_hash,
                             query_plan_hash,
                             start_time,
                             [sql_handle],
                             plan_handle,
                             statement_start_offset,
                             statement_end_offset
                      FROM sys.dm_exec_requests) AS u) AS s
        ON s.query_fingerprint = g.query_fingerprint
       AND s.plan_fingerprint = g.plan_fingerprint
       AND s.sample_number = 1
    WHERE g.total_worker_time_ms > 500
       OR g.execution_count > 50
       OR g.total_physical_reads > 50
       OR g.total_logical_reads > 5000
       OR g.total_logical_writes > 50
       OR g.total_elapsed_time_ms > 5000
    -- Nested loops over the management views rescan them once per outer row.
    OPTION (HASH JOIN, MERGE JOIN);

    INSERT INTO #zyn_fingerprint_stats_snapshots (collection_time, query_fingerprint, plan_fingerprint, plan_count,
                                                  creation_time, last_execution_time, execution_count,
                                                  total_worker_time_ms, min_worker_time_ms, max_worker_time_ms,
                                                  total_physical_reads, min_physical_reads, max_physical_reads,
                                                  total_logical_writes, min_logical_writes, max_logical_writes,
                                                  total_logical_reads, min_logical_reads, max_logical_reads,
                                                  total_clr_time, min_clr_time, max_clr_time,
                                                  total_elapsed_time_ms, min_elapsed_time_ms, max_elapsed_time_ms,
                                                  total_completed_execution_time_ms, sample_sql_handle,
                                                  sample_plan_handle, sample_statement_start_offset,
                                                  sample_statement_end_offset, plan_count_rank, cpu_rank,
                                                  physical_reads_rank, logical_reads_rank, logical_writes_rank,
                                                  max_duration_rank, execution_count_rank, batch_text, dbname)
    SELECT @current_time,
           r.query_fingerprint,
           r.plan_fingerprint,
           r.plan_count,
           r.creation_time,
           r.last_execution_time,
           r.execution_count,
           r.total_worker_time_ms,
           r.min_worker_time_ms,
           r.max_worker_time_ms,
           r.total_physical_reads,
           r.min_physical_reads,
           r.max_physical_reads,
           r.total_logical_writes,
           r.min_logical_writes,
           r.max_logical_writes,
           r.total_logical_reads,
           r.min_logical_reads,
           r.max_logical_reads,
           r.total_clr_time,
           r.min_clr_time,
           r.max_clr_time,
           r.total_elapsed_time_ms,
           r.min_elapsed_time_ms,
           r.max_elapsed_time_ms,
           r.total_completed_execution_time_ms,
           r.sample_sql_handle,
           r.sample_plan_handle,
           r.sample_statement_start_offset,
           r.sample_statement_end_offset,
           r.plan_count_rank,
           r.cpu_rank,
           r.physical_reads_rank,
           r.logical_reads_rank,
           r.logical_writes_rank,
           r.max_duration_rank,
           r.execution_count_rank,
           st.[text],
           DB_NAME(pa.dbid)
    FROM (SELECT t.*,
                 ROW_NUMBER() OVER (ORDER BY t.plan_count DESC)           AS plan_count_rank,
                 ROW_NUMBER() OVER (ORDER BY t.total_worker_time_ms DESC) AS cpu_rank,
                 ROW_NUMBER() OVER (ORDER BY t.total_physical_reads DESC) AS physical_reads_rank,
                 ROW_NUMBER() OVER (ORDER BY t.total_logical_reads DESC)  AS logical_reads_rank,
                 ROW_NUMBER() OVER (ORDER BY t.total_logical_writes DESC) AS logical_writes_rank,
                 ROW_NUMBER() OVER (ORDER BY t.max_elapsed_time_ms DESC)  AS max_duration_rank,
                 ROW_NUMBER() OVER (ORDER BY t.execution_count DESC)      AS execution_count_rank
          FROM #zyn_temp_fingerprint_stats AS t) AS r
    OUTER APPLY sys.dm_exec_sql_text(r.sample_sql_handle) AS st
    OUTER APPLY (SELECT CONVERT(INT, attr.value) AS dbid
                 FROM sys.dm_exec_plan_attributes(r.sample_plan_handle) AS attr
                 WHERE attr.attribute = N'dbid') AS pa
    -- The logical-reads rank is kept for reference only; it selects nothing.
    WHERE r.plan_count_rank <= @top_per_metric
       OR r.cpu_rank <= @top_per_metric
       OR r.physical_reads_rank <= @top_per_metric
       OR r.logical_writes_rank <= @top_per_metric
       OR r.max_duration_rank <= @top_per_metric
       OR r.execution_count_rank <= @top_per_metric;

    SELECT @previous_time = MAX(collection_time)
    FROM #zyn_fingerprint_stats_snapshots
    WHERE collection_time < @current_time;

    -- A pair first seen now that was created before the previous call is measured over its
    -- whole life; everything else since the previous call. A plan that left the cache and
    -- came back has totals below the previous ones: its new totals are the interval's.
    SELECT TOP (@QueriesToShow)
           LEFT(x.statement_text, 200)                                               AS Query,
           x.statement_text,
           x.interval_executions * 60 / x.interval_sec                               AS [Executions/min],
           tempdb.dbo.zyn_fn_MSecTohhmmss(x.interval_cpu_ms / x.interval_sec)        AS [CPU (ms/sec)],
           x.interval_physical_reads / x.interval_sec                                AS [Physical Reads/sec],
           x.interval_logical_writes / x.interval_sec                                AS [Logical Writes/sec],
           x.interval_logical_reads / x.interval_sec                                 AS [Logical Reads/sec],
           tempdb.dbo.zyn_fn_MSecTohhmmss(CASE
                                              WHEN x.total_executions = 0 THEN 0
                                              ELSE x.total_completed_execution_time_ms / x.total_executions
                                          END)                                       AS [Average Duration (ms)],
           x.plan_count                                                              AS [Plan Count],
           x.dbname                                                                  AS [Database Name],
           CONVERT(NVARCHAR(MAX), qp.query_plan)                                     AS query_plan
    FROM (SELECT c.sample_plan_handle,
                 c.plan_count,
                 c.dbname,
                 c.execution_count                   AS total_executions,
                 c.total_completed_execution_time_ms,
                 SUBSTRING(c.batch_text,
                           c.sample_statement_start_offset / 2 + 1,
                           (CASE
                                WHEN c.sample_statement_end_offset IN (-1, 0) THEN DATALENGTH(c.batch_text)
                                ELSE c.sample_statement_end_offset
                            END - c.sample_statement_start_offset) / 2 + 1) AS statement_text,
                 CASE
                     WHEN DATEDIFF(SECOND, span.interval_start, @current_time) > 0
                         THEN DATEDIFF(SECOND, span.interval_start, @current_time)
                     ELSE 1
                 END                                 AS interval_sec,
                 CASE
                     WHEN c.execution_count < ISNULL(p.execution_count, 0) THEN c.execution_count
                     ELSE c.execution_count - ISNULL(p.execution_count, 0)
                 END                                 AS interval_executions,
                 CASE
                     WHEN c.total_worker_time_ms < ISNULL(p.total_worker_time_ms, 0) THEN c.total_worker_time_ms
                     ELSE c.total_worker_time_ms - ISNULL(p.total_worker_time_ms, 0)
                 END                                 AS interval_cpu_ms,
                 CASE
                     WHEN c.total_physical_reads < ISNULL(p.total_physical_reads, 0) THEN c.total_physical_reads
                     ELSE c.total_physical_reads - ISNULL(p.total_physical_reads, 0)
                 END                                 AS interval_physical_reads,
                 CASE
                     WHEN c.total_logical_writes < ISNULL(p.total_logical_writes, 0) THEN c.total_logical_writes
                     ELSE c.total_logical_writes - ISNULL(p.total_logical_writes, 0)
                 END                                 AS interval_logical_writes,
                 CASE
                     WHEN c.total_logical_reads < ISNULL(p.total_logical_reads, 0) THEN c.total_logical_reads
                     ELSE c.total_logical_reads - ISNULL(p.total_logical_reads, 0)
                 END                                 AS interval_logical_reads
          FROM #zyn_fingerprint_stats_snapshots AS c
          LEFT OUTER JOIN #zyn_fingerprint_stats_snapshots AS p
              ON p.query_fingerprint = c.query_fingerprint
             AND p.plan_fingerprint = c.plan_fingerprint
             AND p.collection_time = @previous_time
          CROSS APPLY (SELECT CASE
                                  WHEN @previous_time IS NULL THEN c.creation_time
                                  WHEN p.collection_time IS NULL AND c.creation_time < @previous_time THEN c.creation_time
                                  ELSE @previous_time
                              END AS interval_start) AS span
          WHERE c.collection_time = @current_time) AS x
    CROSS APPLY sys.dm_exec_query_plan(x.sample_plan_handle) AS qp;

    DELETE FROM #zyn_fingerprint_stats_snapshots
    WHERE collection_time <> @current_time;
END;

-- tolvane:MSScript1/drop_zyn_avg_waiting_task
IF OBJECT_ID(N'tempdb.dbo.zyn_avg_waiting_task') IS NOT NULL
    DROP PROCEDURE dbo.zyn_avg_waiting_task;
GO
-- tolvane:MSScript1/zyn_avg_waiting_task
-- Closes an interval and reports it as one row: the average number of waiting tasks, then
-- the wait time per second of each category, in the column order of the wait table. The
-- sums add 0, never NULL, for rows outside their category and for categories without
-- waits: NULL would raise warning 8153 on every call and changes no figure.
CREATE PROCEDURE dbo.zyn_avg_waiting_task
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON;

    DECLARE @avg_waiting_task BIGINT;

    EXEC dbo.zyn_generate_waitstats;

    -- NULL when no wait type was counted in the interval. "Uncategorised" waits count in no
    -- category and not here either.
    SELECT @avg_waiting_task = SUM(interval_wait_time_per_sec) / 1000
    FROM #xo_resource_mon_snap
    WHERE category_name <> N'Uncategorised';

    SELECT GETDATE()                                                                                           AS collection_time,
           @avg_waiting_task                                                                                   AS AvgWaitingTask,
           ISNULL(SUM(CASE WHEN c.category_name = N'Backup' THEN c.wait_time_per_sec ELSE 0 END), 0)           AS [Backup],
           ISNULL(SUM(CASE WHEN c.category_name = N'Buffer I/O' THEN c.wait_time_per_sec ELSE 0 END), 0)       AS [BufferIO],
           ISNULL(SUM(CASE WHEN c.category_name = N'Buffer Latch' THEN c.wait_time_per_sec ELSE 0 END), 0)     AS [BufferLatch],
           ISNULL(SUM(CASE WHEN c.category_name = N'Compilation' THEN c.wait_time_per_sec ELSE 0 END), 0)      AS [Compilation],
           ISNULL(SUM(CASE WHEN c.category_name = N'Full Text Search' THEN c.wait_time_per_sec ELSE 0 END), 0) AS [FullTextSearch],
           ISNULL(SUM(CASE WHEN c.category_name = N'Idle' THEN c.wait_time_per_sec ELSE 0 END), 0)             AS [Idle],
           ISNULL(SUM(CASE WHEN c.category_name = N'Latch' THEN c.wait_time_per_sec ELSE 0 END), 0)            AS [Latch],
           ISNULL(SUM(CASE WHEN c.category_name = N'Lock' THEN c.wait_time_per_sec ELSE 0 END), 0)             AS [Lock],
           ISNULL(SUM(CASE WHEN c.category_name = N'Logging' THEN c.wait_time_per_sec ELSE 0 END), 0)          AS [Logging],
           ISNULL(SUM(CASE WHEN c.category_name = N'Memory' THEN c.wait_time_per_sec ELSE 0 END), 0)           AS [Memory],
           ISNULL(SUM(CASE WHEN c.category_name = N'Network I/O' THEN c.wait_time_per_sec ELSE 0 END), 0)      AS [NetworkIO],
           ISNULL(SUM(CASE WHEN c.category_name = N'Other' THEN c.wait_time_per_sec ELSE 0 END), 0)            AS [Other],
           ISNULL(SUM(CASE WHEN c.category_name = N'Parallelism' THEN c.wait_time_per_sec ELSE 0 END), 0)      AS [Parallelism],
           ISNULL(SUM(CASE WHEN c.category_name = N'SQLCLR' THEN c.wait_time_per_sec ELSE 0 END), 0)           AS [SQLCLR],
           ISNULL(SUM(CASE WHEN c.category_name = N'Transaction' THEN c.wait_time_per_sec ELSE 0 END), 0)      AS [Transaction],
           ISNULL(SUM(CASE WHEN c.category_name = N'User Waits' THEN c.wait_time_per_sec ELSE 0 END), 0)       AS [UserWaits]
    FROM (SELECT wt.category_name,
                 SUM(ISNULL(r.interval_wait_time_per_sec, 0)) AS wait_time_per_sec
          FROM (SELECT DISTINCT category_name
                FROM #xo_wait_types) AS wt
          LEFT OUTER JOIN #xo_resource_mon_snap AS r
              ON r.category_name = wt.category_name
          GROUP BY wt.category_name) AS c;
END;

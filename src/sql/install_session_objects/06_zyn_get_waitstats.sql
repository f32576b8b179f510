-- tolvane:MSScript1/drop_zyn_get_waitstats
IF OBJECT_ID(N'tempdb.dbo.zyn_get_waitstats') IS NOT NULL
    DROP PROCEDURE dbo.zyn_get_waitstats;
GO
-- tolvane:MSScript1/zyn_get_waitstats
-- Closes an interval and reports it per wait category: one row for each of the 16
-- categories, zeros where nothing was counted, in category-name order. The rows come from
-- the category table, so "Uncategorised" waits are left out.
CREATE PROCEDURE dbo.zyn_get_waitstats
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON;

    EXEC dbo.zyn_generate_waitstats;

    SELECT DISTINCT
           GETDATE()                               AS collection_time,
           wt.category_name                        AS [Wait Category],
           ISNULL(agg.wait_time_per_sec, 0)        AS [Wait Time (ms/sec)],
           ISNULL(agg.recent_wait_time_per_sec, 0) AS [Recent Wait Time (ms/sec)],
           ISNULL(agg.average_waiter_count, 0)     AS [Average Waiter Count],
           ISNULL(agg.cumulative_wait_time, 0)     AS [Cumulative Wait Time],
           ISNULL(agg.avg_waiting_task, 0)         AS [Avg Waiting Task]
    FROM #xo_wait_types AS wt
    LEFT OUTER JOIN (SELECT category_name,
                            SUM(interval_wait_time_per_sec)         AS wait_time_per_sec,
                            SUM(weighted_average_wait_time_per_sec) AS recent_wait_time_per_sec,
                            SUM(interval_avg_waiter_count)          AS average_waiter_count,
                            SUM(resource_wait_time_cumulative)      AS cumulative_wait_time,
                            SUM(interval_wait_time_per_sec) / 1000  AS avg_waiting_task
                     FROM #xo_resource_mon_snap
                     GROUP BY category_name) AS agg
        ON agg.category_name = wt.category_name
    ORDER BY [Wait Category];
END;

-- tolvane:MSScript1/drop_zyn_get_waitstats_all
IF OBJECT_ID(N'tempdb.dbo.zyn_get_waitstats_all') IS NOT NULL
    DROP PROCEDURE dbo.zyn_get_waitstats_all;
GO
-- tolvane:MSScript1/zyn_get_waitstats_all
-- The last closed interval per wait type, whoever closed it; takes no snapshot itself.
-- Unlisted wait types are reported too, under the category "Uncategorised".
CREATE PROCEDURE dbo.zyn_get_waitstats_all
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON;

    SELECT category_name                           AS [Wait Category],
           wait_type                               AS [Wait Type],
           SUM(interval_wait_time_per_sec)         AS [Wait Time (ms/sec)],
           SUM(weighted_average_wait_time_per_sec) AS [Recent Wait Time (ms/sec)],
           SUM(interval_avg_waiter_count)          AS [Average Waiter Count],
           SUM(resource_wait_time_cumulative)      AS [Cumulative Wait Time],
           SUM(interval_wait_time_per_sec) / 1000  AS [Avg Waiting Task]
    FROM #xo_resource_mon_snap
    GROUP BY category_name,
             wait_type
    ORDER BY SUM(weighted_average_wait_time_per_sec) DESC;
END;

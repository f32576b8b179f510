-- tolvane:MSScript1/drop_zyn_generate_waitstats
IF OBJECT_ID(N'tempdb.dbo.zyn_generate_waitstats') IS NOT NULL
    DROP PROCEDURE dbo.zyn_generate_waitstats;
GO
-- tolvane:MSScript1/zyn_generate_waitstats
-- Takes a snapshot of the cumulative wait statistics (plus the waits in progress for more
-- than a second) and stores per wait type the figures of the interval since the previous
-- snapshot. Times are UTC, so a clock change for daylight saving cannot bend an interval.
CREATE PROCEDURE dbo.zyn_generate_waitstats
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON;

    DECLARE @previous_snapshot_id BIGINT,
            @previous_time        DATETIME,
            @current_snapshot_id  BIGINT,
            @current_time         DATETIME,
            @interval_sec         NUMERIC(20, 4),
            @weight               NUMERIC(20, 6);

    -- An open transaction would keep this session's snapshot rows locked and uncommitted.
    WHILE @@TRANCOUNT > 0
        COMMIT TRANSACTION;

    SELECT @previous_snapshot_id = ISNULL(MAX(snapshot_id), 0)
    FROM #xo_wait_stats_snapshots;

    SELECT TOP 1 @previous_time = ISNULL(collection_time, GETUTCDATE())
    FROM #xo_wait_stats_snapshots
    WHERE snapshot_id = @previous_snapshot_id;

    SET @current_time = GETUTCDATE();
    SET @current_snapshot_id = @previous_snapshot_id + 1;

    -- A previous snapshot later than now (the clock was set back, by a time sync for one)
    -- would give a negative interval, and POWER below fails on it: the snapshot is dropped
    -- and this run stores the first snapshot of a new series. Two runs within one tick of
    -- the clock are an interval of 0, which the division below takes as 0.0001 s.
    IF @previous_time > @current_time
    BEGIN
        DELETE FROM #xo_wait_stats_snapshots;
        SET @previous_time = NULL;
    END;

    -- Keep the previous snapshot and the interval that ended with it.
    DELETE FROM #xo_wait_stats_snapshots
    WHERE snapshot_id < @previous_snapshot_id;

    DELETE FROM #xo_resource_mon_snap
    WHERE current_snapshot_id < @previous_snapshot_id;

    -- Long gaps are measured in whole seconds, which also keeps a millisecond difference
    -- from overflowing; an interval of 0 ms must still divide. NULL without a previous time.
    IF DATEDIFF(SECOND, @previous_time, @current_time) >= 10
        SET @interval_sec = DATEDIFF(SECOND, @previous_time, @current_time);
    ELSE IF DATEDIFF(MILLISECOND, @previous_time, @current_time) = 0
        SET @interval_sec = 0.0001;
    ELSE
        SET @interval_sec = DATEDIFF(MILLISECOND, @previous_time, @current_time) / 1000.0;

    INSERT INTO #xo_wait_stats_snapshots (snapshot_id, collection_time, wait_type, waiting_tasks_count,
                                          signal_wait_time_ms, wait_time_ms, raw_wait_time_ms)
    SELECT @current_snapshot_id,
           @current_time,
           w.wait_type,
           SUM(w.waiting_tasks_count),
           SUM(w.signal_wait_time_ms),
           SUM(w.wait_time_ms),
           SUM(w.raw_wait_time_ms)
    FROM (SELECT wait_type,
                 waiting_tasks_count,
                 signal_wait_time_ms,
                 wait_time_ms - signal_wait_time_ms AS wait_time_ms,
                 wait_time_ms                       AS raw_wait_time_ms
          FROM sys.dm_os_wait_stats
          WHERE waiting_tasks_count > 0
             OR wait_time_ms > 0
             OR signal_wait_time_ms > 0
          UNION ALL
          -- Long waits still in progress have not reached the cumulative counters yet.
          SELECT wait_type,
                 1,
                 0,
                 wait_duration_ms,
                 wait_duration_ms
          FROM sys.dm_os_waiting_tasks
          WHERE wait_duration_ms > 1000) AS w
    GROUP BY w.wait_type;

    -- Weight of the new interval in the smoothed rate: small for short intervals, close
    -- to 1 for long ones.
    SET @weight = 1 - @interval_sec / (POWER(@interval_sec, 1.4) + 0.1);
    IF @weight > 1
        SET @weight = 1;

    -- A counter below its previous value means the server's statistics were reset: the
    -- new cumulative value is then the interval's amount. Wait types the category table does
    -- not list are kept as "Uncategorised": only the detail reports them, so CPU pressure
    -- (SOS_SCHEDULER_YIELD) and wait types of newer servers are seen by name.
    INSERT INTO #xo_resource_mon_snap (previous_snapshot_id, current_snapshot_id, previous_collection_time,
                                       current_collection_time, interval_sec, category_name, wait_type,
                                       interval_waiting_tasks_count, interval_resource_wait_time,
                                       interval_resource_signal_time, interval_wait_time_per_sec,
                                       interval_avg_waiter_count, resource_wait_time_cumulative,
                                       weighted_average_wait_time_per_sec)
    SELECT @previous_snapshot_id,
           @current_snapshot_id,
           @previous_time,
           @current_time,
           @interval_sec,
           d.category_name,
           d.wait_type,
           d.tasks,
           CASE WHEN d.wait_ms < 0 THEN 0 ELSE d.wait_ms END,
           d.signal_ms,
           d.wait_ms_per_sec,
           ROUND(d.wait_ms / @interval_sec / 1000, 2),
           d.cumulative_wait_ms,
           CASE
               WHEN prev_interval.wait_type IS NULL THEN d.wait_ms_per_sec
               ELSE CONVERT(BIGINT, (1 - @weight) * prev_interval.weighted_average_wait_time_per_sec
                                    + @weight * d.wait_ms_per_sec)
           END
    FROM (SELECT cur.wait_type,
                 ISNULL(wt.category_name, N'Uncategorised')             AS category_name,
                 cur.wait_time_ms                                       AS cumulative_wait_ms,
                 CASE
                     WHEN cur.waiting_tasks_count < prev.waiting_tasks_count THEN cur.waiting_tasks_count
                     ELSE cur.waiting_tasks_count - prev.waiting_tasks_count
                 END                                                    AS tasks,
                 CASE
                     WHEN cur.raw_wait_time_ms < prev.raw_wait_time_ms THEN cur.wait_time_ms
                     ELSE cur.wait_time_ms - prev.wait_time_ms
                 END                                                    AS wait_ms,
                 CASE
                     WHEN cur.signal_wait_time_ms < prev.signal_wait_time_ms THEN cur.signal_wait_time_ms
                     ELSE cur.signal_wait_time_ms - prev.signal_wait_time_ms
                 END                                                    AS signal_ms,
                 CONVERT(BIGINT,
                         CASE
                             WHEN cur.raw_wait_time_ms < prev.raw_wait_time_ms THEN cur.wait_time_ms
                             ELSE cur.wait_time_ms - prev.wait_time_ms
                         END / @interval_sec)                           AS wait_ms_per_sec
          FROM #xo_wait_stats_snapshots AS cur
          INNER JOIN #xo_wait_stats_snapshots AS prev
              ON prev.wait_type = cur.wait_type
             AND prev.snapshot_id = @previous_snapshot_id
          LEFT OUTER JOIN #xo_wait_types AS wt
              ON wt.wait_type = cur.wait_type
          WHERE cur.snapshot_id = @current_snapshot_id
            AND (wt.wait_type IS NULL
                 OR (wt.[ignore] = 0
                     AND wt.category_name <> N'Idle'))) AS d
    LEFT OUTER JOIN #xo_resource_mon_snap AS prev_interval
        ON prev_interval.wait_type = d.wait_type
       AND prev_interval.current_snapshot_id = @previous_snapshot_id;

    DELETE FROM #xo_resource_mon_snap
    WHERE current_snapshot_id < @current_snapshot_id;
END;
GO
-- tolvane:MSScript1/run_zyn_generate_waitstats
-- The session's first wait snapshot, so that the first report already covers an interval.
EXEC dbo.zyn_generate_waitstats;

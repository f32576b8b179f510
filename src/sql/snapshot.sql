-- tolvane:zyn_sqlperfmonQry
-- One performance sample: cumulative counters, file I/O and CPU turned into rates since
-- this session's previous execution, returned as one row of 71 columns. The previous
-- snapshot lives in the session's #xo_ tables, so the batch must always run on the same
-- connection. The column order of the final SELECT is copied by position on the client.
SET NOCOUNT ON;
SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED;

DECLARE @now                 DATETIME,
        @file_prev_time      DATETIME,
        @interval_ms         INT,
        @perf_prev_time      DATETIME,
        @interval_sec        INT,
        @pool_object         NVARCHAR(256),
        @mirror_object       NVARCHAR(256),
        @plan_cache_object   NVARCHAR(256),
        @buffer_object       NVARCHAR(256),
        @cpu_busy            BIGINT,
        @cpu_ticks           BIGINT,
        @cpu_count           INT,
        @prev_cpu_busy       BIGINT,
        @prev_cpu_ticks      BIGINT,
        @cpu_percent         REAL,
        @pool_cpu            REAL,
        @pool_cpu_base       REAL,
        @hit_value           REAL,
        @hit_base            REAL,
        @hit_ratio           REAL;

-- Current cumulative counter values, as stored in #xo_current_perf.
DECLARE @request_count                  BIGINT,
        @compilations_count             BIGINT,
        @recompilations_count           BIGINT,
        @page_splits_count              BIGINT,
        @lazy_writes_count              BIGINT,
        @checkpoint_pages_count         BIGINT,
        @Page_reads_sec                 BIGINT,
        @Page_writes_sec                BIGINT,
        @Full_Scans_sec                 BIGINT,
        @Index_Searches_sec             BIGINT,
        @Transactions_sec               BIGINT,
        @Lock_Requests_sec              BIGINT,
        @Lock_Timeouts_sec              BIGINT,
        @Lock_Waits_sec                 BIGINT,
        @Readahead_pages_sec            BIGINT,
        @Page_lookups_sec               BIGINT,
        @Workfiles_Created_Sec          BIGINT,
        @Worktables_Created_Sec         BIGINT,
        @TransactionDelay_count         BIGINT,
        @LogBytesSentsec                BIGINT,
        @SendReceiveAckTimeMS_count     BIGINT,
        @BytesSentsec                   BIGINT,
        @BytesReceivedSec               BIGINT,
        @Bytes_Sent_to_ReplicaSec       BIGINT,
        @Bytes_Received_from_ReplicaSec BIGINT,
        @Bytes_Sent_to_TransportSec     BIGINT,
        @Flow_Control_Time_count        BIGINT,
        @Flow_Control_count             BIGINT,
        @Temp_Tables_Creation_count     BIGINT,
        @Free_list_stalls_count         BIGINT,
        @Pages_Allocated_count          BIGINT,
        @Page_Deallocations_count       BIGINT,
        @Log_Flushes_count              BIGINT,
        @Forced_Parameterizations_count BIGINT,
        @Page_compression_count         BIGINT,
        @Pages_compressed_count         BIGINT,
        @Errors_count                   BIGINT,
        @Latch_Waits_count              BIGINT,
        @Failed_Auto_Params_count       BIGINT,
        @Auto_Param_Attempts_count      BIGINT,
        @network_io_waits               BIGINT,
        @network_io_waits_base          BIGINT,
        @network_io_waits_type          INT,
        @page_io_latch_waits            BIGINT,
        @page_io_latch_waits_base       BIGINT,
        @page_io_latch_waits_type       INT,
        @page_latch_waits               BIGINT,
        @page_latch_waits_base          BIGINT,
        @page_latch_waits_type          INT,
        @log_write_waits                BIGINT,
        @log_write_waits_base           BIGINT,
        @log_write_waits_type           INT;

-- Output values, each of its output column's type.
DECLARE @SQLCPUUsage                   NUMERIC(7, 2),
        @MBSecRead                     NUMERIC(28, 2),
        @MBSecWritten                  NUMERIC(28, 2),
        @IOResponseTimeMS              INT,
        @PageReadsSec                  BIGINT,
        @PageWritesSec                 BIGINT,
        @FullScansSec                  BIGINT,
        @IndexSearchesSec              BIGINT,
        @TransactionsSec               BIGINT,
        @LockRequestsSec               BIGINT,
        @LockTimeoutsSec               BIGINT,
        @LockWaitsSec                  BIGINT,
        @ReadAheadPagesSec             BIGINT,
        @PageLookupsSec                BIGINT,
        @NetworkIOwaitsMS              BIGINT,
        @PageIOLatchWaitsMS            BIGINT,
        @PageLatchWaitsMS              BIGINT,
        @WorkFilesCreatedSec           BIGINT,
        @WorkTablesCreatedSec          BIGINT,
        @BatchRequestsPerSec           BIGINT,
        @CompilationsPerSec            BIGINT,
        @ReCompilationsPerSec          BIGINT,
        @PageSplitsPerSec              BIGINT,
        @ProcessesBlocked              BIGINT,
        @LazyWritesPerSec              BIGINT,
        @CheckPointsPagesPerSec        BIGINT,
        @PageLifeExpectancy            NUMERIC(15, 2),
        @BufferCacheHitRatio           NUMERIC(7, 2),
        @PlanCacheHitRatio             NUMERIC(7, 2),
        @ObjectPlanCacheHitRatio       NUMERIC(7, 2),
        @SQLPlanCacheHitRatio          NUMERIC(7, 2),
        @ConnectionMemoryKB            BIGINT,
        @LockMemoryKB                  BIGINT,
        @OptimizerMemoryKB             BIGINT,
        @LogSendQueueKB                BIGINT,
        @RedoQueueKB                   BIGINT,
        @LogKBSentSec                  BIGINT,
        @TransactionDelay              BIGINT,
        @SendReceiveAckTimeMS          BIGINT,
        @KBSentSec                     BIGINT,
        @KBReceivedSec                 BIGINT,
        @KB_Sent_to_ReplicaSec         BIGINT,
        @KB_Received_from_ReplicaSec   BIGINT,
        @KB_Sent_to_TransportSec       BIGINT,
        @Flow_Control_Time_ms_Per_Sec  BIGINT,
        @Flow_ControlSec               BIGINT,
        @ActiveTempTables              BIGINT,
        @Log_write_waits               BIGINT,
        @Free_Space_in_tempdb_MB       BIGINT,
        @tempdbIOMBPerSec              NUMERIC(28, 2),
        @tempdbIOResponseMS            INT,
        @Temp_Tables_Creation_Rate     BIGINT,
        @Free_list_stalls_sec          BIGINT,
        @Memory_Grants_Pending         BIGINT,
        @Pages_Allocated_sec           BIGINT,
        @Page_Deallocations_sec        BIGINT,
        @Log_Flushes_sec               BIGINT,
        @Forced_Parameterizations_sec  BIGINT,
        @Page_compression_attempts_sec BIGINT,
        @Pages_compressed_sec          BIGINT,
        @Errors_sec                    BIGINT,
        @Latch_Waits_sec               BIGINT,
        @Failed_Auto_Params_sec        BIGINT,
        @Auto_Param_Attempts_sec       BIGINT;

------------------------------------------------------------------------------------------
-- Virtual-file snapshot
------------------------------------------------------------------------------------------
IF OBJECT_ID(N'tempdb..#xo_dbfilestats', N'U') IS NULL
BEGIN
    CREATE TABLE #xo_dbfilestats (
        collection_time            DATETIME,
        [Database]                 VARCHAR(128)  COLLATE Latin1_General_BIN,
        [File]                     VARCHAR(1024) COLLATE Latin1_General_BIN,
        [Total MB Read]            NUMERIC(28, 2),
        [Total MB Written]         NUMERIC(28, 2),
        [Total I/O Count]          BIGINT,
        [Total I/O Wait Time (ms)] BIGINT,
        [Size (MB)]                BIGINT
    );
    CREATE CLUSTERED INDEX cidx ON #xo_dbfilestats (collection_time);
END;

-- One time for the whole sample: all three snapshot tables and the output use it.
SET @now = GETDATE();

INSERT INTO #xo_dbfilestats (collection_time, [Database], [File], [Total MB Read], [Total MB Written],
                             [Total I/O Count], [Total I/O Wait Time (ms)], [Size (MB)])
SELECT @now,
       d.name,
       mf.physical_name,
       vfs.num_of_bytes_read / 1024.0 / 1024.0,
       vfs.num_of_bytes_written / 1024.0 / 1024.0,
       vfs.num_of_reads + vfs.num_of_writes,
       vfs.io_stall,
       vfs.size_on_disk_bytes / 1024 / 1024
FROM sys.dm_io_virtual_file_stats(NULL, NULL) AS vfs -- every file of every database
INNER JOIN sys.master_files AS mf
    ON mf.database_id = vfs.database_id
   AND mf.[file_id] = vfs.[file_id]
INNER JOIN sys.databases AS d
    ON d.database_id = vfs.database_id;

-- A snapshot that is not earlier than this one (the clock was set back) is no previous
-- snapshot; the delete below removes it.
SELECT @file_prev_time = MAX(collection_time)
FROM #xo_dbfilestats
WHERE collection_time < @now;

-- Never 0: the previous snapshot is strictly earlier than this one.
SET @interval_ms = DATEDIFF(MILLISECOND, @file_prev_time, @now);

-- Files present in both snapshots only; a file added or dropped in between counts nowhere.
-- The tempdb sums add 0 for other files rather than NULL, which would raise warning 8153
-- on every sample; without tempdb files they give 0 instead of NULL, and NULL is output as
-- 0 anyway.
SELECT @MBSecRead          = CONVERT(NUMERIC(28, 2), SUM(pair.mb_read_sec)),
       @MBSecWritten       = CONVERT(NUMERIC(28, 2), SUM(pair.mb_written_sec)),
       @IOResponseTimeMS   = SUM(pair.ms_per_io),
       @tempdbIOMBPerSec   = CONVERT(NUMERIC(28, 2),
                                     SUM(CASE WHEN pair.[Database] = 'tempdb' THEN pair.mb_read_sec ELSE 0 END)
                                     + SUM(CASE WHEN pair.[Database] = 'tempdb' THEN pair.mb_written_sec ELSE 0 END)),
       @tempdbIOResponseMS = SUM(CASE WHEN pair.[Database] = 'tempdb' THEN pair.ms_per_io ELSE 0 END)
FROM (
    SELECT cur.[Database],
           CONVERT(REAL, (cur.[Total MB Read] - prev.[Total MB Read]) * 1000 / @interval_ms)       AS mb_read_sec,
           CONVERT(REAL, (cur.[Total MB Written] - prev.[Total MB Written]) * 1000 / @interval_ms) AS mb_written_sec,
           CASE
               WHEN cur.[Total I/O Count] = prev.[Total I/O Count] THEN 0
               ELSE (cur.[Total I/O Wait Time (ms)] - prev.[Total I/O Wait Time (ms)])
                    / (cur.[Total I/O Count] - prev.[Total I/O Count])
           END                                                                                     AS ms_per_io
    FROM #xo_dbfilestats AS cur
    INNER JOIN #xo_dbfilestats AS prev
        ON prev.[Database] = cur.[Database]
       AND prev.[File] = cur.[File]
    WHERE cur.collection_time = @now
      AND prev.collection_time = @file_prev_time
) AS pair;

DELETE FROM #xo_dbfilestats
WHERE collection_time <> @now;

------------------------------------------------------------------------------------------
-- Performance counters
------------------------------------------------------------------------------------------
IF OBJECT_ID(N'tempdb..#xo_current_perf', N'U') IS NULL
    CREATE TABLE #xo_current_perf (
        collection_time                DATETIME PRIMARY KEY,
        request_count                  NUMERIC(28, 1),
        compilations_count             NUMERIC(28, 1),
        recompilations_count           NUMERIC(28, 1),
        page_splits_count              NUMERIC(28, 1),
        lazy_writes_count              NUMERIC(28, 1),
        checkpoint_pages_count         NUMERIC(28, 1),
        Page_reads_sec                 NUMERIC(28, 1),
        Page_writes_sec                NUMERIC(28, 1),
        Full_Scans_sec                 NUMERIC(28, 1),
        Index_Searches_sec             NUMERIC(28, 1),
        Transactions_sec               NUMERIC(28, 1),
        Lock_Requests_sec              NUMERIC(28, 1),
        Lock_Timeouts_sec              NUMERIC(28, 1),
        Lock_Waits_sec                 NUMERIC(28, 1),
        Readahead_pages_sec            NUMERIC(28, 1),
        Page_lookups_sec               NUMERIC(28, 1),
        Workfiles_Created_Sec          NUMERIC(28, 1),
        Worktables_Created_Sec         NUMERIC(28, 1),
        TransactionDelay               NUMERIC(28, 1),
        LogBytesSentsec                NUMERIC(28, 1),
        SendReceiveAckTimeMS           NUMERIC(28, 1),
        BytesSentsec                   NUMERIC(28, 1),
        BytesReceivedSec               NUMERIC(28, 1),
        Bytes_Sent_to_ReplicaSec       NUMERIC(28, 1),
        Bytes_Received_from_ReplicaSec NUMERIC(28, 1),
        Bytes_Sent_to_TransportSec     NUMERIC(28, 1),
        Flow_Control_Time_ms_Per_Sec   NUMERIC(28, 1),
        Flow_ControlSec                NUMERIC(28, 1),
        Temp_Tables_Creation_Rate      NUMERIC(28, 1),
        Free_list_stalls_sec           NUMERIC(28, 1),
        Pages_Allocated_sec            NUMERIC(28, 1),
        Page_Deallocations_sec         NUMERIC(28, 1),
        Log_Flushes_sec                NUMERIC(28, 1),
        Forced_Parameterizations_sec   NUMERIC(28, 1),
        Page_compression_attempts_sec  NUMERIC(28, 1),
        Pages_compressed_sec           NUMERIC(28, 1),
        Errors_sec                     NUMERIC(28, 1),
        Latch_Waits_sec                NUMERIC(28, 1),
        Failed_Auto_Params_sec         NUMERIC(28, 1),
        Auto_Param_Attempts_sec        NUMERIC(28, 1),
        -- The wait counters' total wait time and number of waits, for their averages.
        NetworkIOwaits_ms              NUMERIC(28, 1),
        NetworkIOwaits_base            NUMERIC(28, 1),
        PageIOLatchWaits_ms            NUMERIC(28, 1),
        PageIOLatchWaits_base          NUMERIC(28, 1),
        PageLatchWaits_ms              NUMERIC(28, 1),
        PageLatchWaits_base            NUMERIC(28, 1),
        Log_write_waits_ms             NUMERIC(28, 1),
        Log_write_waits_base           NUMERIC(28, 1)
    );

-- Object names carry the instance: "SQLServer:" on a default instance, "MSSQL$<name>:" otherwise.
IF @@SERVICENAME = N'MSSQLSERVER'
    SELECT @pool_object       = N'SQLServer:Resource Pool Stats',
           @mirror_object     = N'SQLServer:Database Mirroring',
           @plan_cache_object = N'SQLServer:Plan Cache',
           @buffer_object     = N'SQLServer:Buffer Manager';
ELSE
    SELECT @pool_object       = N'MSSQL$' + @@SERVICENAME + N':Resource Pool Stats',
           @mirror_object     = N'MSSQL$' + @@SERVICENAME + N':Database Mirroring',
           @plan_cache_object = N'MSSQL$' + @@SERVICENAME + N':Plan Cache',
           @buffer_object     = N'MSSQL$' + @@SERVICENAME + N':Buffer Manager';

-- A row that is not earlier than this sample (the clock was set back, as at the end of
-- daylight saving time) would give every rate a negative interval: it is dropped, and this
-- sample counts as a session's first.
DELETE FROM #xo_current_perf
WHERE collection_time >= @now;

-- The previous cumulative values are the newest row; no row on a session's first sample.
SELECT @perf_prev_time = MAX(collection_time)
FROM #xo_current_perf;

-- The counters of this batch, read from sys.dm_os_performance_counters in one pass. On an
-- instance with many databases the view holds tens of thousands of rows; every lookup below
-- reads this copy instead, with its own matching rule. A table variable keeps no statistics,
-- so refilling it on every sample recompiles nothing.
DECLARE @perf_counters TABLE (
    [object_name] NVARCHAR(128),
    counter_name  NVARCHAR(128),
    instance_name NVARCHAR(128),
    cntr_value    BIGINT,
    cntr_type     INT
);

INSERT INTO @perf_counters ([object_name], counter_name, instance_name, cntr_value, cntr_type)
SELECT [object_name], counter_name, instance_name, cntr_value, cntr_type
FROM sys.dm_os_performance_counters
WHERE counter_name COLLATE Latin1_General_BIN IN (
          N'Batch Requests/sec', N'SQL Compilations/sec', N'SQL Re-Compilations/sec', N'Page Splits/sec',
          N'Lazy writes/sec', N'Checkpoint pages/sec', N'Page reads/sec', N'Page writes/sec', N'Full Scans/sec',
          N'Index Searches/sec', N'Transactions/sec', N'Lock Requests/sec', N'Lock Timeouts/sec',
          N'Lock Waits/sec', N'Readahead pages/sec', N'Page lookups/sec', N'Workfiles Created/sec',
          N'Worktables Created/sec', N'Transaction Delay', N'Log Bytes Sent/sec', N'Send/Receive Ack Time',
          N'Bytes Sent/sec', N'Bytes Received/sec', N'Bytes Sent to Replica/sec',
          N'Bytes Received from Replica/sec', N'Bytes Sent to Transport/sec', N'Flow Control Time (ms/sec)',
          N'Flow Control/sec', N'Temp Tables Creation Rate', N'Free list stalls/sec', N'Pages Allocated/sec',
          N'Page Deallocations/sec', N'Log Flushes/sec', N'Forced Parameterizations/sec',
          N'Page compression attempts/sec', N'Pages compressed/sec', N'Errors/sec', N'Latch Waits/sec',
          N'Failed Auto-Params/sec', N'Auto-Param Attempts/sec', N'Page life expectancy', N'Processes blocked',
          N'Active Temp Tables', N'Log Send Queue KB', N'Redo Queue KB', N'Network IO waits',
          N'Page IO latch waits', N'Page latch waits', N'Connection Memory (KB)', N'Lock Memory (KB)',
          N'Optimizer Memory (KB)', N'Log write waits', N'Memory Grants Pending', N'Cache Hit Ratio',
          N'Cache Hit Ratio Base', N'Buffer cache hit ratio', N'Buffer cache hit ratio base', N'CPU usage %',
          N'CPU usage % base')
   OR counter_name = N'Free Space in tempdb (KB)';

-- Each counter is the first row of its exact, case-sensitive name. Counters this server
-- does not have (mirroring, availability groups, newer versions) stay NULL.
SELECT TOP 1 @request_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Batch Requests/sec';
SELECT TOP 1 @compilations_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'SQL Compilations/sec';
SELECT TOP 1 @recompilations_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'SQL Re-Compilations/sec';
SELECT TOP 1 @page_splits_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Page Splits/sec';
SELECT TOP 1 @lazy_writes_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Lazy writes/sec';
SELECT TOP 1 @checkpoint_pages_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Checkpoint pages/sec';
SELECT TOP 1 @Page_reads_sec = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Page reads/sec';
SELECT TOP 1 @Page_writes_sec = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Page writes/sec';
SELECT TOP 1 @Full_Scans_sec = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Full Scans/sec';
SELECT TOP 1 @Index_Searches_sec = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Index Searches/sec';
SELECT TOP 1 @Transactions_sec = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Transactions/sec' AND instance_name COLLATE Latin1_General_BIN = N'_Total';
SELECT TOP 1 @Lock_Requests_sec = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Lock Requests/sec' AND instance_name COLLATE Latin1_General_BIN = N'_Total';
SELECT TOP 1 @Lock_Timeouts_sec = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Lock Timeouts/sec' AND instance_name COLLATE Latin1_General_BIN = N'_Total';
SELECT TOP 1 @Lock_Waits_sec = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Lock Waits/sec' AND instance_name COLLATE Latin1_General_BIN = N'_Total';
SELECT TOP 1 @Readahead_pages_sec = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Readahead pages/sec';
SELECT TOP 1 @Page_lookups_sec = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Page lookups/sec';
SELECT TOP 1 @Workfiles_Created_Sec = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Workfiles Created/sec';
SELECT TOP 1 @Worktables_Created_Sec = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Worktables Created/sec';
-- Availability groups have a "Transaction Delay" of their own; only the mirroring one is wanted.
SELECT TOP 1 @TransactionDelay_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Transaction Delay' AND instance_name COLLATE Latin1_General_BIN = N'_Total' AND LEFT([object_name], LEN(@mirror_object)) = @mirror_object;
-- Byte counters are kept in KB, divided before the difference is taken.
SELECT TOP 1 @LogBytesSentsec = cntr_value / 1024 FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Log Bytes Sent/sec' AND instance_name COLLATE Latin1_General_BIN = N'_Total';
SELECT TOP 1 @SendReceiveAckTimeMS_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Send/Receive Ack Time' AND instance_name COLLATE Latin1_General_BIN = N'_Total';
SELECT TOP 1 @BytesSentsec = cntr_value / 1024 FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Bytes Sent/sec' AND instance_name COLLATE Latin1_General_BIN = N'_Total';
SELECT TOP 1 @BytesReceivedSec = cntr_value / 1024 FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Bytes Received/sec' AND instance_name COLLATE Latin1_General_BIN = N'_Total';
SELECT TOP 1 @Bytes_Sent_to_ReplicaSec = cntr_value / 1024 FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Bytes Sent to Replica/sec' AND instance_name COLLATE Latin1_General_BIN = N'_Total';
SELECT TOP 1 @Bytes_Received_from_ReplicaSec = cntr_value / 1024 FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Bytes Received from Replica/sec' AND instance_name COLLATE Latin1_General_BIN = N'_Total';
SELECT TOP 1 @Bytes_Sent_to_TransportSec = cntr_value / 1024 FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Bytes Sent to Transport/sec' AND instance_name COLLATE Latin1_General_BIN = N'_Total';
SELECT TOP 1 @Flow_Control_Time_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Flow Control Time (ms/sec)' AND instance_name COLLATE Latin1_General_BIN = N'_Total';
SELECT TOP 1 @Flow_Control_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Flow Control/sec' AND instance_name COLLATE Latin1_General_BIN = N'_Total';
SELECT TOP 1 @Temp_Tables_Creation_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Temp Tables Creation Rate';
SELECT TOP 1 @Free_list_stalls_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Free list stalls/sec';
SELECT TOP 1 @Pages_Allocated_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Pages Allocated/sec';
SELECT TOP 1 @Page_Deallocations_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Page Deallocations/sec';
SELECT TOP 1 @Log_Flushes_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Log Flushes/sec' AND instance_name COLLATE Latin1_General_BIN = N'_Total';
SELECT TOP 1 @Forced_Parameterizations_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Forced Parameterizations/sec';
SELECT TOP 1 @Page_compression_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Page compression attempts/sec';
SELECT TOP 1 @Pages_compressed_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Pages compressed/sec';
SELECT TOP 1 @Errors_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Errors/sec' AND instance_name COLLATE Latin1_General_BIN = N'_Total';
SELECT TOP 1 @Latch_Waits_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Latch Waits/sec';
SELECT TOP 1 @Failed_Auto_Params_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Failed Auto-Params/sec';
SELECT TOP 1 @Auto_Param_Attempts_count = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Auto-Param Attempts/sec';

-- Point-in-time counters, output as read.
-- "Page life expectancy" is also reported per NUMA node under "Buffer Node": the instance's
-- own figure is the one of "Buffer Manager".
SELECT TOP 1 @PageLifeExpectancy = cntr_value / 60 FROM @perf_counters WHERE [object_name] = @buffer_object AND counter_name COLLATE Latin1_General_BIN = N'Page life expectancy';
SELECT TOP 1 @ProcessesBlocked = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Processes blocked';
SELECT TOP 1 @ActiveTempTables = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Active Temp Tables';
SELECT TOP 1 @LogSendQueueKB = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Log Send Queue KB' AND instance_name COLLATE Latin1_General_BIN = N'_Total';
SELECT TOP 1 @RedoQueueKB = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Redo Queue KB' AND instance_name COLLATE Latin1_General_BIN = N'_Total';
SELECT TOP 1 @ConnectionMemoryKB = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Connection Memory (KB)';
SELECT TOP 1 @LockMemoryKB = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Lock Memory (KB)';
SELECT TOP 1 @OptimizerMemoryKB = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Optimizer Memory (KB)';
SELECT TOP 1 @Free_Space_in_tempdb_MB = cntr_value / 1024 FROM @perf_counters WHERE counter_name = N'Free Space in tempdb (KB)';
SELECT TOP 1 @Memory_Grants_Pending = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Memory Grants Pending';

-- "Average wait time (ms)" of the wait counters is an average counter (cntr_type 1073874176):
-- its value sums the wait time since the server started and its companion row "Average wait
-- time base" counts the waits, so the value itself only grows. Both are kept, and the rates
-- below turn them into the average over the interval.
SELECT TOP 1 @network_io_waits = cntr_value, @network_io_waits_type = cntr_type FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Network IO waits' AND instance_name COLLATE Latin1_General_BIN = N'Average wait time (ms)';
SELECT TOP 1 @network_io_waits_base = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Network IO waits' AND instance_name COLLATE Latin1_General_BIN = N'Average wait time base';
SELECT TOP 1 @page_io_latch_waits = cntr_value, @page_io_latch_waits_type = cntr_type FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Page IO latch waits' AND instance_name COLLATE Latin1_General_BIN = N'Average wait time (ms)';
SELECT TOP 1 @page_io_latch_waits_base = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Page IO latch waits' AND instance_name COLLATE Latin1_General_BIN = N'Average wait time base';
SELECT TOP 1 @page_latch_waits = cntr_value, @page_latch_waits_type = cntr_type FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Page latch waits' AND instance_name COLLATE Latin1_General_BIN = N'Average wait time (ms)';
SELECT TOP 1 @page_latch_waits_base = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Page latch waits' AND instance_name COLLATE Latin1_General_BIN = N'Average wait time base';
SELECT TOP 1 @log_write_waits = cntr_value, @log_write_waits_type = cntr_type FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Log write waits' AND instance_name COLLATE Latin1_General_BIN = N'Average wait time (ms)';
SELECT TOP 1 @log_write_waits_base = cntr_value FROM @perf_counters WHERE counter_name COLLATE Latin1_General_BIN = N'Log write waits' AND instance_name COLLATE Latin1_General_BIN = N'Average wait time base';

------------------------------------------------------------------------------------------
-- Hit ratios: value against base in percent; a base of 0 counts as 1. Capped at 100
-- before narrowing, so a value far above its base cannot overflow NUMERIC(7, 2).
-- "Cache Hit Ratio" and its base with instance "_Total" also exist under "Cursor Manager by
-- Type" and "Catalog Metadata": value and base are both read from "Plan Cache", and the
-- buffer ratio from "Buffer Manager", so a pair never mixes two objects.
------------------------------------------------------------------------------------------
SELECT TOP 1 @hit_value = CONVERT(REAL, cntr_value) FROM @perf_counters WHERE [object_name] = @plan_cache_object AND counter_name COLLATE Latin1_General_BIN = N'Cache Hit Ratio' AND instance_name COLLATE Latin1_General_BIN = N'_Total';
SELECT TOP 1 @hit_base = CONVERT(REAL, cntr_value) FROM @perf_counters WHERE [object_name] = @plan_cache_object AND counter_name COLLATE Latin1_General_BIN = N'Cache Hit Ratio Base' AND instance_name COLLATE Latin1_General_BIN = N'_Total';
SET @hit_ratio = @hit_value * 1.0 / CASE WHEN @hit_base = 0 THEN 1 ELSE @hit_base END * 100;
SET @PlanCacheHitRatio = CONVERT(NUMERIC(7, 2), CASE WHEN @hit_ratio >= 100 THEN 100 ELSE @hit_ratio END);

SELECT @hit_value = NULL, @hit_base = NULL;
SELECT TOP 1 @hit_value = CONVERT(REAL, cntr_value) FROM @perf_counters WHERE [object_name] = @plan_cache_object AND counter_name COLLATE Latin1_General_BIN = N'Cache Hit Ratio' AND instance_name COLLATE Latin1_General_BIN = N'Object Plans';
SELECT TOP 1 @hit_base = CONVERT(REAL, cntr_value) FROM @perf_counters WHERE [object_name] = @plan_cache_object AND counter_name COLLATE Latin1_General_BIN = N'Cache Hit Ratio Base' AND instance_name COLLATE Latin1_General_BIN = N'Object Plans';
SET @hit_ratio = @hit_value * 1.0 / CASE WHEN @hit_base = 0 THEN 1 ELSE @hit_base END * 100;
SET @ObjectPlanCacheHitRatio = CONVERT(NUMERIC(7, 2), CASE WHEN @hit_ratio >= 100 THEN 100 ELSE @hit_ratio END);

-- The server names this instance "Sql Plans": it is the one name compared without case.
SELECT @hit_value = NULL, @hit_base = NULL;
SELECT TOP 1 @hit_value = CONVERT(REAL, cntr_value) FROM @perf_counters WHERE [object_name] = @plan_cache_object AND counter_name COLLATE Latin1_General_BIN = N'Cache Hit Ratio' AND instance_name COLLATE Latin1_General_CI_AS = N'SQL Plans';
SELECT TOP 1 @hit_base = CONVERT(REAL, cntr_value) FROM @perf_counters WHERE [object_name] = @plan_cache_object AND counter_name COLLATE Latin1_General_BIN = N'Cache Hit Ratio Base' AND instance_name COLLATE Latin1_General_CI_AS = N'SQL Plans';
SET @hit_ratio = @hit_value * 1.0 / CASE WHEN @hit_base = 0 THEN 1 ELSE @hit_base END * 100;
SET @SQLPlanCacheHitRatio = CONVERT(NUMERIC(7, 2), CASE WHEN @hit_ratio >= 100 THEN 100 ELSE @hit_ratio END);

SELECT @hit_value = NULL, @hit_base = NULL;
SELECT TOP 1 @hit_value = CONVERT(REAL, cntr_value) FROM @perf_counters WHERE [object_name] = @buffer_object AND counter_name COLLATE Latin1_General_BIN = N'Buffer cache hit ratio';
SELECT TOP 1 @hit_base = CONVERT(REAL, cntr_value) FROM @perf_counters WHERE [object_name] = @buffer_object AND counter_name COLLATE Latin1_General_BIN = N'Buffer cache hit ratio base';
SET @hit_ratio = @hit_value * 1.0 / CASE WHEN @hit_base = 0 THEN 1 ELSE @hit_base END * 100;
SET @BufferCacheHitRatio = CONVERT(NUMERIC(7, 2), CASE WHEN @hit_ratio >= 100 THEN 100 ELSE @hit_ratio END);

------------------------------------------------------------------------------------------
-- Rates since the previous sample
------------------------------------------------------------------------------------------
-- Second boundaries crossed between the two server times; two samples within one second
-- count as one second apart. NULL without a previous sample, which leaves every rate NULL.
SET @interval_sec = DATEDIFF(SECOND, @perf_prev_time, @now);
IF @interval_sec = 0
    SET @interval_sec = 1;

-- Assigning the REAL quotient to a BIGINT variable truncates toward zero. A counter that
-- restarted with the server gives one negative rate; it is reported as it is.
-- "Batch Requests/sec" also counts this batch, hence one request less.
SELECT @BatchRequestsPerSec           = CONVERT(REAL, @request_count - p.request_count - 1) / @interval_sec,
       @CompilationsPerSec            = CONVERT(REAL, @compilations_count - p.compilations_count) / @interval_sec,
       @ReCompilationsPerSec          = CONVERT(REAL, @recompilations_count - p.recompilations_count) / @interval_sec,
       @PageSplitsPerSec              = CONVERT(REAL, @page_splits_count - p.page_splits_count) / @interval_sec,
       @LazyWritesPerSec              = CONVERT(REAL, @lazy_writes_count - p.lazy_writes_count) / @interval_sec,
       @CheckPointsPagesPerSec        = CONVERT(REAL, @checkpoint_pages_count - p.checkpoint_pages_count) / @interval_sec,
       @PageReadsSec                  = CONVERT(REAL, @Page_reads_sec - p.Page_reads_sec) / @interval_sec,
       @PageWritesSec                 = CONVERT(REAL, @Page_writes_sec - p.Page_writes_sec) / @interval_sec,
       @FullScansSec                  = CONVERT(REAL, @Full_Scans_sec - p.Full_Scans_sec) / @interval_sec,
       @IndexSearchesSec              = CONVERT(REAL, @Index_Searches_sec - p.Index_Searches_sec) / @interval_sec,
       @TransactionsSec               = CONVERT(REAL, @Transactions_sec - p.Transactions_sec) / @interval_sec,
       @LockRequestsSec               = CONVERT(REAL, @Lock_Requests_sec - p.Lock_Requests_sec) / @interval_sec,
       @LockTimeoutsSec               = CONVERT(REAL, @Lock_Timeouts_sec - p.Lock_Timeouts_sec) / @interval_sec,
       @LockWaitsSec                  = CONVERT(REAL, @Lock_Waits_sec - p.Lock_Waits_sec) / @interval_sec,
       @ReadAheadPagesSec             = CONVERT(REAL, @Readahead_pages_sec - p.Readahead_pages_sec) / @interval_sec,
       @PageLookupsSec                = CONVERT(REAL, @Page_lookups_sec - p.Page_lookups_sec) / @interval_sec,
       @WorkFilesCreatedSec           = CONVERT(REAL, @Workfiles_Created_Sec - p.Workfiles_Created_Sec) / @interval_sec,
       @WorkTablesCreatedSec          = CONVERT(REAL, @Worktables_Created_Sec - p.Worktables_Created_Sec) / @interval_sec,
       @TransactionDelay              = CONVERT(REAL, @TransactionDelay_count - p.TransactionDelay) / @interval_sec,
       @LogKBSentSec                  = CONVERT(REAL, @LogBytesSentsec - p.LogBytesSentsec) / @interval_sec,
       @SendReceiveAckTimeMS          = CONVERT(REAL, @SendReceiveAckTimeMS_count - p.SendReceiveAckTimeMS) / @interval_sec,
       @KBSentSec                     = CONVERT(REAL, @BytesSentsec - p.BytesSentsec) / @interval_sec,
       @KBReceivedSec                 = CONVERT(REAL, @BytesReceivedSec - p.BytesReceivedSec) / @interval_sec,
       @KB_Sent_to_ReplicaSec         = CONVERT(REAL, @Bytes_Sent_to_ReplicaSec - p.Bytes_Sent_to_ReplicaSec) / @interval_sec,
       @KB_Received_from_ReplicaSec   = CONVERT(REAL, @Bytes_Received_from_ReplicaSec - p.Bytes_Received_from_ReplicaSec) / @interval_sec,
       @KB_Sent_to_TransportSec       = CONVERT(REAL, @Bytes_Sent_to_TransportSec - p.Bytes_Sent_to_TransportSec) / @interval_sec,
       @Flow_Control_Time_ms_Per_Sec  = CONVERT(REAL, @Flow_Control_Time_count - p.Flow_Control_Time_ms_Per_Sec) / @interval_sec,
       @Flow_ControlSec               = CONVERT(REAL, @Flow_Control_count - p.Flow_ControlSec) / @interval_sec,
       @Temp_Tables_Creation_Rate     = CONVERT(REAL, @Temp_Tables_Creation_count - p.Temp_Tables_Creation_Rate) / @interval_sec,
       @Free_list_stalls_sec          = CONVERT(REAL, @Free_list_stalls_count - p.Free_list_stalls_sec) / @interval_sec,
       @Pages_Allocated_sec           = CONVERT(REAL, @Pages_Allocated_count - p.Pages_Allocated_sec) / @interval_sec,
       @Page_Deallocations_sec        = CONVERT(REAL, @Page_Deallocations_count - p.Page_Deallocations_sec) / @interval_sec,
       @Log_Flushes_sec               = CONVERT(REAL, @Log_Flushes_count - p.Log_Flushes_sec) / @interval_sec,
       @Forced_Parameterizations_sec  = CONVERT(REAL, @Forced_Parameterizations_count - p.Forced_Parameterizations_sec) / @interval_sec,
       @Page_compression_attempts_sec = CONVERT(REAL, @Page_compression_count - p.Page_compression_attempts_sec) / @interval_sec,
       @Pages_compressed_sec          = CONVERT(REAL, @Pages_compressed_count - p.Pages_compressed_sec) / @interval_sec,
       @Errors_sec                    = CONVERT(REAL, @Errors_count - p.Errors_sec) / @interval_sec,
       @Latch_Waits_sec               = CONVERT(REAL, @Latch_Waits_count - p.Latch_Waits_sec) / @interval_sec,
       @Failed_Auto_Params_sec        = CONVERT(REAL, @Failed_Auto_Params_count - p.Failed_Auto_Params_sec) / @interval_sec,
       @Auto_Param_Attempts_sec       = CONVERT(REAL, @Auto_Param_Attempts_count - p.Auto_Param_Attempts_sec) / @interval_sec,
       -- Average wait of the waits that ended in the interval: wait time over waits, 0 when
       -- no wait ended.
       @NetworkIOwaitsMS              = CASE WHEN @network_io_waits_base <> p.NetworkIOwaits_base
                                             THEN CONVERT(REAL, @network_io_waits - p.NetworkIOwaits_ms)
                                                  / (@network_io_waits_base - p.NetworkIOwaits_base)
                                             ELSE 0 END,
       @PageIOLatchWaitsMS            = CASE WHEN @page_io_latch_waits_base <> p.PageIOLatchWaits_base
                                             THEN CONVERT(REAL, @page_io_latch_waits - p.PageIOLatchWaits_ms)
                                                  / (@page_io_latch_waits_base - p.PageIOLatchWaits_base)
                                             ELSE 0 END,
       @PageLatchWaitsMS              = CASE WHEN @page_latch_waits_base <> p.PageLatchWaits_base
                                             THEN CONVERT(REAL, @page_latch_waits - p.PageLatchWaits_ms)
                                                  / (@page_latch_waits_base - p.PageLatchWaits_base)
                                             ELSE 0 END,
       @Log_write_waits               = CASE WHEN @log_write_waits_base <> p.Log_write_waits_base
                                             THEN CONVERT(REAL, @log_write_waits - p.Log_write_waits_ms)
                                                  / (@log_write_waits_base - p.Log_write_waits_base)
                                             ELSE 0 END
FROM #xo_current_perf AS p
WHERE p.collection_time = @perf_prev_time;

-- A server whose wait counters are plain values rather than averages keeps the raw reading,
-- from the first sample on.
IF @network_io_waits_type <> 1073874176
    SET @NetworkIOwaitsMS = @network_io_waits;
IF @page_io_latch_waits_type <> 1073874176
    SET @PageIOLatchWaitsMS = @page_io_latch_waits;
IF @page_latch_waits_type <> 1073874176
    SET @PageLatchWaitsMS = @page_latch_waits;
IF @log_write_waits_type <> 1073874176
    SET @Log_write_waits = @log_write_waits;

INSERT INTO #xo_current_perf (collection_time, request_count, compilations_count, recompilations_count,
                              page_splits_count, lazy_writes_count, checkpoint_pages_count, Page_reads_sec,
                              Page_writes_sec, Full_Scans_sec, Index_Searches_sec, Transactions_sec,
                              Lock_Requests_sec, Lock_Timeouts_sec, Lock_Waits_sec, Readahead_pages_sec,
                              Page_lookups_sec, Workfiles_Created_Sec, Worktables_Created_Sec, TransactionDelay,
                              LogBytesSentsec, SendReceiveAckTimeMS, BytesSentsec, BytesReceivedSec,
                              Bytes_Sent_to_ReplicaSec, Bytes_Received_from_ReplicaSec, Bytes_Sent_to_TransportSec,
                              Flow_Control_Time_ms_Per_Sec, Flow_ControlSec, Temp_Tables_Creation_Rate,
                              Free_list_stalls_sec, Pages_Allocated_sec, Page_Deallocations_sec, Log_Flushes_sec,
                              Forced_Parameterizations_sec, Page_compression_attempts_sec, Pages_compressed_sec,
                              Errors_sec, Latch_Waits_sec, Failed_Auto_Params_sec, Auto_Param_Attempts_sec,
                              NetworkIOwaits_ms, NetworkIOwaits_base, PageIOLatchWaits_ms, PageIOLatchWaits_base,
                              PageLatchWaits_ms, PageLatchWaits_base, Log_write_waits_ms, Log_write_waits_base)
VALUES (@now, @request_count, @compilations_count, @recompilations_count,
        @page_splits_count, @lazy_writes_count, @checkpoint_pages_count, @Page_reads_sec,
        @Page_writes_sec, @Full_Scans_sec, @Index_Searches_sec, @Transactions_sec,
        @Lock_Requests_sec, @Lock_Timeouts_sec, @Lock_Waits_sec, @Readahead_pages_sec,
        @Page_lookups_sec, @Workfiles_Created_Sec, @Worktables_Created_Sec, @TransactionDelay_count,
        @LogBytesSentsec, @SendReceiveAckTimeMS_count, @BytesSentsec, @BytesReceivedSec,
        @Bytes_Sent_to_ReplicaSec, @Bytes_Received_from_ReplicaSec, @Bytes_Sent_to_TransportSec,
        @Flow_Control_Time_count, @Flow_Control_count, @Temp_Tables_Creation_count,
        @Free_list_stalls_count, @Pages_Allocated_count, @Page_Deallocations_count, @Log_Flushes_count,
        @Forced_Parameterizations_count, @Page_compression_count, @Pages_compressed_count,
        @Errors_count, @Latch_Waits_count, @Failed_Auto_Params_count, @Auto_Param_Attempts_count,
        @network_io_waits, @network_io_waits_base, @page_io_latch_waits, @page_io_latch_waits_base,
        @page_latch_waits, @page_latch_waits_base, @log_write_waits, @log_write_waits_base);

------------------------------------------------------------------------------------------
-- CPU used by SQL Server, in percent
------------------------------------------------------------------------------------------
-- @@CPU_BUSY is an int of 31.25 ms ticks and overflows after about 49 days of cumulative
-- CPU time (2^27 ticks); stay clear of that edge and use the ring buffer or the resource
-- pool counter instead.
IF @@CPU_BUSY < 134217700
BEGIN
    IF OBJECT_ID(N'tempdb..#xo_ticks_count', N'U') IS NULL
    BEGIN
        CREATE TABLE #xo_ticks_count (
            cpu_busy  BIGINT,
            cpu_ticks BIGINT,
            cur_time  DATETIME PRIMARY KEY
        );
        INSERT INTO #xo_ticks_count (cpu_busy, cpu_ticks, cur_time)
        SELECT @@CPU_BUSY, ms_ticks, @now
        FROM sys.dm_os_sys_info;
    END;

    SELECT @cpu_busy  = @@CPU_BUSY,
           @cpu_ticks = ms_ticks,
           @cpu_count = cpu_count
    FROM sys.dm_os_sys_info;

    SELECT TOP 1 @prev_cpu_busy  = cpu_busy,
                 @prev_cpu_ticks = cpu_ticks
    FROM #xo_ticks_count;

    DELETE FROM #xo_ticks_count;
    INSERT INTO #xo_ticks_count (cpu_busy, cpu_ticks, cur_time)
    VALUES (@cpu_busy, @cpu_ticks, @now);

    -- Busy microseconds against the elapsed milliseconds of all schedulers. A figure above
    -- 100 is a tick-count artefact, not a reading: it is reported as 0.
    IF @cpu_ticks <> @prev_cpu_ticks
    BEGIN
        SET @cpu_percent = CONVERT(REAL, (@cpu_busy - @prev_cpu_busy) * @@TIMETICKS) / 10
                           / ((@cpu_ticks - @prev_cpu_ticks) * @cpu_count);
        SET @SQLCPUUsage = CONVERT(NUMERIC(7, 2), CASE WHEN @cpu_percent > 100.0 THEN 0.0 ELSE ISNULL(@cpu_percent, 0.0) END);
    END
    ELSE
        SET @SQLCPUUsage = 0;
END
ELSE IF NOT EXISTS (SELECT 1
                    FROM @perf_counters
                    WHERE [object_name] = @pool_object
                      AND counter_name COLLATE Latin1_General_BIN = N'CPU usage %'
                      AND instance_name COLLATE Latin1_General_BIN = N'default')
BEGIN
    -- The scheduler monitor records SQL Server's own CPU share about once a minute.
    SELECT TOP 1 @SQLCPUUsage = CONVERT(NUMERIC(7, 2),
                                        rb.record.value('(./Record/SchedulerMonitorEvent/SystemHealth/ProcessUtilization)[1]', 'int'))
    FROM (SELECT CONVERT(XML, record) AS record
          FROM sys.dm_os_ring_buffers
          WHERE ring_buffer_type = N'RING_BUFFER_SCHEDULER_MONITOR'
            AND record LIKE N'%<SystemHealth>%') AS rb
    ORDER BY rb.record.value('(./Record/@id)[1]', 'int') DESC;
END
ELSE
BEGIN
    SELECT TOP 1 @pool_cpu = CONVERT(REAL, cntr_value)
    FROM @perf_counters
    WHERE [object_name] = @pool_object
      AND counter_name COLLATE Latin1_General_BIN = N'CPU usage %'
      AND instance_name COLLATE Latin1_General_BIN = N'default';

    SELECT TOP 1 @pool_cpu_base = CONVERT(REAL, cntr_value)
    FROM @perf_counters
    WHERE [object_name] = @pool_object
      AND counter_name COLLATE Latin1_General_BIN = N'CPU usage % base'
      AND instance_name COLLATE Latin1_General_BIN = N'default';

    -- A base of 0 would fail the whole sample on a division by zero: report 0 instead.
    -- The cap of 99 comes before narrowing, so no counter pair can overflow NUMERIC(7, 2).
    SET @cpu_percent = CASE WHEN @pool_cpu_base = 0 THEN 0 ELSE @pool_cpu / @pool_cpu_base * 100 END;
    SET @SQLCPUUsage = CONVERT(NUMERIC(7, 2), CASE WHEN @cpu_percent >= 99 THEN 99 ELSE @cpu_percent END);
END;

-- Only this sample stays as the next one's previous values.
DELETE FROM #xo_current_perf
WHERE collection_time < @now;

------------------------------------------------------------------------------------------
-- The sample: 71 columns in the order the client copies them. Values the server could
-- not supply (absent counter, no previous sample) are 0.
------------------------------------------------------------------------------------------
SELECT CONVERT(VARCHAR(50), ISNULL(@@SERVERNAME, 0))                 AS SQLInstance,
       ISNULL(@now, 0)                                               AS collection_time,
       CONVERT(NUMERIC(7, 2), ISNULL(@SQLCPUUsage, 0.00))            AS SQLCPUUsage,
       ISNULL(sig.pctSignalWait, 0)                                  AS pctSignalWait,
       ISNULL(@MBSecRead, 0)                                         AS MBSecRead,
       ISNULL(@MBSecWritten, 0)                                      AS MBSecWritten,
       ISNULL(@IOResponseTimeMS, 0)                                  AS IOResponseTimeMS,
       ISNULL(@PageReadsSec, 0)                                      AS PageReadsSec,
       ISNULL(@PageWritesSec, 0)                                     AS PageWritesSec,
       ISNULL(@FullScansSec, 0)                                      AS FullScansSec,
       ISNULL(@IndexSearchesSec, 0)                                  AS IndexSearchesSec,
       ISNULL(@TransactionsSec, 0)                                   AS TransactionsSec,
       ISNULL(@LockRequestsSec, 0)                                   AS LockRequestsSec,
       ISNULL(@LockTimeoutsSec, 0)                                   AS LockTimeoutsSec,
       ISNULL(@LockWaitsSec, 0)                                      AS LockWaitsSec,
       ISNULL(@ReadAheadPagesSec, 0)                                 AS ReadAheadPagesSec,
       ISNULL(@PageLookupsSec, 0)                                    AS PageLookupsSec,
       ISNULL(@NetworkIOwaitsMS, 0)                                  AS NetworkIOwaitsMS,
       ISNULL(@PageIOLatchWaitsMS, 0)                                AS PageIOLatchWaitsMS,
       ISNULL(@PageLatchWaitsMS, 0)                                  AS PageLatchWaitsMS,
       ISNULL(@WorkFilesCreatedSec, 0)                               AS WorkFilesCreatedSec,
       ISNULL(@WorkTablesCreatedSec, 0)                              AS WorkTablesCreatedSec,
       ISNULL(@BatchRequestsPerSec, 0)                               AS BatchRequestsPerSec,
       ISNULL(@CompilationsPerSec, 0)                                AS CompilationsPerSec,
       ISNULL(@ReCompilationsPerSec, 0)                              AS ReCompilationsPerSec,
       ISNULL(@PageSplitsPerSec, 0)                                  AS PageSplitsPerSec,
       ISNULL(@ProcessesBlocked, 0)                                  AS ProcessesBlocked,
       ISNULL(@LazyWritesPerSec, 0)                                  AS LazyWritesPerSec,
       ISNULL(@CheckPointsPagesPerSec, 0)                            AS CheckPointsPagesPerSec,
       ISNULL(@PageLifeExpectancy, 0)                                AS PageLifeExpectancy,
       ISNULL(ses.SessionCountSystem, 0)                             AS SessionCountSystem,
       ISNULL(ses.SessionCountUser, 0)                               AS SessionCountUser,
       ISNULL(ses.SessionRunning, 0)                                 AS SessionRunning,
       CONVERT(NUMERIC(15, 2), ISNULL(@BufferCacheHitRatio, 0))      AS BufferCacheHitRatio,
       CONVERT(NUMERIC(15, 2), ISNULL(@PlanCacheHitRatio, 0))        AS PlanCacheHitRatio,
       CONVERT(NUMERIC(15, 2), ISNULL(@ObjectPlanCacheHitRatio, 0))  AS ObjectPlanCacheHitRatio,
       CONVERT(NUMERIC(15, 2), ISNULL(@SQLPlanCacheHitRatio, 0))     AS SQLPlanCacheHitRatio,
       ISNULL(@ConnectionMemoryKB, 0)                                AS ConnectionMemoryKB,
       ISNULL(@LockMemoryKB, 0)                                      AS LockMemoryKB,
       ISNULL(@OptimizerMemoryKB, 0)                                 AS OptimizerMemoryKB,
       ISNULL(@LogSendQueueKB, 0)                                    AS LogSendQueueKB,
       ISNULL(@RedoQueueKB, 0)                                       AS RedoQueueKB,
       ISNULL(@LogKBSentSec, 0)                                      AS LogKBSentSec,
       ISNULL(@TransactionDelay, 0)                                  AS TransactionDelay,
       ISNULL(@SendReceiveAckTimeMS, 0)                              AS SendReceiveAckTimeMS,
       ISNULL(@KBSentSec, 0)                                         AS KBSentSec,
       ISNULL(@KBReceivedSec, 0)                                     AS KBReceivedSec,
       ISNULL(@KB_Sent_to_ReplicaSec, 0)                             AS KB_Sent_to_ReplicaSec,
       ISNULL(@KB_Received_from_ReplicaSec, 0)                       AS KB_Received_from_ReplicaSec,
       ISNULL(@KB_Sent_to_TransportSec, 0)                           AS KB_Sent_to_TransportSec,
       ISNULL(@Flow_Control_Time_ms_Per_Sec, 0)                      AS Flow_Control_Time_ms_Per_Sec,
       ISNULL(@Flow_ControlSec, 0)                                   AS Flow_ControlSec,
       ISNULL(@ActiveTempTables, 0)                                  AS ActiveTempTables,
       ISNULL(@Log_write_waits, 0)                                   AS Log_write_waits,
       ISNULL(@Free_Space_in_tempdb_MB, 0)                           AS Free_Space_in_tempdb_MB,
       ISNULL(sch.WaitingTasks, 0)                                   AS WaitingTasks,
       ISNULL(@tempdbIOMBPerSec, 0)                                  AS tempdbIOMBPerSec,
       ISNULL(@tempdbIOResponseMS, 0)                                AS tempdbIOResponseMS,
       ISNULL(@Temp_Tables_Creation_Rate, 0)                         AS Temp_Tables_Creation_Rate,
       ISNULL(@Free_list_stalls_sec, 0)                              AS Free_list_stalls_sec,
       ISNULL(@Memory_Grants_Pending, 0)                             AS Memory_Grants_Pending,
       ISNULL(@Pages_Allocated_sec, 0)                               AS Pages_Allocated_sec,
       ISNULL(@Page_Deallocations_sec, 0)                            AS Page_Deallocations_sec,
       ISNULL(@Log_Flushes_sec, 0)                                   AS Log_Flushes_sec,
       ISNULL(@Forced_Parameterizations_sec, 0)                      AS Forced_Parameterizations_sec,
       ISNULL(@Page_compression_attempts_sec, 0)                     AS Page_compression_attempts_sec,
       ISNULL(@Pages_compressed_sec, 0)                              AS Pages_compressed_sec,
       ISNULL(@Errors_sec, 0)                                        AS Errors_sec,
       ISNULL(@Latch_Waits_sec, 0)                                   AS Latch_Waits_sec,
       ISNULL(@Failed_Auto_Params_sec, 0)                            AS Failed_Auto_Params_sec,
       ISNULL(@Auto_Param_Attempts_sec, 0)                           AS Auto_Param_Attempts_sec
-- The signal-wait share is cumulative since server start. Right after the wait statistics
-- were cleared the total is 0: the share is unknown then (0), not an error.
FROM (SELECT CONVERT(NUMERIC(5, 2), 100.0 * SUM(signal_wait_time_ms) / NULLIF(SUM(wait_time_ms), 0)) AS pctSignalWait
      FROM sys.dm_os_wait_stats) AS sig
CROSS JOIN (SELECT SUM(CASE WHEN is_user_process = 0 THEN 1 ELSE 0 END)  AS SessionCountSystem,
                   SUM(CASE WHEN is_user_process <> 0 THEN 1 ELSE 0 END) AS SessionCountUser,
                   SUM(CASE WHEN [status] = N'running' THEN 1 ELSE 0 END) AS SessionRunning
            FROM sys.dm_exec_sessions) AS ses
CROSS JOIN (SELECT SUM(runnable_tasks_count) AS WaitingTasks
            FROM sys.dm_os_schedulers
            WHERE scheduler_id < 255) AS sch
OPTION (KEEPFIXED PLAN, MAXDOP 1);

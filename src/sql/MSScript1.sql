-- tolvane:MSScript1/use_tempdb
-- Session objects of the monitoring connection, installed at every connect and sent batch
-- by batch (split at GO lines). The function and the procedures are ordinary tempdb
-- objects, replaced at every install; the #tables belong to this session and are created
-- only when missing, so a second install in the same session keeps their rows. Each
-- batch's first line names it.
USE tempdb;
GO
-- tolvane:MSScript1/drop_old_objects
-- The snapshot batch's file statistics start afresh after an install; #xo_request_count2
-- is left over from older versions of the program.
IF OBJECT_ID(N'tempdb..#xo_dbfilestats', N'U') IS NOT NULL
    DROP TABLE #xo_dbfilestats;

IF OBJECT_ID(N'tempdb..#xo_request_count2', N'U') IS NOT NULL
    DROP TABLE #xo_request_count2;

IF OBJECT_ID(N'tempdb.dbo.zyn_fn_MSecTohhmmss') IS NOT NULL
    DROP FUNCTION dbo.zyn_fn_MSecTohhmmss;
GO
-- tolvane:MSScript1/zyn_fn_MSecTohhmmss
-- Milliseconds as HH:MM:SS:mmm, with "<days>d " in front from one day on; up to 19
-- characters (99999 days), a longer text is cut.
CREATE FUNCTION dbo.zyn_fn_MSecTohhmmss (@i BIGINT)
RETURNS VARCHAR(19)
WITH ENCRYPTION
AS
BEGIN
    DECLARE @days    VARCHAR(20),
            @hours   VARCHAR(20),
            @minutes VARCHAR(20),
            @seconds VARCHAR(20),
            @millis  VARCHAR(20);

    IF @i IS NULL
        RETURN NULL;

    SET @days    = CASE WHEN @i / 86400000 >= 1 THEN CONVERT(VARCHAR(20), @i / 86400000) + 'd ' ELSE '' END;
    SET @hours   = CONVERT(VARCHAR(20), (@i % 86400000) / 3600000);
    SET @minutes = CONVERT(VARCHAR(20), (@i % 3600000) / 60000);
    SET @seconds = CONVERT(VARCHAR(20), (@i % 60000) / 1000);
    SET @millis  = CONVERT(VARCHAR(20), @i % 1000);

    RETURN LEFT(@days
                + CASE WHEN LEN(@hours) = 1 THEN '0' ELSE '' END + @hours + ':'
                + CASE WHEN LEN(@minutes) = 1 THEN '0' ELSE '' END + @minutes + ':'
                + CASE WHEN LEN(@seconds) = 1 THEN '0' ELSE '' END + @seconds + ':'
                + CASE LEN(@millis) WHEN 1 THEN '00' WHEN 2 THEN '0' ELSE '' END + @millis,
                19);
END;
GO
-- tolvane:MSScript1/wait_tables
-- The wait categories and the two snapshot tables of the wait procedures.
SET NOCOUNT ON;

IF OBJECT_ID(N'tempdb..#xo_wait_types', N'U') IS NULL
BEGIN
    DECLARE @error NVARCHAR(2048);

    -- One transaction for the table and its rows: after any failure the table does not
    -- exist, so the next install fills it again instead of keeping a partial one.
    BEGIN TRY
        BEGIN TRANSACTION;

        -- A wait type as wide as the server's own column: newer names exceed 45 characters.
        CREATE TABLE #xo_wait_types (
            category_name NVARCHAR(40) NOT NULL,
            wait_type     NVARCHAR(60) NOT NULL PRIMARY KEY,
            [ignore]      BIT          NOT NULL
        );

        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Backup',           N'BACKUP',                                0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Backup',           N'BACKUP_CLIENTLOCK',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Backup',           N'BACKUP_OPERATOR',                       0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Backup',           N'BACKUPBUFFER',                          0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Backup',           N'BACKUPIO',                              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Backup',           N'BACKUPTHREAD',                          0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Backup',           N'DISKIO_SUSPEND',                        0);

        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer I/O',       N'ASYNC_DISKPOOL_LOCK',                   0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer I/O',       N'ASYNC_IO_COMPLETION',                   0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer I/O',       N'FCB_REPLICA_READ',                      0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer I/O',       N'FCB_REPLICA_WRITE',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer I/O',       N'IO_COMPLETION',                         0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer I/O',       N'PAGEIOLATCH_DT',                        0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer I/O',       N'PAGEIOLATCH_EX',                        0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer I/O',       N'PAGEIOLATCH_KP',                        0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer I/O',       N'PAGEIOLATCH_NL',                        0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer I/O',       N'PAGEIOLATCH_SH',                        0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer I/O',       N'PAGEIOLATCH_UP',                        0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer I/O',       N'REPLICA_WRITES',                        0);

        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer Latch',     N'PAGELATCH_DT',                          0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer Latch',     N'PAGELATCH_EX',                          0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer Latch',     N'PAGELATCH_KP',                          0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer Latch',     N'PAGELATCH_NL',                          0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer Latch',     N'PAGELATCH_SH',                          0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer Latch',     N'PAGELATCH_UP',                          0);

        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Compilation',      N'RESOURCE_SEMAPHORE_MUTEX',              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Compilation',      N'RESOURCE_SEMAPHORE_QUERY_COMPILE',      0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Compilation',      N'RESOURCE_SEMAPHORE_SMALL_QUERY',        0);

        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Full Text Search', N'MSSEARCH',                              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Full Text Search', N'SOAP_READ',                             0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Full Text Search', N'SOAP_WRITE',                            0);

        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'SERVER_IDLE_CHECK',                     1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'ONDEMAND_TASK_QUEUE',                   1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'SNI_HTTP_ACCEPT',                       1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'SLEEP_BPOOL_FLUSH',                     1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'SLEEP_DBSTARTUP',                       1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'SLEEP_DCOMSTARTUP',                     1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'SLEEP_MSDBSTARTUP',                     1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'SLEEP_SYSTEMTASK',                      1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'SLEEP_TASK',                            1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'SLEEP_TEMPDBSTARTUP',                   1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'WAIT_FOR_RESULTS',                      1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'WAITFOR_TASKSHUTDOWN',                  1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'SQLTRACE_BUFFER_FLUSH',                 1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'TRACEWRITE',                            1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'XE_DISPATCHER_WAIT',                    1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'XE_TIMER_EVENT',                        1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'REQUEST_FOR_DEADLOCK_SEARCH',           1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'RESOURCE_QUEUE',                        1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'LOGMGR_QUEUE',                          1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'KSOURCE_WAKEUP',                        1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'LAZYWRITER_SLEEP',                      1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'BROKER_EVENTHANDLER',                   1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'BROKER_TRANSMITTER',                    1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'CHECKPOINT_QUEUE',                      1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'CHKPT',                                 1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'BROKER_RECEIVE_WAITFOR',                1);

        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Latch',            N'DEADLOCK_ENUM_MUTEX',                   0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Latch',            N'LATCH_DT',                              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Latch',            N'LATCH_EX',                              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Latch',            N'LATCH_KP',                              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Latch',            N'LATCH_NL',                              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Latch',            N'LATCH_SH',                              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Latch',            N'LATCH_UP',                              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Latch',            N'INDEX_USAGE_STATS_MUTEX',               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Latch',            N'VIEW_DEFINITION_MUTEX',                 0);

        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_BU',                              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_IS',                              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_IU',                              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_IX',                              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RIn_NL',                          0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RIn_S',                           0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RIn_U',                           0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RIn_X',                           0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RS_S',                            0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RS_U',                            0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RX_S',                            0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RX_U',                            0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RX_X',                            0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_S',                               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_SCH_M',                           0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_SCH_S',                           0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_SIU',                             0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_SIX',                             0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_U',                               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_UIX',                             0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_X',                               0);

        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Logging',          N'LOGBUFFER',                             0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Logging',          N'LOGMGR',                                0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Logging',          N'LOGMGR_FLUSH',                          0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Logging',          N'LOGMGR_RESERVE_APPEND',                 0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Logging',          N'WRITELOG',                              0);

        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Memory',           N'UTIL_PAGE_ALLOC',                       0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Memory',           N'SOS_RESERVEDMEMBLOCKLIST',              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Memory',           N'SOS_VIRTUALMEMORY_LOW',                 0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Memory',           N'LOWFAIL_MEMMGR_QUEUE',                  0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Memory',           N'RESOURCE_SEMAPHORE',                    0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Memory',           N'CMEMTHREAD',                            0);

        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Network I/O',      N'NET_WAITFOR_PACKET',                    0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Network I/O',      N'OLEDB',                                 0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Network I/O',      N'MSQL_DQ',                               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Network I/O',      N'DTC_STATE',                             0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Network I/O',      N'DBMIRROR_SEND',                         0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Network I/O',      N'ASYNC_NETWORK_IO',                      0);

        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'ABR',                                   0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'BROKER_REGISTERALLENDPOINTS',           0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'BROKER_SHUTDOWN',                       0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'BROKER_TASK_STOP',                      1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'BAD_PAGE_PROCESS',                      0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'BROKER_CONNECTION_RECEIVE_TASK',        0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'BROKER_ENDPOINT_STATE_MUTEX',           0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'BUILTIN_HASHKEY_MUTEX',                 0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'CHECK_PRINT_RECORD',                    0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'BROKER_INIT',                           0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'BROKER_MASTERSTART',                    0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'CURSOR',                                0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'CURSOR_ASYNC',                          0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'DBMIRROR_WORKER_QUEUE',                 0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'DBMIRRORING_CMD',                       0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'DBTABLE',                               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'DAC_INIT',                              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'DBCC_COLUMN_TRANSLATION_CACHE',         0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'DBMIRROR_DBM_EVENT',                    0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'DBMIRROR_DBM_MUTEX',                    0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'DBMIRROR_EVENTS_QUEUE',                 0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'DEADLOCK_TASK_SEARCH',                  0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'DEBUG',                                 0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'DISABLE_VERSIONING',                    0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'DLL_LOADING_MUTEX',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'DROPTEMP',                              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'DUMP_LOG_COORDINATOR',                  0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'DUMP_LOG_COORDINATOR_QUEUE',            0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'DUMPTRIGGER',                           0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'EC',                                    0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'EE_PMOLOCK',                            0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'EE_SPECPROC_MAP_INIT',                  0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'ENABLE_VERSIONING',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'ERROR_REPORTING_MANAGER',               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'FSAGENT',                               1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'FT_RESTART_CRAWL',                      0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'FT_RESUME_CRAWL',                       0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'FULLTEXT GATHERER',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'GUARDIAN',                              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'HTTP_ENDPOINT_COLLCREATE',              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'HTTP_ENUMERATION',                      0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'HTTP_START',                            0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'IMP_IMPORT_MUTEX',                      0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'IMPPROV_IOWAIT',                        0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'EXECUTION_PIPE_EVENT_INTERNAL',         0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'FAILPOINT',                             0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'INTERNAL_TESTING',                      0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'IO_AUDIT_MUTEX',                        0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'KTM_ENLISTMENT',                        0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'KTM_RECOVERY_MANAGER',                  0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'KTM_RECOVERY_RESOLUTION',               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'MSQL_SYNC_PIPE',                        0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'MIRROR_SEND_MESSAGE',                   0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'MISCELLANEOUS',                         0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'MSQL_XP',                               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'REQUEST_DISPENSER_PAUSE',               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'PARALLEL_BACKUP_QUEUE',                 0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'PRINT_ROLLBACK_PROGRESS',               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'QNMANAGER_ACQUIRE',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'QPJOB_KILL',                            0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'QPJOB_WAITFOR_ABORT',                   0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'QRY_MEM_GRANT_INFO_MUTEX',              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'QUERY_ERRHDL_SERVICE_DONE',             0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'QUERY_EXECUTION_INDEX_SORT_EVENT_OPEN', 0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'QUERY_NOTIFICATION_MGR_MUTEX',          0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'QUERY_NOTIFICATION_SUBSCRIPTION_MUTEX', 0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'QUERY_NOTIFICATION_TABLE_MGR_MUTEX',    0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'QUERY_NOTIFICATION_UNITTEST_MUTEX',     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'QUERY_OPTIMIZER_PRINT_MUTEX',           0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'QUERY_REMOTE_BRICKS_DONE',              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'QUERY_TRACEOUT',                        0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'RECOVER_CHANGEDB',                      0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'REPL_CACHE_ACCESS',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'REPL_SCHEMA_ACCESS',                    0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SOSHOST_EVENT',                         0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SOSHOST_INTERNAL',                      0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SOSHOST_MUTEX',                         0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SOSHOST_RWLOCK',                        0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SOSHOST_SEMAPHORE',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SOSHOST_SLEEP',                         0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SOSHOST_TRACELOCK',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SOSHOST_WAITFORDONE',                   0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SHUTDOWN',                              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SOS_CALLBACK_REMOVAL',                  0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SOS_DISPATCHER_MUTEX',                  0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SOS_LOCALALLOCATORLIST',                0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SOS_OBJECT_STORE_DESTROY_MUTEX',        0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SOS_PROCESS_AFFINITY_MUTEX',            0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SNI_CRITICAL_SECTION',                  0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SNI_HTTP_WAITFOR_0_DISCON',             0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SNI_LISTENER_ACCESS',                   0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SNI_TASK_COMPLETION',                   0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SEC_DROP_TEMP_KEY',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SEQUENTIAL_GUID',                       0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'VIA_ACCEPT',                            0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SOS_STACKSTORE_INIT_MUTEX',             0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SOS_SYNC_TASK_ENQUEUE_EVENT',           0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SQLSORT_NORMMUTEX',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SQLSORT_SORTMUTEX',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'WAITSTAT_MUTEX',                        0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'WCC',                                   0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'WORKTBL_DROP',                          0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SQLTRACE_LOCK',                         0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SQLTRACE_SHUTDOWN',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SQLTRACE_WAIT_ENTRIES',                 0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'SRVPROC_SHUTDOWN',                      0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'TEMPOBJ',                               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'THREADPOOL',                            1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'TIMEPRIV_TIMEPERIOD',                   0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'XE_TIMER_MUTEX',                        0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'XE_TIMER_TASK_DONE',                    0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'XE_BUFFERMGR_ALLPROCECESSED_EVENT',     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'XE_BUFFERMGR_FREEBUF_EVENT',            0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'XE_DISPATCHER_JOIN',                    0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'XE_MODULEMGR_SYNC',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'XE_OLS_LOCK',                           0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'XE_SERVICES_MUTEX',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'XE_SESSION_CREATE_SYNC',                0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'XE_SESSION_SYNC',                       0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Other',            N'XE_STM_CREATE',                         0);

        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Parallelism',      N'EXCHANGE',                              1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Parallelism',      N'EXECSYNC',                              1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Parallelism',      N'CXPACKET',                              1);

        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'SQLCLR',           N'CLR_AUTO_EVENT',                        1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'SQLCLR',           N'CLR_CRST',                              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'SQLCLR',           N'CLR_JOIN',                              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'SQLCLR',           N'CLR_MANUAL_EVENT',                      1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'SQLCLR',           N'CLR_MEMORY_SPY',                        0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'SQLCLR',           N'CLR_MONITOR',                           0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'SQLCLR',           N'CLR_RWLOCK_READER',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'SQLCLR',           N'CLR_RWLOCK_WRITER',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'SQLCLR',           N'CLR_SEMAPHORE',                         0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'SQLCLR',           N'CLR_TASK_START',                        0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'SQLCLR',           N'CLRHOST_STATE_ACCESS',                  0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'SQLCLR',           N'ASSEMBLY_LOAD',                         0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'SQLCLR',           N'FS_GARBAGE_COLLECTOR_SHUTDOWN',         0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'SQLCLR',           N'SQLCLR_APPDOMAIN',                      0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'SQLCLR',           N'SQLCLR_ASSEMBLY',                       0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'SQLCLR',           N'SQLCLR_DEADLOCK_DETECTION',             0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'SQLCLR',           N'SQLCLR_QUANTUM_PUNISHMENT',             0);

        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Transaction',      N'TRAN_MARKLATCH_DT',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Transaction',      N'TRAN_MARKLATCH_EX',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Transaction',      N'TRAN_MARKLATCH_KP',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Transaction',      N'TRAN_MARKLATCH_NL',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Transaction',      N'TRAN_MARKLATCH_SH',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Transaction',      N'TRAN_MARKLATCH_UP',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Transaction',      N'TRANSACTION_MUTEX',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Transaction',      N'XACT_OWN_TRANSACTION',                  0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Transaction',      N'XACT_RECLAIM_SESSION',                  0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Transaction',      N'XACTLOCKINFO',                          0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Transaction',      N'XACTWORKSPACE_MUTEX',                   0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Transaction',      N'DTC_TMDOWN_REQUEST',                    0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Transaction',      N'DTC_WAITFOR_OUTCOME',                   0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Transaction',      N'MSQL_XACT_MGR_MUTEX',                   0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Transaction',      N'MSQL_XACT_MUTEX',                       0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Transaction',      N'DTC',                                   0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Transaction',      N'DTC_ABORT_REQUEST',                     0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Transaction',      N'DTC_RESOLVE',                           0);

        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'User Waits',       N'WAITFOR',                               1);

        -- Wait types of SQL Server 2012 and later. Background waits that only sleep are
        -- ignored with the idle ones, and CXCONSUMER and the CXSYNC waits as their sibling
        -- CXPACKET is.
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'QDS_PERSIST_TASK_MAIN_LOOP_SLEEP',      1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'QDS_ASYNC_QUEUE',                       1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'QDS_CLEANUP_STALE_QUERIES_TASK_MAIN_LOOP_SLEEP', 1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'QDS_SHUTDOWN_QUEUE',                    1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'DIRTY_PAGE_POLL',                       1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'SP_SERVER_DIAGNOSTICS_SLEEP',           1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'SOS_WORK_DISPATCHER',                   1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'HADR_WORK_QUEUE',                       1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'HADR_FILESTREAM_IOMGR_IOCOMPLETION',    1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'HADR_CLUSAPI_CALL',                     1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'HADR_TIMER_TASK',                       1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'HADR_LOGCAPTURE_WAIT',                  1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'XE_LIVE_TARGET_TVF',                    1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'PWAIT_ALL_COMPONENTS_INITIALIZED',      1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'PWAIT_DIRECTLOGCONSUMER_GETNEXT',       1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'PREEMPTIVE_XE_GETTARGETSTATE',          1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'PARALLEL_REDO_DRAIN_WORKER',            1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'PARALLEL_REDO_LOG_CACHE',               1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'PARALLEL_REDO_TRAN_LIST',               1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'PARALLEL_REDO_WORKER_SYNC',             1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'PARALLEL_REDO_WORKER_WAIT_WORK',        1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'REDO_THREAD_PENDING_WORK',              1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'WAIT_XTP_OFFLINE_CKPT_NEW_LOG',         1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'WAIT_XTP_HOST_WAIT',                    1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'MEMORY_ALLOCATION_EXT',                 1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'RESERVED_MEMORY_ALLOCATION_EXT',        1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',             N'RESOURCE_GOVERNOR_IDLE',                1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'SQLTRACE_INCREMENTAL_FLUSH_SLEEP',      1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'BROKER_TO_FLUSH',                       1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'FT_IFTS_SCHEDULER_IDLE_WAIT',           1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'FT_IFTSHC_MUTEX',                       1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'DISPATCHER_QUEUE_SEMAPHORE',            1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'PVS_PREALLOCATE',                       1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'PWAIT_EXTENSIBILITY_CLEANUP_TASK',      1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'XE_FILE_TARGET_TVF',                    1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'HADR_NOTIFICATION_DEQUEUE',             1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'WAIT_XTP_CKPT_CLOSE',                   1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'WAIT_XTP_RECOVERY',                     1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'SLEEP_MASTERDBREADY',                   1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'SLEEP_MASTERMDREADY',                   1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'SLEEP_MASTERUPGRADED',                  1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'UCS_SESSION_REGISTRATION',              1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'VDI_CLIENT_OTHER',                      1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'PREEMPTIVE_HADR_LEASE_MECHANISM',       1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'PREEMPTIVE_SP_SERVER_DIAGNOSTICS',      1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'PREEMPTIVE_XE_DISPATCHER',              1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Idle',          N'PARALLEL_REDO_TRAN_TURN',               1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Parallelism',      N'CXCONSUMER',                            1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Parallelism',   N'CXSYNC_PORT',                           1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Parallelism',   N'CXSYNC_CONSUMER',                       1);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer I/O',       N'WRITE_COMPLETION',                      0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Buffer I/O',       N'PREEMPTIVE_OS_WRITEFILEGATHER',         0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Compilation',      N'WAIT_ON_SYNC_STATISTICS_REFRESH',       0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Logging',          N'HADR_SYNC_COMMIT',                      0);
        -- Lock requests of online operations that wait at low priority.
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_BU_LOW_PRIORITY',                 0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_IS_LOW_PRIORITY',                 0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_IU_LOW_PRIORITY',                 0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_IX_LOW_PRIORITY',                 0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RIn_NL_LOW_PRIORITY',             0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RIn_S_LOW_PRIORITY',              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RIn_U_LOW_PRIORITY',              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RIn_X_LOW_PRIORITY',              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RS_S_LOW_PRIORITY',               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RS_U_LOW_PRIORITY',               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RX_S_LOW_PRIORITY',               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RX_U_LOW_PRIORITY',               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RX_X_LOW_PRIORITY',               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_S_LOW_PRIORITY',                  0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_SCH_M_LOW_PRIORITY',              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_SCH_S_LOW_PRIORITY',              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_SIU_LOW_PRIORITY',                0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_SIX_LOW_PRIORITY',                0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_U_LOW_PRIORITY',                  0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_UIX_LOW_PRIORITY',                0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_X_LOW_PRIORITY',                  0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_BU_ABORT_BLOCKERS',               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_IS_ABORT_BLOCKERS',               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_IU_ABORT_BLOCKERS',               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_IX_ABORT_BLOCKERS',               0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RIn_NL_ABORT_BLOCKERS',           0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RIn_S_ABORT_BLOCKERS',            0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RIn_U_ABORT_BLOCKERS',            0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RIn_X_ABORT_BLOCKERS',            0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RS_S_ABORT_BLOCKERS',             0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RS_U_ABORT_BLOCKERS',             0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RX_S_ABORT_BLOCKERS',             0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RX_U_ABORT_BLOCKERS',             0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_RX_X_ABORT_BLOCKERS',             0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_S_ABORT_BLOCKERS',                0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_SCH_M_ABORT_BLOCKERS',            0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_SCH_S_ABORT_BLOCKERS',            0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_SIU_ABORT_BLOCKERS',              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_SIX_ABORT_BLOCKERS',              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_U_ABORT_BLOCKERS',                0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_UIX_ABORT_BLOCKERS',              0);
        INSERT INTO #xo_wait_types (category_name, wait_type, [ignore]) VALUES (N'Lock',             N'LCK_M_X_ABORT_BLOCKERS',                0);

        COMMIT TRANSACTION;
    END TRY
    BEGIN CATCH
        IF @@TRANCOUNT > 0
            ROLLBACK TRANSACTION;
        SET @error = ERROR_MESSAGE();
        RAISERROR (N'%s', 16, 1, @error);
    END CATCH;
END;

IF OBJECT_ID(N'tempdb..#xo_wait_stats_snapshots', N'U') IS NULL
BEGIN
    CREATE TABLE #xo_wait_stats_snapshots (
        snapshot_id         BIGINT,
        collection_time     DATETIME,
        wait_type           NVARCHAR(120),
        waiting_tasks_count BIGINT,
        signal_wait_time_ms BIGINT,
        wait_time_ms        BIGINT,
        raw_wait_time_ms    BIGINT
    );
    CREATE CLUSTERED INDEX cidx ON #xo_wait_stats_snapshots (snapshot_id, wait_type);
END;

IF OBJECT_ID(N'tempdb..#xo_resource_mon_snap', N'U') IS NULL
BEGIN
    CREATE TABLE #xo_resource_mon_snap (
        previous_snapshot_id               BIGINT,
        current_snapshot_id                BIGINT,
        previous_collection_time           DATETIME,
        current_collection_time            DATETIME,
        interval_sec                       NUMERIC(20, 4),
        category_name                      NVARCHAR(40),
        wait_type                          NVARCHAR(60),
        interval_waiting_tasks_count       BIGINT,
        interval_resource_wait_time        BIGINT,
        interval_resource_signal_time      BIGINT,
        interval_wait_time_per_sec         BIGINT,
        interval_avg_waiter_count          NUMERIC(10, 1),
        resource_wait_time_cumulative      BIGINT,
        weighted_average_wait_time_per_sec BIGINT
    );
    CREATE CLUSTERED INDEX cidx ON #xo_resource_mon_snap (current_snapshot_id, wait_type);
END;
GO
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
GO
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
GO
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
GO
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
GO
-- tolvane:MSScript1/drop_zyn_dboverview
IF OBJECT_ID(N'tempdb.dbo.zyn_dboverview') IS NOT NULL
    DROP PROCEDURE dbo.zyn_dboverview;
GO
-- tolvane:MSScript1/zyn_dboverview
-- One row per database of the server: files, space, counts, last backups and options.
-- Databases that cannot be read (offline, restoring, no access) keep a row with defaults.
CREATE PROCEDURE dbo.zyn_dboverview
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON;

    DECLARE @dbname SYSNAME,
            @crdate VARCHAR(30),
            @sql    NVARCHAR(4000);

    DECLARE @file_results TABLE (
        file_type VARCHAR(4),
        total_mb  NUMERIC(18, 2),
        used_mb   NUMERIC(18, 2),
        free_mb   NUMERIC(18, 2),
        dbname    SYSNAME
    );

    DECLARE @file_stats TABLE (
        [file_id]     INT,
        file_group    INT,
        total_extents BIGINT,
        used_extents  BIGINT,
        logical_name  SYSNAME,
        physical_name NVARCHAR(520)
    );

    DECLARE @log_space TABLE (
        dbname             SYSNAME,
        log_size_mb        FLOAT,
        log_space_used_pct FLOAT,
        [status]           INT
    );

    DECLARE @overview TABLE (
        dbname            SYSNAME,
        creation_date     VARCHAR(30),
        table_count       INT,
        index_count       INT,
        user_count        INT,
        last_full_backup  DATETIME,
        last_diff_backup  DATETIME,
        last_tlog_backup  DATETIME,
        autoshrink        TINYINT,
        auto_create_stats TINYINT,
        auto_update_stats TINYINT,
        data_growth       INT,
        log_growth        INT
    );

    -- Data files, extent by extent (64 KB each), for every database this login can read.
    DECLARE data_cursor CURSOR LOCAL FAST_FORWARD FOR
        SELECT name
        FROM sys.sysdatabases
        WHERE HAS_DBACCESS(name) = 1
          AND CONVERT(NVARCHAR(128), DATABASEPROPERTYEX(name, 'Status'))
              NOT IN (N'RESTORING', N'RECOVERING', N'RECOVERY_PENDING', N'SUSPECT', N'EMERGENCY', N'OFFLINE');

    OPEN data_cursor;
    FETCH NEXT FROM data_cursor INTO @dbname;
    WHILE @@FETCH_STATUS = 0
    BEGIN
        SET @sql = N'USE ' + QUOTENAME(@dbname) + N' DBCC SHOWFILESTATS WITH NO_INFOMSGS';
        INSERT INTO @file_stats ([file_id], file_group, total_extents, used_extents, logical_name, physical_name)
        EXEC (@sql);

        INSERT INTO @file_results (file_type, total_mb, used_mb, free_mb, dbname)
        SELECT 'data',
               ROUND(total_extents * 64 / 1024.00, 2),
               ROUND(used_extents * 64 / 1024.00, 2),
               ROUND(total_extents * 64 / 1024.00, 2) - ROUND(used_extents * 64 / 1024.00, 2),
               @dbname
        FROM @file_stats;

        DELETE FROM @file_stats;
        FETCH NEXT FROM data_cursor INTO @dbname;
    END;
    CLOSE data_cursor;
    DEALLOCATE data_cursor;

    -- Log files of all databases at once.
    SET @sql = N'DBCC SQLPERF(LOGSPACE) WITH NO_INFOMSGS';
    INSERT INTO @log_space (dbname, log_size_mb, log_space_used_pct, [status])
    EXEC (@sql);

    INSERT INTO @file_results (file_type, total_mb, used_mb, free_mb, dbname)
    SELECT 'log',
           log_size_mb,
           log_space_used_pct / 100 * log_size_mb,
           log_size_mb - log_space_used_pct / 100 * log_size_mb,
           dbname
    FROM @log_space;

    -- Counts, backups and options, read inside each database. A database may have gone
    -- offline since the first pass: it then keeps only its name and creation date. Names
    -- reach the dynamic text only through QUOTENAME, never pasted as they are.
    DECLARE overview_cursor CURSOR LOCAL FAST_FORWARD FOR
        SELECT name,
               CONVERT(VARCHAR(30), crdate)
        FROM sys.sysdatabases
        WHERE HAS_DBACCESS(name) = 1
          AND CONVERT(NVARCHAR(128), DATABASEPROPERTYEX(name, 'Status'))
              NOT IN (N'RESTORING', N'RECOVERING', N'RECOVERY_PENDING', N'SUSPECT', N'EMERGENCY', N'OFFLINE');

    OPEN overview_cursor;
    FETCH NEXT FROM overview_cursor INTO @dbname, @crdate;
    WHILE @@FETCH_STATUS = 0
    BEGIN
        IF HAS_DBACCESS(@dbname) = 1
           AND CONVERT(NVARCHAR(128), DATABASEPROPERTYEX(@dbname, 'Status'))
               NOT IN (N'RESTORING', N'RECOVERING', N'RECOVERY_PENDING', N'SUSPECT', N'EMERGENCY', N'OFFLINE')
        BEGIN
            SET @sql = N'USE ' + QUOTENAME(@dbname) + N'
SELECT N' + QUOTENAME(@dbname, '''') + N',
       ' + QUOTENAME(@crdate, '''') + N',
       (SELECT COUNT(*) FROM sysobjects WHERE [type] IN (''U'', ''S'')),
       (SELECT COUNT(*) FROM sys.indexes WHERE index_id NOT IN (0, 1) AND name NOT LIKE ''_wa_%''),
       (SELECT COUNT(*) FROM sysusers WHERE (issqluser = 1 OR isntname = 1) AND [sid] IS NOT NULL),
       (SELECT MAX(backup_finish_date) FROM msdb..backupset
        WHERE [type] = ''D'' AND backup_finish_date IS NOT NULL AND database_name = N' + QUOTENAME(@dbname, '''') + N'),
       (SELECT MAX(backup_finish_date) FROM msdb..backupset
        WHERE [type] = ''I'' AND backup_finish_date IS NOT NULL AND database_name = N' + QUOTENAME(@dbname, '''') + N'),
       (SELECT MAX(backup_finish_date) FROM msdb..backupset
        WHERE [type] = ''L'' AND backup_finish_date IS NOT NULL AND database_name = N' + QUOTENAME(@dbname, '''') + N'),
       CONVERT(TINYINT, DATABASEPROPERTYEX(N' + QUOTENAME(@dbname, '''') + N', ''IsAutoShrink'')),
       CONVERT(TINYINT, DATABASEPROPERTYEX(N' + QUOTENAME(@dbname, '''') + N', ''IsAutoCreateStatistics'')),
       CONVERT(TINYINT, DATABASEPROPERTYEX(N' + QUOTENAME(@dbname, '''') + N', ''IsAutoUpdateStatistics'')),
       (SELECT MAX(growth) FROM sysfiles WHERE groupid <> 0),
       (SELECT MAX(growth) FROM sysfiles WHERE groupid = 0)';

            INSERT INTO @overview (dbname, creation_date, table_count, index_count, user_count,
                                   last_full_backup, last_diff_backup, last_tlog_backup,
                                   autoshrink, auto_create_stats, auto_update_stats, data_growth, log_growth)
            EXEC (@sql);
        END
        ELSE
            INSERT INTO @overview (dbname, creation_date)
            VALUES (@dbname, @crdate);

        FETCH NEXT FROM overview_cursor INTO @dbname, @crdate;
    END;
    CLOSE overview_cursor;
    DEALLOCATE overview_cursor;

    -- Every database gets a row; those read above carry their figures. A total of 0 gives
    -- no percentage rather than a division error that would lose the whole overview.
    SELECT d.name                                                               AS dbname,
           CONVERT(SYSNAME, DATABASEPROPERTYEX(d.name, 'Version'))              AS [version],
           CONVERT(SYSNAME, DATABASEPROPERTYEX(d.name, 'UserAccess'))           AS mode,
           o.creation_date                                                      AS dbcreationdate,
           f.filedrive,
           f.logicalname,
           f.recovery_model_desc,
           f.log_reuse_wait_desc,
           f.[compatibility_level],
           f.snapshot_isolation_state_desc,
           f.page_verify_option_desc                                            AS db_status,
           dat.total_mb                                                         AS totaldatamb,
           dat.used_mb                                                          AS useddatamb,
           dat.free_mb                                                          AS freedatamb,
           CONVERT(DECIMAL(10, 2), dat.used_mb / NULLIF(dat.total_mb, 0) * 100) AS percentdataused,
           lg.total_mb                                                          AS totallogmb,
           lg.used_mb                                                           AS usedlogmb,
           lg.free_mb                                                           AS freelogmb,
           CONVERT(DECIMAL(10, 2), lg.used_mb / NULLIF(lg.total_mb, 0) * 100)   AS percentlogused,
           o.table_count,
           o.index_count,
           o.user_count,
           ISNULL(CONVERT(VARCHAR(30), o.last_full_backup), 'NONE')             AS last_full_backup,
           ISNULL(CONVERT(VARCHAR(30), o.last_diff_backup), 'NONE')             AS last_diff_backup,
           ISNULL(CONVERT(VARCHAR(30), o.last_tlog_backup), 'NONE')             AS last_tlog_backup,
           CASE WHEN o.autoshrink = 1 THEN 'YES' ELSE 'NO' END                  AS autoshrink,
           CASE WHEN o.data_growth = 0 THEN 'NO' ELSE 'YES' END                 AS db_autogrow,
           CASE WHEN o.log_growth = 0 THEN 'NO' ELSE 'YES' END                  AS log_autogrow,
           CASE WHEN o.auto_create_stats = 1 THEN 'YES' ELSE 'NO' END           AS auto_create_stats,
           CASE WHEN o.auto_update_stats = 1 THEN 'YES' ELSE 'NO' END           AS auto_update_stats
    INTO #dbinfo
    FROM @overview AS o
    INNER JOIN (SELECT dbname,
                       SUM(total_mb) AS total_mb,
                       SUM(used_mb)  AS used_mb,
                       SUM(free_mb)  AS free_mb
                FROM @file_results
                WHERE file_type = 'data'
                GROUP BY dbname) AS dat
        ON dat.dbname = o.dbname
    INNER JOIN (SELECT dbname,
                       SUM(total_mb) AS total_mb,
                       SUM(used_mb)  AS used_mb,
                       SUM(free_mb)  AS free_mb
                FROM @file_results
                WHERE file_type = 'log'
                GROUP BY dbname) AS lg
        ON lg.dbname = o.dbname
    -- TYPE and .value keep names holding & or < as they are.
    INNER JOIN (SELECT db.name,
                       STUFF((SELECT N', ' + UPPER(LEFT(mf.physical_name, 3))
                              FROM sys.master_files AS mf
                              WHERE mf.database_id = db.database_id
                              ORDER BY mf.[file_id]
                              FOR XML PATH(''), TYPE).value('.', 'nvarchar(max)'), 1, 2, N'') AS filedrive,
                       STUFF((SELECT N', ' + mf.name
                              FROM sys.master_files AS mf
                              WHERE mf.database_id = db.database_id
                              ORDER BY mf.[file_id]
                              FOR XML PATH(''), TYPE).value('.', 'nvarchar(max)'), 1, 2, N'') AS logicalname,
                       db.recovery_model_desc,
                       db.log_reuse_wait_desc,
                       db.[compatibility_level],
                       db.snapshot_isolation_state_desc,
                       db.page_verify_option_desc
                FROM sys.databases AS db) AS f
        ON f.name = o.dbname
    RIGHT OUTER JOIN sys.databases AS d
        ON d.name = o.dbname;

    SELECT d.name                                                                 AS dbname,
           d.database_id                                                          AS dbid,
           i.[version],
           i.mode,
           i.dbcreationdate,
           i.filedrive,
           i.logicalname,
           i.recovery_model_desc,
           i.log_reuse_wait_desc,
           i.[compatibility_level],
           CASE WHEN d.is_read_committed_snapshot_on = 1 THEN 'YES' ELSE 'NO' END AS isoreadcommitted,
           i.snapshot_isolation_state_desc,
           i.db_status,
           i.totaldatamb,
           i.useddatamb,
           i.freedatamb,
           i.percentdataused,
           i.totallogmb,
           i.usedlogmb,
           i.freelogmb,
           i.percentlogused,
           i.table_count,
           i.index_count,
           i.user_count,
           i.last_full_backup,
           i.last_diff_backup,
           i.last_tlog_backup,
           i.autoshrink,
           i.db_autogrow,
           i.log_autogrow,
           i.auto_create_stats,
           i.auto_update_stats
    FROM sys.databases AS d
    LEFT OUTER JOIN #dbinfo AS i
        ON i.dbname = d.name;

    DROP TABLE #dbinfo;
END;
GO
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
GO
-- tolvane:MSScript1/fingerprint_table
-- The previous snapshot of zyn_get_querystats, kept between its calls in this session.
IF OBJECT_ID(N'tempdb..#zyn_fingerprint_stats_snapshots', N'U') IS NULL
BEGIN
    -- Handles stay VARBINARY: padded to a fixed length they no longer name their plan.
    CREATE TABLE #zyn_fingerprint_stats_snapshots (
        collection_time                   DATETIME,
        query_fingerprint                 BINARY(64),
        plan_fingerprint                  BINARY(64),
        plan_count                        INT,
        creation_time                     DATETIME,
        last_execution_time               DATETIME,
        execution_count                   BIGINT,
        total_worker_time_ms              BIGINT,
        min_worker_time_ms                BIGINT,
        max_worker_time_ms                BIGINT,
        total_physical_reads              BIGINT,
        min_physical_reads                BIGINT,
        max_physical_reads                BIGINT,
        total_logical_writes              BIGINT,
        min_logical_writes                BIGINT,
        max_logical_writes                BIGINT,
        total_logical_reads               BIGINT,
        min_logical_reads                 BIGINT,
        max_logical_reads                 BIGINT,
        total_clr_time                    BIGINT,
        min_clr_time                      BIGINT,
        max_clr_time                      BIGINT,
        total_elapsed_time_ms             BIGINT,
        min_elapsed_time_ms               BIGINT,
        max_elapsed_time_ms               BIGINT,
        total_completed_execution_time_ms BIGINT,
        sample_sql_handle                 VARBINARY(64),
        sample_plan_handle                VARBINARY(64),
        sample_statement_start_offset     INT,
        sample_statement_end_offset       INT,
        plan_count_rank                   INT,
        cpu_rank                          INT,
        physical_reads_rank               INT,
        logical_reads_rank                INT,
        logical_writes_rank               INT,
        max_duration_rank                 INT,
        execution_count_rank              INT,
        batch_text                        NVARCHAR(MAX),
        dbname                            NVARCHAR(128)
    );
    CREATE CLUSTERED INDEX cidx ON #zyn_fingerprint_stats_snapshots (collection_time, query_fingerprint, plan_fingerprint);
END;
GO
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
GO

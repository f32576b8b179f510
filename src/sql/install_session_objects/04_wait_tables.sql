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

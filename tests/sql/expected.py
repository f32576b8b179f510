"""What the checks of sqlcheck.py expect: the names the program binds to, the install
script's batches and the wait-category table."""

SCRIPT_RESOURCE = "MSScript1"
WAIT_TABLES_STEP = "wait_tables"

# The install script's batches in order: step name (after "-- tolvane:MSScript1/") and
# what the batch must do, as (parse-tree node, object name) pairs.
EXPECTED_BATCHES = [
    ("use_tempdb", [("use_statement", "tempdb")]),
    ("drop_old_objects", [("drop_table_statement", "#xo_dbfilestats"),
                          ("drop_table_statement", "#xo_request_count2"),
                          ("drop_function_statement", "zyn_fn_MSecTohhmmss")]),
    ("zyn_fn_MSecTohhmmss", [("create_function_statement", "zyn_fn_MSecTohhmmss")]),
    ("wait_tables", [("create_table_statement", "#xo_wait_types"),
                     ("create_table_statement", "#xo_wait_stats_snapshots"),
                     ("create_table_statement", "#xo_resource_mon_snap")]),
    ("drop_zyn_generate_waitstats", [("drop_procedure_statement", "zyn_generate_waitstats")]),
    ("zyn_generate_waitstats", [("create_procedure_statement", "zyn_generate_waitstats")]),
    ("run_zyn_generate_waitstats", [("execute_script_statement", "zyn_generate_waitstats")]),
    ("drop_zyn_get_waitstats", [("drop_procedure_statement", "zyn_get_waitstats")]),
    ("zyn_get_waitstats", [("create_procedure_statement", "zyn_get_waitstats")]),
    ("drop_zyn_get_waitstats_all", [("drop_procedure_statement", "zyn_get_waitstats_all")]),
    ("zyn_get_waitstats_all", [("create_procedure_statement", "zyn_get_waitstats_all")]),
    ("drop_zyn_avg_waiting_task", [("drop_procedure_statement", "zyn_avg_waiting_task")]),
    ("zyn_avg_waiting_task", [("create_procedure_statement", "zyn_avg_waiting_task")]),
    ("drop_zyn_dboverview", [("drop_procedure_statement", "zyn_dboverview")]),
    ("zyn_dboverview", [("create_procedure_statement", "zyn_dboverview")]),
    ("drop_zyn_expensiveqry", [("drop_procedure_statement", "zyn_expensiveqry")]),
    ("zyn_expensiveqry", [("create_procedure_statement", "zyn_expensiveqry")]),
    ("fingerprint_table", [("create_table_statement", "#zyn_fingerprint_stats_snapshots")]),
    ("drop_zyn_get_querystats", [("drop_procedure_statement", "zyn_get_querystats")]),
    ("zyn_get_querystats", [("create_procedure_statement", "zyn_get_querystats")]),
]

_WAIT_FIGURES = ["Wait Time (ms/sec)", "Recent Wait Time (ms/sec)", "Average Waiter Count",
                 "Cumulative Wait Time", "Avg Waiting Task"]

# Result columns the views bind to, by batch marker. The snapshot batch's 71 columns are
# read from the sample schema in src/sampling/sampleschema.cpp instead.
EXPECTED_RESULT_COLUMNS = {
    "MSQuery1": ["Server"],
    "dbQry": ["dbname"],
    "ServerDateQry": ["ServerDate", "SQLInstance", "ProductVersion"],
    "PermissionQry": ["HasViewServerState", "LoginName"],
    "SessionInputBufferQry": ["EventType", "Parameters", "EventInfo"],
    "DeadlockHistoryQry": ["EventTime", "EventSource", "DeadlockGraph"],
    "MSScript1/zyn_get_waitstats": ["collection_time", "Wait Category"] + _WAIT_FIGURES,
    "MSScript1/zyn_get_waitstats_all": ["Wait Category", "Wait Type"] + _WAIT_FIGURES,
    "MSScript1/zyn_avg_waiting_task": [
        "collection_time", "AvgWaitingTask", "Backup", "BufferIO", "BufferLatch", "Compilation",
        "FullTextSearch", "Idle", "Latch", "Lock", "Logging", "Memory", "NetworkIO", "Other",
        "Parallelism", "SQLCLR", "Transaction", "UserWaits"],
    "MSScript1/zyn_dboverview": [
        "dbname", "dbid", "version", "mode", "dbcreationdate", "filedrive", "logicalname",
        "recovery_model_desc", "log_reuse_wait_desc", "compatibility_level", "isoreadcommitted",
        "snapshot_isolation_state_desc", "db_status", "totaldatamb", "useddatamb", "freedatamb",
        "percentdataused", "totallogmb", "usedlogmb", "freelogmb", "percentlogused", "table_count",
        "index_count", "user_count", "last_full_backup", "last_diff_backup", "last_tlog_backup",
        "autoshrink", "db_autogrow", "log_autogrow", "auto_create_stats", "auto_update_stats"],
    "MSScript1/zyn_expensiveqry": [
        "DBName", "SchemaName", "TSQL", "execution_count", "CallsPerSecond", "total_IO", "avg_total_IO",
        "total_physical_reads", "avg_physical_read", "total_logical_reads", "avg_logical_read",
        "total_logical_writes", "avg_logical_writes", "total_cpu_time", "avg_cpu_time", "AvgWorkerTime",
        "TotalWorkerTime", "AvgElapsedTime", "max_logical_reads", "max_logical_writes", "AgeinCache"],
    "MSScript1/zyn_get_querystats": [
        "Query", "statement_text", "Executions/min", "CPU (ms/sec)", "Physical Reads/sec",
        "Logical Writes/sec", "Logical Reads/sec", "Average Duration (ms)", "Plan Count",
        "Database Name", "query_plan"],
}

# The wait-category table as it was first written: category, its number of rows, and its
# wait types; a trailing "*" marks a wait type whose ignore flag is 1. These 263 rows stay
# as they are; ADDED_WAIT_TYPES below come on top.
WAIT_CATEGORIES = [
    ("Backup", 7, [
        "BACKUP", "BACKUP_CLIENTLOCK", "BACKUP_OPERATOR", "BACKUPBUFFER", "BACKUPIO", "BACKUPTHREAD",
        "DISKIO_SUSPEND",
    ]),
    ("Buffer I/O", 12, [
        "ASYNC_DISKPOOL_LOCK", "ASYNC_IO_COMPLETION", "FCB_REPLICA_READ", "FCB_REPLICA_WRITE", "IO_COMPLETION",
        "PAGEIOLATCH_DT", "PAGEIOLATCH_EX", "PAGEIOLATCH_KP", "PAGEIOLATCH_NL", "PAGEIOLATCH_SH",
        "PAGEIOLATCH_UP", "REPLICA_WRITES",
    ]),
    ("Buffer Latch", 6, [
        "PAGELATCH_DT", "PAGELATCH_EX", "PAGELATCH_KP", "PAGELATCH_NL", "PAGELATCH_SH", "PAGELATCH_UP",
    ]),
    ("Compilation", 3, [
        "RESOURCE_SEMAPHORE_MUTEX", "RESOURCE_SEMAPHORE_QUERY_COMPILE", "RESOURCE_SEMAPHORE_SMALL_QUERY",
    ]),
    ("Full Text Search", 3, [
        "MSSEARCH", "SOAP_READ", "SOAP_WRITE",
    ]),
    ("Idle", 26, [
        "SERVER_IDLE_CHECK*", "ONDEMAND_TASK_QUEUE*", "SNI_HTTP_ACCEPT*", "SLEEP_BPOOL_FLUSH*",
        "SLEEP_DBSTARTUP*", "SLEEP_DCOMSTARTUP*", "SLEEP_MSDBSTARTUP*", "SLEEP_SYSTEMTASK*", "SLEEP_TASK*",
        "SLEEP_TEMPDBSTARTUP*", "WAIT_FOR_RESULTS*", "WAITFOR_TASKSHUTDOWN*", "SQLTRACE_BUFFER_FLUSH*",
        "TRACEWRITE*", "XE_DISPATCHER_WAIT*", "XE_TIMER_EVENT*", "REQUEST_FOR_DEADLOCK_SEARCH*",
        "RESOURCE_QUEUE*", "LOGMGR_QUEUE*", "KSOURCE_WAKEUP*", "LAZYWRITER_SLEEP*", "BROKER_EVENTHANDLER*",
        "BROKER_TRANSMITTER*", "CHECKPOINT_QUEUE*", "CHKPT*", "BROKER_RECEIVE_WAITFOR*",
    ]),
    ("Latch", 9, [
        "DEADLOCK_ENUM_MUTEX", "LATCH_DT", "LATCH_EX", "LATCH_KP", "LATCH_NL", "LATCH_SH", "LATCH_UP",
        "INDEX_USAGE_STATS_MUTEX", "VIEW_DEFINITION_MUTEX",
    ]),
    ("Lock", 21, [
        "LCK_M_BU", "LCK_M_IS", "LCK_M_IU", "LCK_M_IX", "LCK_M_RIn_NL", "LCK_M_RIn_S", "LCK_M_RIn_U",
        "LCK_M_RIn_X", "LCK_M_RS_S", "LCK_M_RS_U", "LCK_M_RX_S", "LCK_M_RX_U", "LCK_M_RX_X", "LCK_M_S",
        "LCK_M_SCH_M", "LCK_M_SCH_S", "LCK_M_SIU", "LCK_M_SIX", "LCK_M_U", "LCK_M_UIX", "LCK_M_X",
    ]),
    ("Logging", 5, [
        "LOGBUFFER", "LOGMGR", "LOGMGR_FLUSH", "LOGMGR_RESERVE_APPEND", "WRITELOG",
    ]),
    ("Memory", 6, [
        "UTIL_PAGE_ALLOC", "SOS_RESERVEDMEMBLOCKLIST", "SOS_VIRTUALMEMORY_LOW", "LOWFAIL_MEMMGR_QUEUE",
        "RESOURCE_SEMAPHORE", "CMEMTHREAD",
    ]),
    ("Network I/O", 6, [
        "NET_WAITFOR_PACKET", "OLEDB", "MSQL_DQ", "DTC_STATE", "DBMIRROR_SEND", "ASYNC_NETWORK_IO",
    ]),
    ("Other", 120, [
        "ABR", "BROKER_REGISTERALLENDPOINTS", "BROKER_SHUTDOWN", "BROKER_TASK_STOP*", "BAD_PAGE_PROCESS",
        "BROKER_CONNECTION_RECEIVE_TASK", "BROKER_ENDPOINT_STATE_MUTEX", "BUILTIN_HASHKEY_MUTEX",
        "CHECK_PRINT_RECORD", "BROKER_INIT", "BROKER_MASTERSTART", "CURSOR", "CURSOR_ASYNC",
        "DBMIRROR_WORKER_QUEUE", "DBMIRRORING_CMD", "DBTABLE", "DAC_INIT", "DBCC_COLUMN_TRANSLATION_CACHE",
        "DBMIRROR_DBM_EVENT", "DBMIRROR_DBM_MUTEX", "DBMIRROR_EVENTS_QUEUE", "DEADLOCK_TASK_SEARCH", "DEBUG",
        "DISABLE_VERSIONING", "DLL_LOADING_MUTEX", "DROPTEMP", "DUMP_LOG_COORDINATOR",
        "DUMP_LOG_COORDINATOR_QUEUE", "DUMPTRIGGER", "EC", "EE_PMOLOCK", "EE_SPECPROC_MAP_INIT",
        "ENABLE_VERSIONING", "ERROR_REPORTING_MANAGER", "FSAGENT*", "FT_RESTART_CRAWL", "FT_RESUME_CRAWL",
        "FULLTEXT GATHERER", "GUARDIAN", "HTTP_ENDPOINT_COLLCREATE", "HTTP_ENUMERATION", "HTTP_START",
        "IMP_IMPORT_MUTEX", "IMPPROV_IOWAIT", "EXECUTION_PIPE_EVENT_INTERNAL", "FAILPOINT", "INTERNAL_TESTING",
        "IO_AUDIT_MUTEX", "KTM_ENLISTMENT", "KTM_RECOVERY_MANAGER", "KTM_RECOVERY_RESOLUTION", "MSQL_SYNC_PIPE",
        "MIRROR_SEND_MESSAGE", "MISCELLANEOUS", "MSQL_XP", "REQUEST_DISPENSER_PAUSE", "PARALLEL_BACKUP_QUEUE",
        "PRINT_ROLLBACK_PROGRESS", "QNMANAGER_ACQUIRE", "QPJOB_KILL", "QPJOB_WAITFOR_ABORT",
        "QRY_MEM_GRANT_INFO_MUTEX", "QUERY_ERRHDL_SERVICE_DONE", "QUERY_EXECUTION_INDEX_SORT_EVENT_OPEN",
        "QUERY_NOTIFICATION_MGR_MUTEX", "QUERY_NOTIFICATION_SUBSCRIPTION_MUTEX",
        "QUERY_NOTIFICATION_TABLE_MGR_MUTEX", "QUERY_NOTIFICATION_UNITTEST_MUTEX",
        "QUERY_OPTIMIZER_PRINT_MUTEX", "QUERY_REMOTE_BRICKS_DONE", "QUERY_TRACEOUT", "RECOVER_CHANGEDB",
        "REPL_CACHE_ACCESS", "REPL_SCHEMA_ACCESS", "SOSHOST_EVENT", "SOSHOST_INTERNAL", "SOSHOST_MUTEX",
        "SOSHOST_RWLOCK", "SOSHOST_SEMAPHORE", "SOSHOST_SLEEP", "SOSHOST_TRACELOCK", "SOSHOST_WAITFORDONE",
        "SHUTDOWN", "SOS_CALLBACK_REMOVAL", "SOS_DISPATCHER_MUTEX", "SOS_LOCALALLOCATORLIST",
        "SOS_OBJECT_STORE_DESTROY_MUTEX", "SOS_PROCESS_AFFINITY_MUTEX", "SNI_CRITICAL_SECTION",
        "SNI_HTTP_WAITFOR_0_DISCON", "SNI_LISTENER_ACCESS", "SNI_TASK_COMPLETION", "SEC_DROP_TEMP_KEY",
        "SEQUENTIAL_GUID", "VIA_ACCEPT", "SOS_STACKSTORE_INIT_MUTEX", "SOS_SYNC_TASK_ENQUEUE_EVENT",
        "SQLSORT_NORMMUTEX", "SQLSORT_SORTMUTEX", "WAITSTAT_MUTEX", "WCC", "WORKTBL_DROP", "SQLTRACE_LOCK",
        "SQLTRACE_SHUTDOWN", "SQLTRACE_WAIT_ENTRIES", "SRVPROC_SHUTDOWN", "TEMPOBJ", "THREADPOOL*",
        "TIMEPRIV_TIMEPERIOD", "XE_TIMER_MUTEX", "XE_TIMER_TASK_DONE", "XE_BUFFERMGR_ALLPROCECESSED_EVENT",
        "XE_BUFFERMGR_FREEBUF_EVENT", "XE_DISPATCHER_JOIN", "XE_MODULEMGR_SYNC", "XE_OLS_LOCK",
        "XE_SERVICES_MUTEX", "XE_SESSION_CREATE_SYNC", "XE_SESSION_SYNC", "XE_STM_CREATE",
    ]),
    ("Parallelism", 3, [
        "EXCHANGE*", "EXECSYNC*", "CXPACKET*",
    ]),
    ("SQLCLR", 17, [
        "CLR_AUTO_EVENT*", "CLR_CRST", "CLR_JOIN", "CLR_MANUAL_EVENT*", "CLR_MEMORY_SPY", "CLR_MONITOR",
        "CLR_RWLOCK_READER", "CLR_RWLOCK_WRITER", "CLR_SEMAPHORE", "CLR_TASK_START", "CLRHOST_STATE_ACCESS",
        "ASSEMBLY_LOAD", "FS_GARBAGE_COLLECTOR_SHUTDOWN", "SQLCLR_APPDOMAIN", "SQLCLR_ASSEMBLY",
        "SQLCLR_DEADLOCK_DETECTION", "SQLCLR_QUANTUM_PUNISHMENT",
    ]),
    ("Transaction", 18, [
        "TRAN_MARKLATCH_DT", "TRAN_MARKLATCH_EX", "TRAN_MARKLATCH_KP", "TRAN_MARKLATCH_NL", "TRAN_MARKLATCH_SH",
        "TRAN_MARKLATCH_UP", "TRANSACTION_MUTEX", "XACT_OWN_TRANSACTION", "XACT_RECLAIM_SESSION",
        "XACTLOCKINFO", "XACTWORKSPACE_MUTEX", "DTC_TMDOWN_REQUEST", "DTC_WAITFOR_OUTCOME",
        "MSQL_XACT_MGR_MUTEX", "MSQL_XACT_MUTEX", "DTC", "DTC_ABORT_REQUEST", "DTC_RESOLVE",
    ]),
    ("User Waits", 1, [
        "WAITFOR*",
    ]),
]


_LOCK_MODES = ["BU", "IS", "IU", "IX", "RIn_NL", "RIn_S", "RIn_U", "RIn_X", "RS_S", "RS_U", "RX_S", "RX_U",
               "RX_X", "S", "SCH_M", "SCH_S", "SIU", "SIX", "U", "UIX", "X"]

# Wait types of newer servers, added to the table in the same notation.
ADDED_WAIT_TYPES = [
    ("Idle", 27, [
        "QDS_PERSIST_TASK_MAIN_LOOP_SLEEP*", "QDS_ASYNC_QUEUE*", "QDS_CLEANUP_STALE_QUERIES_TASK_MAIN_LOOP_SLEEP*",
        "QDS_SHUTDOWN_QUEUE*", "DIRTY_PAGE_POLL*", "SP_SERVER_DIAGNOSTICS_SLEEP*", "SOS_WORK_DISPATCHER*",
        "HADR_WORK_QUEUE*", "HADR_FILESTREAM_IOMGR_IOCOMPLETION*", "HADR_CLUSAPI_CALL*", "HADR_TIMER_TASK*",
        "HADR_LOGCAPTURE_WAIT*", "XE_LIVE_TARGET_TVF*", "PWAIT_ALL_COMPONENTS_INITIALIZED*",
        "PWAIT_DIRECTLOGCONSUMER_GETNEXT*", "PREEMPTIVE_XE_GETTARGETSTATE*", "PARALLEL_REDO_DRAIN_WORKER*",
        "PARALLEL_REDO_LOG_CACHE*", "PARALLEL_REDO_TRAN_LIST*", "PARALLEL_REDO_WORKER_SYNC*",
        "PARALLEL_REDO_WORKER_WAIT_WORK*", "REDO_THREAD_PENDING_WORK*", "WAIT_XTP_OFFLINE_CKPT_NEW_LOG*",
        "WAIT_XTP_HOST_WAIT*", "MEMORY_ALLOCATION_EXT*", "RESERVED_MEMORY_ALLOCATION_EXT*", "RESOURCE_GOVERNOR_IDLE*",
    ]),
    # Benign background sleeps and queues of SQL Server 2016-2022, which would otherwise top
    # the wait detail of an idle server.
    ("Idle", 20, [
        "SQLTRACE_INCREMENTAL_FLUSH_SLEEP*", "BROKER_TO_FLUSH*", "FT_IFTS_SCHEDULER_IDLE_WAIT*", "FT_IFTSHC_MUTEX*",
        "DISPATCHER_QUEUE_SEMAPHORE*", "PVS_PREALLOCATE*", "PWAIT_EXTENSIBILITY_CLEANUP_TASK*",
        "XE_FILE_TARGET_TVF*", "HADR_NOTIFICATION_DEQUEUE*", "WAIT_XTP_CKPT_CLOSE*", "WAIT_XTP_RECOVERY*",
        "SLEEP_MASTERDBREADY*", "SLEEP_MASTERMDREADY*", "SLEEP_MASTERUPGRADED*", "UCS_SESSION_REGISTRATION*",
        "VDI_CLIENT_OTHER*", "PREEMPTIVE_HADR_LEASE_MECHANISM*", "PREEMPTIVE_SP_SERVER_DIAGNOSTICS*",
        "PREEMPTIVE_XE_DISPATCHER*", "PARALLEL_REDO_TRAN_TURN*",
    ]),
    ("Parallelism", 3, ["CXCONSUMER*", "CXSYNC_PORT*", "CXSYNC_CONSUMER*"]),
    ("Buffer I/O", 2, ["WRITE_COMPLETION", "PREEMPTIVE_OS_WRITEFILEGATHER"]),
    ("Compilation", 1, ["WAIT_ON_SYNC_STATISTICS_REFRESH"]),
    ("Logging", 1, ["HADR_SYNC_COMMIT"]),
    ("Lock", 42, [f"LCK_M_{mode}_{variant}" for variant in ("LOW_PRIORITY", "ABORT_BLOCKERS")
                  for mode in _LOCK_MODES]),
]

# Wait types the table does not list are reported under this category, by the detail only.
UNCATEGORISED = "Uncategorised"

# The server's width of a wait type (sys.dm_os_wait_stats.wait_type is nvarchar(60)): every
# table that holds one must take it whole, listed or not.
WAIT_TYPE_WIDTH = 60
WAIT_TYPE_TABLES = ["#xo_wait_types", "#xo_resource_mon_snap"]


def _rows(categories):
    rows = []
    for category, count, names in categories:
        if len(names) != count:
            raise ValueError(f"{category}: {len(names)} wait types listed, {count} expected")
        rows.extend((category, name.rstrip("*"), 1 if name.endswith("*") else 0) for name in names)
    return rows


def _wait_rows():
    original = _rows(WAIT_CATEGORIES)
    if len(original) != 263 or len({r[1] for r in original}) != len(original):
        raise ValueError("the first wait-category table must hold 263 distinct wait types")
    rows = original + _rows(ADDED_WAIT_TYPES)
    if len({r[1] for r in rows}) != len(rows):
        raise ValueError("a wait type is listed twice")
    if {r[0] for r in rows} != {c for c, _, _ in WAIT_CATEGORIES} or UNCATEGORISED in {r[0] for r in rows}:
        raise ValueError("the added wait types must stay in the 16 categories")
    return rows


EXPECTED_WAIT_TYPES = _wait_rows()

# The database-analysis queries, sent on the analysis connection in the chosen database.
_USAGE_FLAGS = ["is_unique", "is_primary_key", "is_unique_constraint", "ignore_dup_key", "is_padded",
                "is_disabled", "is_hypothetical", "allow_row_locks", "allow_page_locks", "has_filter"]
EXPECTED_RESULT_COLUMNS.update({
    "TableQry": [
        "objectid", "objectname", "type_desc", "row_count", "total_mb", "index_mb", "lob_data_mb", "data_mb",
        "index_count", "xml_index_count", "stats_count", "hypothetical"],
    "IndexUsageQry": [
        "schema_id", "schema_name", "object_id", "object_name", "index_id", "filegroup_name",
        "stats_update_date", "index_name", "Rows", "SizeMB", "IndexDepth", "type", "type_desc",
        "fill_factor"] + _USAGE_FLAGS + [
        "filter_definition", "index_columns_key", "index_columns_include",
        "user_seeks", "user_scans", "user_lookups", "user_updates",
        "last_user_seek", "last_user_scan", "last_user_lookup", "last_user_update",
        "system_seeks", "system_scans", "system_lookups", "system_updates",
        "last_system_seek", "last_system_scan", "last_system_lookup", "last_system_update", "Score"],
    "IndexMissingQry": [
        "object_id", "index_id", "type_desc", "object_name", "type", "Rows", "SizeMB", "equality_columns",
        "inequality_columns", "included_columns", "unique_compiles", "user_seeks", "user_scans",
        "avg_total_user_cost", "avg_user_impact", "last_user_seek", "last_user_scan", "system_seeks",
        "system_scans", "avg_total_system_cost", "avg_system_impact", "last_system_seek", "last_system_scan",
        "Score", "schema_name"],
    "IndexFragmentationQry": [
        "SchemaName", "TableName", "IndexName", "IndexType", "Avg_Fragmentation_In_Percent", "ToDo",
        "stats_update_date", "Partitioned", "FileGroupName", "PartitionNumber", "PartitionRows",
        "Fragment_Count", "Avg_Fragment_Size_In_Pages", "Page_Count", "PartitionLowerBoundaryValue",
        "PartitionUpperBoundaryValue", "PartitionRange", "PartitionFunction", "PartitionScheme"],
    "KillCandidateQry": [
        "SessionID", "IsUserProcess", "IsOwnProcess", "LoginName", "HostName", "ProgramName", "DatabaseName",
        "Status", "OpenTransactions", "StatementText"],
    "IndexActionQry": [
        "schema_id", "schema_name", "filegroup_name", "object_id", "table_name", "index_id", "index_name",
        "is_unique", "type_desc", "partition_number", "reserved_page_count", "size_in_mb",
        "buffered_page_count", "buffer_mb", "row_count", "user_seeks", "user_scans", "user_lookups",
        "row_lock_count", "row_lock_wait_count", "row_lock_wait_in_ms", "row_block_pct",
        "avg_row_lock_waits_ms", "indexed_columns", "included_columns", "page_latch_wait_count",
        "page_latch_wait_in_ms", "Avg_page_latch_wait_in_ms", "page_io_latch_wait_count",
        "page_io_latch_wait_in_ms", "avg_page_io_latch_wait_in_ms", "page_lock_count", "Page_lock_percent",
        "page_lock_wait_in_ms", "Avg_page_lock_wait_ms", "index_lock_promotion_attempt_count",
        "index_lock_promotion_count", "leaf_allocation_count", "nonleaf_allocation_count",
        "page_compression_attempt_count", "page_compression_success_count"],
})

# The session, blocking and server-information queries.
_ACTIVE_HEAD = [
    "Score", "SessionID", "BlockedBySessionID", "percent_complete", "wait_resource", "DatabaseID",
    "DatabaseName", "WaitType", "TotalPhysicalIOMB", "MemoryUseKB", "GrantedQueryMemoryKB", "OpenTransactions",
    "OpenResultsets", "LoginName", "LoginTime", "LastRequestStartTime", "HostName", "NetAddress", "ProgramName",
    "ClientInterfaceName", "Command", "WaitTime", "CPUTime", "ElapsedTime", "Reads", "Writes", "LogicalReads",
    "PendingIOCount", "RowCount", "BatchText", "StatementText"]
_ACTIVE_TAIL = [
    "TransactionBeginTime", "TransactionStatus", "TransactionIsolationLevel", "IsUserTransaction",
    "TransactionType", "TransactionState", "EnlistCount"]
_SERVER_COLUMNS = [
    "Version", "LogicalCPUs", "PhysicalCPUs", "TotalPhysMemMb", "AvailPhysMemMb", "TargetMemoryMB",
    "CurrentMemoryMB", "FreeMemoryMB", "max_workers_count", "os_error_mode", "os_priority_class",
    "scheduler_count", "scheduler_total_count", "sqlserver_start_time", "NUMA_info", "NUMA_node_count",
    "MasterDBLogPath", "MasterDBPath", "ErrorLogPath", "MaxPrecision", "RootDirectory", "VersionString",
    "Edition", "ProductLevel", "IsSingleUser", "EngineEdition", "ResourceVersionString",
    "ResourceLastUpdateDateTime", "BuildClrVersionString", "ComputerNamePhysicalNetBIOS", "IsCaseSensitive",
    "IsFullTextInstalled", "CollationID", "ComparisonStyle", "SqlCharSet", "SqlCharSetName", "SqlSortOrder",
    "SqlSortOrderName", "IsClustered", "ServerName", "InstanceName", "Collation", "NodeName", "DriveName",
    "tmpDataFileCount", "TmpDrives", "MAXDOP"]
assert len(_SERVER_COLUMNS) == 47
EXPECTED_RESULT_COLUMNS.update({
    "ActiveQuery": _ACTIVE_HEAD + _ACTIVE_TAIL,
    "ActiveQueryPlan": _ACTIVE_HEAD + ["QueryPlan"] + _ACTIVE_TAIL,
    "SessionAllQry": [
        "SessionID", "UserProcess", "Login", "Database", "TaskState", "Command", "Program", "WaitTimeMS",
        "WaitType", "WaitResource", "BlockedBy", "TotalCPUMS", "TotalPhysicalIOMB", "MemoryUseKB",
        "OpenTransactions", "OpenResultSets", "LoginTime", "LastRequestStartTime", "HostName", "NetAddress"],
    "BlockingQry": [
        "collection_time", "blocked_spid", "blocking_spid", "blocking_start_time", "blocking_duration_ms",
        "blocking_duration_hms", "BlockedReqCommand", "wait_type", "blocked_resource", "blocked_db",
        "blocked_app", "blocked_host", "blocked_os_user", "blocked_db_user", "blocked_sql_text",
        "blocking_sql_text", "blocking_db", "blocking_app", "blocking_host", "blocking_os_user",
        "blocking_db_user", "blocking_status", "blocking_open_tran"],
    "ServerQry": _SERVER_COLUMNS,
    "ServerQry2005": _SERVER_COLUMNS,
})

-- tolvane:SessionDetailQry
-- One session in detail, for the session detail pane: the session with its whole current
-- statement and batch (never cut), the locks it holds and waits for grouped by resource
-- type, mode, status and object, its open transactions with their log use, and the tempdb
-- pages allocated by the session and by its running tasks. Four result sets, in this order.
-- Sent through sp_executesql with the session id bound as @session_id int. Read
-- uncommitted so that it never waits on the locks it reports.
SET NOCOUNT ON;
SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED;

SELECT s.session_id                                  AS SessionID,
       s.login_name                                  AS LoginName,
       ISNULL(s.[host_name], N'')                    AS HostName,
       ISNULL(s.[program_name], N'')                 AS ProgramName,
       s.[status]                                    AS [Status],
       ISNULL(DB_NAME(p.dbid), N'')                  AS DatabaseName,
       ISNULL(p.open_tran, 0)                        AS OpenTransactions,
       s.login_time                                  AS LoginTime,
       s.last_request_start_time                     AS LastRequestStartTime,
       ISNULL(r.command, N'')                        AS Command,
       ISNULL(r.wait_type, N'')                      AS WaitType,
       ISNULL(r.blocking_session_id, 0)              AS BlockedBy,
       ISNULL(t.[text], N'')                         AS BatchText,
       CASE
           WHEN r.session_id IS NULL OR t.[text] IS NULL THEN ISNULL(t.[text], N'')
           ELSE SUBSTRING(t.[text], r.statement_start_offset / 2 + 1,
                          (CASE WHEN r.statement_end_offset = -1 THEN DATALENGTH(t.[text])
                                ELSE r.statement_end_offset END - r.statement_start_offset) / 2 + 1)
       END                                           AS StatementText
FROM sys.dm_exec_sessions AS s
LEFT JOIN sys.sysprocesses AS p
    ON p.spid = s.session_id AND p.ecid = 0
LEFT JOIN sys.dm_exec_connections AS c
    ON c.session_id = s.session_id AND c.parent_connection_id IS NULL
OUTER APPLY (SELECT TOP (1) q.session_id, q.command, q.wait_type, q.blocking_session_id, q.[sql_handle],
                    q.statement_start_offset, q.statement_end_offset
             FROM sys.dm_exec_requests AS q
             WHERE q.session_id = s.session_id
             ORDER BY q.request_id) AS r
OUTER APPLY sys.dm_exec_sql_text(ISNULL(r.[sql_handle], c.most_recent_sql_handle)) AS t
WHERE s.session_id = @session_id;

CREATE TABLE #session_locks (
    resource_type NVARCHAR(60) NOT NULL,
    request_mode NVARCHAR(60) NOT NULL,
    request_status NVARCHAR(60) NOT NULL,
    database_id INT NOT NULL,
    entity_id BIGINT NULL,
    lock_count INT NOT NULL,
    object_name NVARCHAR(300) NULL
);

INSERT INTO #session_locks (resource_type, request_mode, request_status, database_id, entity_id, lock_count)
SELECT l.resource_type,
       l.request_mode,
       l.request_status,
       l.resource_database_id,
       CASE WHEN l.resource_type IN (N'OBJECT', N'KEY', N'PAGE', N'RID', N'HOBT')
            THEN l.resource_associated_entity_id END,
       COUNT(*)
FROM sys.dm_tran_locks AS l
WHERE l.request_session_id = @session_id
GROUP BY l.resource_type, l.request_mode, l.request_status, l.resource_database_id,
         CASE WHEN l.resource_type IN (N'OBJECT', N'KEY', N'PAGE', N'RID', N'HOBT')
              THEN l.resource_associated_entity_id END;

UPDATE #session_locks
SET object_name = QUOTENAME(OBJECT_SCHEMA_NAME(entity_id, database_id)) + N'.'
                  + QUOTENAME(OBJECT_NAME(entity_id, database_id))
WHERE resource_type = N'OBJECT';

-- Keys, pages, rows and heaps name a partition's hobt: its table is known only inside its
-- database, so each database's own sp_executesql looks them up there.
DECLARE @database_id INT, @resolve NVARCHAR(300);
SELECT @database_id = MIN(l.database_id)
FROM #session_locks AS l
WHERE l.resource_type IN (N'KEY', N'PAGE', N'RID', N'HOBT');
WHILE @database_id IS NOT NULL
BEGIN
    IF HAS_DBACCESS(DB_NAME(@database_id)) = 1
    BEGIN
        SET @resolve = QUOTENAME(DB_NAME(@database_id)) + N'.sys.sp_executesql';
        EXEC @resolve N'UPDATE l
SET l.object_name = QUOTENAME(OBJECT_SCHEMA_NAME(p.[object_id])) + N''.'' + QUOTENAME(OBJECT_NAME(p.[object_id]))
FROM #session_locks AS l
JOIN sys.partitions AS p ON p.hobt_id = l.entity_id
WHERE l.database_id = DB_ID() AND l.resource_type IN (N''KEY'', N''PAGE'', N''RID'', N''HOBT'');';
    END;
    SELECT @database_id = MIN(l.database_id)
    FROM #session_locks AS l
    WHERE l.resource_type IN (N'KEY', N'PAGE', N'RID', N'HOBT') AND l.database_id > @database_id;
END;

SELECT l.resource_type                      AS ResourceType,
       l.request_mode                       AS RequestMode,
       l.request_status                     AS RequestStatus,
       ISNULL(DB_NAME(l.database_id), N'')  AS DatabaseName,
       ISNULL(l.object_name, N'')           AS ObjectName,
       SUM(l.lock_count)                    AS LockCount
FROM #session_locks AS l
GROUP BY l.resource_type, l.request_mode, l.request_status, l.database_id, l.object_name
ORDER BY CASE WHEN l.request_status = N'GRANT' THEN 1 ELSE 0 END, SUM(l.lock_count) DESC;

DROP TABLE #session_locks;

SELECT a.transaction_id                                   AS TransactionID,
       a.[name]                                           AS TransactionName,
       a.transaction_begin_time                           AS BeginTime,
       CASE a.transaction_type
           WHEN 1 THEN N'Read/write'
           WHEN 2 THEN N'Read-only'
           WHEN 3 THEN N'System'
           WHEN 4 THEN N'Distributed'
       END                                                AS TransactionType,
       CASE a.transaction_state
           WHEN 0 THEN N'Initializing'
           WHEN 1 THEN N'Initialized'
           WHEN 2 THEN N'Active'
           WHEN 3 THEN N'Ended'
           WHEN 4 THEN N'Commit started'
           WHEN 5 THEN N'Prepared'
           WHEN 6 THEN N'Committed'
           WHEN 7 THEN N'Rolling back'
           WHEN 8 THEN N'Rolled back'
       END                                                AS TransactionState,
       st.is_user_transaction                             AS IsUserTransaction,
       ISNULL(d.database_count, 0)                        AS DatabaseCount,
       ISNULL(d.log_records, 0)                           AS LogRecords,
       ISNULL(d.log_bytes_used, 0)                        AS LogBytesUsed,
       ISNULL(d.log_bytes_reserved, 0)                    AS LogBytesReserved
FROM sys.dm_tran_session_transactions AS st
JOIN sys.dm_tran_active_transactions AS a
    ON a.transaction_id = st.transaction_id
OUTER APPLY (SELECT COUNT(*)                                         AS database_count,
                    SUM(dt.database_transaction_log_record_count)    AS log_records,
                    SUM(dt.database_transaction_log_bytes_used)      AS log_bytes_used,
                    SUM(dt.database_transaction_log_bytes_reserved)  AS log_bytes_reserved
             FROM sys.dm_tran_database_transactions AS dt
             WHERE dt.transaction_id = st.transaction_id) AS d
WHERE st.session_id = @session_id
ORDER BY a.transaction_begin_time;

SELECT N'Session'                                            AS Scope,
       ISNULL(SUM(u.user_objects_alloc_page_count), 0)       AS UserObjectPages,
       ISNULL(SUM(u.user_objects_dealloc_page_count), 0)     AS UserObjectPagesFreed,
       ISNULL(SUM(u.internal_objects_alloc_page_count), 0)   AS InternalObjectPages,
       ISNULL(SUM(u.internal_objects_dealloc_page_count), 0) AS InternalObjectPagesFreed
FROM sys.dm_db_session_space_usage AS u
WHERE u.session_id = @session_id
UNION ALL
SELECT N'Running tasks',
       ISNULL(SUM(k.user_objects_alloc_page_count), 0),
       ISNULL(SUM(k.user_objects_dealloc_page_count), 0),
       ISNULL(SUM(k.internal_objects_alloc_page_count), 0),
       ISNULL(SUM(k.internal_objects_dealloc_page_count), 0)
FROM sys.dm_db_task_space_usage AS k
WHERE k.session_id = @session_id;

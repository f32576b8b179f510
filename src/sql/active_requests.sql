-- tolvane:ActiveQuery
-- Requests other clients are executing now: one row per request (and per transaction of
-- its session when it has several). The program's own connections log in with the
-- application name "Tolvane" and are left out, as are sessions without a program name.
SET NOCOUNT ON;
SET TRANSACTION ISOLATION LEVEL READ COMMITTED;

SELECT CASE
           -- One huge request must not overflow the product and fail the whole list.
           WHEN (CONVERT(FLOAT, r.cpu_time) + 1)
                * (CONVERT(FLOAT, r.reads) * 10 + CONVERT(FLOAT, r.writes) * 10
                   + CONVERT(FLOAT, r.logical_reads) + 1) >= 9.2E18
               THEN CONVERT(BIGINT, 9223372036854775807)
           ELSE (CONVERT(BIGINT, r.cpu_time) + 1) * (r.reads * 10 + r.writes * 10 + r.logical_reads + 1)
       END                                                             AS Score,
       s.session_id                                                    AS SessionID,
       r.blocking_session_id                                           AS BlockedBySessionID,
       r.percent_complete                                              AS percent_complete,
       r.wait_resource                                                 AS wait_resource,
       r.database_id                                                   AS DatabaseID,
       d.[name]                                                        AS DatabaseName,
       r.wait_type                                                     AS WaitType,
       (s.reads + s.writes) * 8 / 1024                                 AS TotalPhysicalIOMB,
       -- Pages of 8192 bytes in KB, without the int overflow of multiplying by 8192 first.
       s.memory_usage * 8                                              AS MemoryUseKB,
       r.granted_query_memory * 8                                      AS GrantedQueryMemoryKB,
       ISNULL(r.open_transaction_count, 0)                             AS OpenTransactions,
       ISNULL(r.open_resultset_count, 0)                               AS OpenResultsets,
       s.login_name                                                    AS LoginName,
       s.login_time                                                    AS LoginTime,
       s.last_request_start_time                                       AS LastRequestStartTime,
       ISNULL(s.[host_name], N'')                                      AS HostName,
       ISNULL(c.client_net_address, N'')                               AS NetAddress,
       s.[program_name]                                                AS ProgramName,
       s.client_interface_name                                         AS ClientInterfaceName,
       r.command                                                       AS Command,
       tempdb.dbo.zyn_fn_MSecTohhmmss(r.wait_time)                     AS WaitTime,
       tempdb.dbo.zyn_fn_MSecTohhmmss(r.cpu_time)                      AS CPUTime,
       tempdb.dbo.zyn_fn_MSecTohhmmss(r.total_elapsed_time)            AS ElapsedTime,
       r.reads                                                         AS Reads,
       r.writes                                                        AS Writes,
       r.logical_reads                                                 AS LogicalReads,
       tk.pending_io_count                                             AS PendingIOCount,
       r.row_count                                                     AS [RowCount],
       qt.[text]                                                       AS BatchText,
       -- Offsets count bytes of the Unicode text; -1 runs to its end. An end before the
       -- start (seen while a request changes statement) also runs to the end.
       SUBSTRING(qt.[text],
                 (r.statement_start_offset + 2) / 2,
                 (CASE
                      WHEN r.statement_end_offset = -1 OR r.statement_end_offset < r.statement_start_offset
                          THEN DATALENGTH(qt.[text])
                      ELSE r.statement_end_offset
                  END - r.statement_start_offset) / 2)                AS StatementText,
       t.transaction_begin_time                                        AS TransactionBeginTime,
       CASE
           WHEN t.transaction_id IS NULL THEN 'Not Active'
           WHEN t.transaction_type <> 4 THEN
               CASE t.transaction_state
                   WHEN 0 THEN 'Invalid'
                   WHEN 1 THEN 'Initialized'
                   WHEN 2 THEN 'Active'
                   WHEN 3 THEN 'Ended'
                   WHEN 4 THEN 'Commit Started'
                   WHEN 5 THEN 'Prepared'
                   WHEN 6 THEN 'Committed'
                   WHEN 7 THEN 'Rolling Back'
                   WHEN 8 THEN 'Rolled Back'
               END
           ELSE
               CASE t.dtc_state
                   WHEN 1 THEN 'Active'
                   WHEN 2 THEN 'Prepared'
                   WHEN 3 THEN 'Committed'
                   WHEN 4 THEN 'Aborted'
                   WHEN 5 THEN 'Recovered'
               END
       END                                                             AS TransactionStatus,
       CASE ISNULL(r.transaction_isolation_level, s.transaction_isolation_level)
           WHEN 0 THEN 'Unspecified'
           WHEN 1 THEN 'ReadUncommitted'
           WHEN 2 THEN 'ReadCommitted'
           WHEN 3 THEN 'Repeatable'
           WHEN 4 THEN 'Serializable'
           WHEN 5 THEN 'Snapshot'
       END                                                             AS TransactionIsolationLevel,
       CASE st.is_user_transaction
           WHEN 1 THEN 'User Transaction'
           WHEN 0 THEN 'System Transaction'
       END                                                             AS IsUserTransaction,
       CASE t.transaction_type
           WHEN 1 THEN 'Read/write transaction'
           WHEN 2 THEN 'Read-only transaction'
           WHEN 3 THEN 'System transaction'
           WHEN 4 THEN 'Distributed transaction'
       END                                                             AS TransactionType,
       CASE t.transaction_state
           WHEN 0 THEN 'The transaction has not been completely initialized yet'
           WHEN 1 THEN 'The transaction has been initialized but has not started'
           WHEN 2 THEN 'The transaction is active'
           WHEN 3 THEN 'The transaction has ended. This is used for read-only transactions'
           WHEN 4 THEN 'The commit process has been initiated on the distributed transaction'
           WHEN 5 THEN 'The transaction is in a prepared state and waiting resolution'
           WHEN 6 THEN 'The transaction has been committed'
           WHEN 7 THEN 'The transaction is being rolled back'
           WHEN 8 THEN 'The transaction has been rolled back'
       END                                                             AS TransactionState,
       st.enlist_count                                                 AS EnlistCount
FROM sys.dm_exec_sessions AS s WITH (READPAST)
-- A session using several active result sets has one row per logical connection; its
-- physical connection stands for it, so that the session is listed once.
LEFT JOIN sys.dm_exec_connections AS c WITH (READPAST)
       ON c.session_id = s.session_id
      AND c.parent_connection_id IS NULL
LEFT JOIN sys.dm_exec_requests AS r WITH (READPAST)
       ON r.session_id = s.session_id
LEFT JOIN sys.databases AS d
       ON d.database_id = r.database_id
LEFT JOIN (SELECT ot.session_id,
                  ot.request_id,
                  SUM(ot.pending_io_count) AS pending_io_count
           FROM sys.dm_os_tasks AS ot WITH (READPAST)
           GROUP BY ot.request_id, ot.session_id) AS tk
       ON tk.session_id = r.session_id
      AND tk.request_id = r.request_id
LEFT JOIN sys.dm_tran_session_transactions AS st WITH (READPAST)
       ON st.session_id = s.session_id
LEFT JOIN sys.dm_tran_active_transactions AS t WITH (READPAST)
       ON t.transaction_id = st.transaction_id
CROSS APPLY sys.dm_exec_sql_text(r.sql_handle) AS qt
WHERE s.[program_name] NOT LIKE N'Tolvane%'
OPTION (MAXDOP 1);

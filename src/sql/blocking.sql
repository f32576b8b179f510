-- tolvane:BlockingQry
-- Every session waiting on another one, with its longest current wait, and what both
-- sides are running. Waits between the threads of one parallel query are not blocking.
-- Read uncommitted so that the list never waits on the locks it reports. READPAST is
-- left out: it is allowed only at READ COMMITTED and REPEATABLE READ.
SET NOCOUNT ON;
SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED;

SELECT GETDATE()                                                       AS collection_time,
       w.session_id                                                    AS blocked_spid,
       w.blocking_session_id                                           AS blocking_spid,
       blocked_s.last_request_start_time                               AS blocking_start_time,
       w.wait_duration_ms                                              AS blocking_duration_ms,
       tempdb.dbo.zyn_fn_MSecTohhmmss(w.wait_duration_ms)              AS blocking_duration_hms,
       blocked_r.command                                               AS BlockedReqCommand,
       w.wait_type                                                     AS wait_type,
       w.resource_description                                          AS blocked_resource,
       ISNULL(DB_NAME(blocked_r.database_id), N'')                     AS blocked_db,
       blocked_s.[program_name]                                        AS blocked_app,
       blocked_s.[host_name]                                           AS blocked_host,
       blocked_s.nt_user_name                                          AS blocked_os_user,
       blocked_s.login_name                                            AS blocked_db_user,
       ISNULL(LEFT(blocked_text.[text], 4096), N'N/A')                 AS blocked_sql_text,
       ISNULL(LEFT(blocking_text.[text], 4096), N'N/A')                AS blocking_sql_text,
       ISNULL(DB_NAME(blocking_r.database_id), N'')                    AS blocking_db,
       blocking_s.[program_name]                                       AS blocking_app,
       blocking_s.[host_name]                                          AS blocking_host,
       blocking_s.nt_user_name                                         AS blocking_os_user,
       blocking_s.login_name                                           AS blocking_db_user,
       -- The head of a chain is often asleep in a transaction it never ended.
       blocking_s.[status]                                             AS blocking_status,
       (SELECT COUNT(*)
        FROM sys.dm_tran_session_transactions AS st
        WHERE st.session_id = w.blocking_session_id)                   AS blocking_open_tran
FROM (SELECT wt.session_id,
             wt.blocking_session_id,
             wt.wait_duration_ms,
             wt.wait_type,
             wt.resource_description,
             ROW_NUMBER() OVER (PARTITION BY wt.session_id ORDER BY wt.wait_duration_ms DESC) AS wait_rank
      FROM sys.dm_os_waiting_tasks AS wt
      WHERE wt.blocking_session_id IS NOT NULL
        AND wt.blocking_session_id <> wt.session_id) AS w
LEFT JOIN sys.dm_exec_sessions AS blocked_s
       ON blocked_s.session_id = w.session_id
-- The physical connection of a session using several active result sets.
LEFT JOIN sys.dm_exec_connections AS blocked_c
       ON blocked_c.session_id = w.session_id
      AND blocked_c.parent_connection_id IS NULL
LEFT JOIN sys.dm_exec_requests AS blocked_r
       ON blocked_r.session_id = w.session_id
LEFT JOIN sys.dm_exec_sessions AS blocking_s
       ON blocking_s.session_id = w.blocking_session_id
LEFT JOIN sys.dm_exec_connections AS blocking_c
       ON blocking_c.session_id = w.blocking_session_id
      AND blocking_c.parent_connection_id IS NULL
LEFT JOIN sys.dm_exec_requests AS blocking_r
       ON blocking_r.session_id = w.blocking_session_id
-- An idle blocker has no request; its connection still holds its last statement.
OUTER APPLY sys.dm_exec_sql_text(blocked_c.most_recent_sql_handle) AS blocked_text
OUTER APPLY sys.dm_exec_sql_text(blocking_c.most_recent_sql_handle) AS blocking_text
WHERE w.wait_rank = 1
ORDER BY w.wait_duration_ms DESC;

-- tolvane:SessionAllQry
-- Every session on the server, the program's own included: one row per task of its
-- current request, one row for a session without a request. A task waiting on several
-- others shows its longest wait only.
SET NOCOUNT ON;
SET TRANSACTION ISOLATION LEVEL READ COMMITTED;

SELECT s.session_id                                                    AS SessionID,
       CASE s.is_user_process
           WHEN 0 THEN 'System'
           WHEN 1 THEN 'User'
       END                                                             AS UserProcess,
       s.login_name                                                    AS [Login],
       ISNULL(DB_NAME(r.database_id), N'')                             AS [Database],
       ISNULL(t.task_state, N'')                                       AS TaskState,
       ISNULL(r.command, N'')                                          AS Command,
       ISNULL(s.[program_name], N'')                                   AS [Program],
       tempdb.dbo.zyn_fn_MSecTohhmmss(ISNULL(w.wait_duration_ms, 0))   AS WaitTimeMS,
       ISNULL(w.wait_type, N'')                                        AS WaitType,
       ISNULL(w.resource_description, N'')                             AS WaitResource,
       ISNULL(CONVERT(VARCHAR(30), w.blocking_session_id), '')         AS BlockedBy,
       tempdb.dbo.zyn_fn_MSecTohhmmss(s.cpu_time)                      AS TotalCPUMS,
       (s.reads + s.writes) * 8 / 1024                                 AS TotalPhysicalIOMB,
       -- Pages of 8192 bytes in KB, without the int overflow of multiplying by 8192 first.
       s.memory_usage * 8                                              AS MemoryUseKB,
       ISNULL(r.open_transaction_count, 0)                             AS OpenTransactions,
       ISNULL(r.open_resultset_count, 0)                               AS OpenResultSets,
       s.login_time                                                    AS LoginTime,
       s.last_request_start_time                                       AS LastRequestStartTime,
       ISNULL(s.[host_name], N'')                                      AS HostName,
       ISNULL(c.client_net_address, N'')                               AS NetAddress
FROM sys.dm_exec_sessions AS s WITH (READPAST)
-- A session using several active result sets has one row per logical connection; its
-- physical connection stands for it.
LEFT JOIN sys.dm_exec_connections AS c WITH (READPAST)
       ON c.session_id = s.session_id
      AND c.parent_connection_id IS NULL
LEFT JOIN sys.dm_exec_requests AS r WITH (READPAST)
       ON r.session_id = s.session_id
LEFT JOIN sys.dm_os_tasks AS t WITH (READPAST)
       ON t.session_id = r.session_id
      AND t.request_id = r.request_id
LEFT JOIN (SELECT wt.waiting_task_address,
                  wt.wait_duration_ms,
                  wt.wait_type,
                  wt.resource_description,
                  wt.blocking_session_id,
                  ROW_NUMBER() OVER (PARTITION BY wt.waiting_task_address
                                     ORDER BY wt.wait_duration_ms DESC) AS wait_rank
           FROM sys.dm_os_waiting_tasks AS wt WITH (READPAST)) AS w
       ON w.waiting_task_address = t.task_address
      AND w.wait_rank = 1
ORDER BY s.session_id;

-- tolvane:KillCandidateQry
-- Every session, with what a DBA must see before ending one: whether it is a user
-- session, whether it belongs to this program (the same client process on the same host
-- as the session asking, which covers both of the program's connections), who and where
-- it is, its database, status, open transactions and most recent statement.
-- Read uncommitted so that the list never waits on the locks it reports.
SET NOCOUNT ON;
SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED;

SELECT s.session_id                                                    AS SessionID,
       s.is_user_process                                               AS IsUserProcess,
       CONVERT(BIT, CASE WHEN s.session_id = @@SPID
                           OR (s.host_process_id = me.host_process_id
                               AND s.[host_name] = me.[host_name]
                               AND s.[program_name] = me.[program_name]) THEN 1 ELSE 0 END) AS IsOwnProcess,
       s.login_name                                                    AS LoginName,
       ISNULL(s.[host_name], N'')                                      AS HostName,
       ISNULL(s.[program_name], N'')                                   AS ProgramName,
       ISNULL(DB_NAME(p.dbid), N'')                                    AS DatabaseName,
       s.[status]                                                      AS [Status],
       ISNULL(p.open_tran, 0)                                          AS OpenTransactions,
       ISNULL(LEFT(t.[text], 4000), N'')                               AS StatementText
FROM sys.dm_exec_sessions AS s
CROSS JOIN (SELECT own.host_process_id, own.[host_name], own.[program_name]
            FROM sys.dm_exec_sessions AS own
            WHERE own.session_id = @@SPID) AS me
LEFT JOIN sys.sysprocesses AS p
    ON p.spid = s.session_id AND p.ecid = 0
LEFT JOIN sys.dm_exec_connections AS c
    ON c.session_id = s.session_id
OUTER APPLY sys.dm_exec_sql_text(c.most_recent_sql_handle) AS t
ORDER BY s.session_id;

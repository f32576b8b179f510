-- tolvane:SessionInputBufferQry
-- The last statement the client sent on one session, from SQL Server 2016 on. Sent through
-- sp_executesql with the session id bound as @session_id int.
SET NOCOUNT ON;

SELECT ib.event_type             AS EventType,
       ISNULL(ib.[parameters], 0) AS [Parameters],
       ISNULL(ib.event_info, N'') AS EventInfo
FROM sys.dm_exec_input_buffer(@session_id, NULL) AS ib;

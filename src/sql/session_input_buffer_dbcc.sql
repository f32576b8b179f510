-- tolvane:SessionInputBufferDbccQry
-- The last statement the client sent on one session, for servers before SQL Server 2016,
-- which lack sys.dm_exec_input_buffer. DBCC INPUTBUFFER takes the session id as a
-- constant, so the statement is written here from the bound integer @session_id (sent
-- through sp_executesql): its text can hold nothing but digits.
SET NOCOUNT ON;

DECLARE @statement NVARCHAR(100);
SET @statement = N'DBCC INPUTBUFFER(' + CONVERT(NVARCHAR(11), @session_id) + N') WITH NO_INFOMSGS;';
EXEC (@statement);

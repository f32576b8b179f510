-- tolvane:DeadlockHistoryQry
-- The deadlocks the built-in system_health event session has kept: each
-- xml_deadlock_report event with its time (UTC) and its graph, the <deadlock> element as
-- the server wrote it. Read from the session's event files where it has a file target
-- (SQL Server 2012 on) and they can be read, else from its ring buffer.
SET NOCOUNT ON;

DECLARE @file NVARCHAR(260), @source NVARCHAR(20);
DECLARE @events TABLE (event_xml XML NOT NULL);

SELECT @file = f.target_xml.value('(EventFileTarget/File/@name)[1]', 'nvarchar(260)')
FROM (SELECT CAST(t.target_data AS XML) AS target_xml
      FROM sys.dm_xe_session_targets AS t
      JOIN sys.dm_xe_sessions AS s
          ON s.[address] = t.event_session_address
      WHERE s.[name] = N'system_health' AND t.target_name = N'event_file') AS f;

IF @file IS NOT NULL
BEGIN
    -- Every rollover file of the session: system_health_0_<number>.xel becomes system_health*.xel.
    SET @file = LEFT(@file, LEN(@file) - CHARINDEX(N'_', REVERSE(@file), CHARINDEX(N'_', REVERSE(@file)) + 1))
                + N'*.xel';
    BEGIN TRY
        INSERT INTO @events (event_xml)
        SELECT CAST(f.event_data AS XML)
        FROM sys.fn_xe_file_target_read_file(@file, NULL, NULL, NULL) AS f
        WHERE f.[object_name] = N'xml_deadlock_report';
        SET @source = N'event_file';
    END TRY
    BEGIN CATCH
        DELETE FROM @events;
    END CATCH;
END;

IF @source IS NULL
BEGIN
    INSERT INTO @events (event_xml)
    SELECT x.event_node.query('.')
    FROM (SELECT CAST(t.target_data AS XML) AS target_xml
          FROM sys.dm_xe_session_targets AS t
          JOIN sys.dm_xe_sessions AS s
              ON s.[address] = t.event_session_address
          WHERE s.[name] = N'system_health' AND t.target_name = N'ring_buffer') AS r
    CROSS APPLY r.target_xml.nodes('RingBufferTarget/event[@name="xml_deadlock_report"]') AS x(event_node);
    SET @source = N'ring_buffer';
END;

SELECT e.event_xml.value('(event/@timestamp)[1]', 'datetime2')                     AS EventTime,
       @source                                                                     AS EventSource,
       CONVERT(NVARCHAR(MAX), e.event_xml.query('(event/data/value/deadlock)[1]')) AS DeadlockGraph
FROM @events AS e
ORDER BY EventTime DESC;

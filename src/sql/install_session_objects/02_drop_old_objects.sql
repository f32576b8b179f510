-- tolvane:MSScript1/drop_old_objects
-- The snapshot batch's file statistics start afresh after an install; #xo_request_count2
-- is left over from older versions of the program.
IF OBJECT_ID(N'tempdb..#xo_dbfilestats', N'U') IS NOT NULL
    DROP TABLE #xo_dbfilestats;

IF OBJECT_ID(N'tempdb..#xo_request_count2', N'U') IS NOT NULL
    DROP TABLE #xo_request_count2;

IF OBJECT_ID(N'tempdb.dbo.zyn_fn_MSecTohhmmss') IS NOT NULL
    DROP FUNCTION dbo.zyn_fn_MSecTohhmmss;

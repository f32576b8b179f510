-- tolvane:MSScript1/zyn_fn_MSecTohhmmss
-- Milliseconds as HH:MM:SS:mmm, with "<days>d " in front from one day on; up to 19
-- characters (99999 days), a longer text is cut.
CREATE FUNCTION dbo.zyn_fn_MSecTohhmmss (@i BIGINT)
RETURNS VARCHAR(19)
WITH ENCRYPTION
AS
BEGIN
    DECLARE @days    VARCHAR(20),
            @hours   VARCHAR(20),
            @minutes VARCHAR(20),
            @seconds VARCHAR(20),
            @millis  VARCHAR(20);

    IF @i IS NULL
        RETURN NULL;

    SET @days    = CASE WHEN @i / 86400000 >= 1 THEN CONVERT(VARCHAR(20), @i / 86400000) + 'd ' ELSE '' END;
    SET @hours   = CONVERT(VARCHAR(20), (@i % 86400000) / 3600000);
    SET @minutes = CONVERT(VARCHAR(20), (@i % 3600000) / 60000);
    SET @seconds = CONVERT(VARCHAR(20), (@i % 60000) / 1000);
    SET @millis  = CONVERT(VARCHAR(20), @i % 1000);

    RETURN LEFT(@days
                + CASE WHEN LEN(@hours) = 1 THEN '0' ELSE '' END + @hours + ':'
                + CASE WHEN LEN(@minutes) = 1 THEN '0' ELSE '' END + @minutes + ':'
                + CASE WHEN LEN(@seconds) = 1 THEN '0' ELSE '' END + @seconds + ':'
                + CASE LEN(@millis) WHEN 1 THEN '00' WHEN 2 THEN '0' ELSE '' END + @millis,
                19);
END;

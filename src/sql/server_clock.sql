-- tolvane:ServerDateQry
-- The server's clock and name, and its major version ("9" is SQL Server 2005),
-- which chooses the form of the server-information query.
SET NOCOUNT ON;

SELECT GETDATE()                                                                      AS ServerDate,
       CONVERT(VARCHAR(50), @@SERVERNAME)                                             AS SQLInstance,
       RTRIM(PARSENAME(CONVERT(VARCHAR(25), SERVERPROPERTY('ProductVersion')), 4)) AS ProductVersion;

-- tolvane:PermissionQry
-- Whether this login may read the server's dynamic management views, which every sample
-- reads, and the login's name as a GRANT statement would name it. From SQL Server 2022 on
-- VIEW SERVER PERFORMANCE STATE is enough for them; older servers do not know it.
SET NOCOUNT ON;

SELECT CASE
           WHEN HAS_PERMS_BY_NAME(NULL, NULL, N'VIEW SERVER STATE') = 1 THEN 1
           WHEN ISNULL(CONVERT(INT, SERVERPROPERTY('ProductMajorVersion')), 0) < 16 THEN 0
           WHEN HAS_PERMS_BY_NAME(NULL, NULL, N'VIEW SERVER PERFORMANCE STATE') = 1 THEN 1
           ELSE 0
       END                                                  AS HasViewServerState,
       QUOTENAME(SUSER_SNAME())                             AS LoginName;

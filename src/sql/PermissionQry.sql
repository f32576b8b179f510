-- tolvane:PermissionQry
-- Whether this login may read the server's dynamic management views, which every sample
-- reads, and the login's name as a GRANT statement would name it.
SET NOCOUNT ON;

SELECT HAS_PERMS_BY_NAME(NULL, NULL, N'VIEW SERVER STATE') AS HasViewServerState,
       QUOTENAME(SUSER_SNAME())                             AS LoginName;

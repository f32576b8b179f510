-- tolvane:dbQry
SET NOCOUNT ON
SELECT [name] AS dbname FROM sys.databases ORDER BY [name]

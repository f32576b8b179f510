-- tolvane:ServerQry2005
-- What the server is: version, processors, memory, schedulers, system paths, cluster,
-- edition and collation, as one row. Form for SQL Server 2005, which has no
-- sys.dm_os_sys_memory, no start time in sys.dm_os_sys_info and no initialised DECLARE.
SET NOCOUNT ON;

DECLARE @memory_object   NVARCHAR(256),
        @target_mb       DECIMAL(20, 2),
        @current_mb      DECIMAL(20, 2),
        @arg_number      INT,
        @arg_name        NVARCHAR(20),
        @arg_value       NVARCHAR(512),
        @arg_path        NVARCHAR(512),
        @master_log_path NVARCHAR(512),
        @master_path     NVARCHAR(512),
        @error_log_path  NVARCHAR(512),
        @root_directory  NVARCHAR(512);

SET @memory_object = CASE
                         WHEN @@SERVICENAME = N'MSSQLSERVER' THEN N'SQLServer:Memory Manager'
                         ELSE N'MSSQL$' + @@SERVICENAME + N':Memory Manager'
                     END;
SET @arg_number = 0;

-- The memory manager's counters, in KB; a named instance has an object of its own.
SELECT TOP (1) @target_mb = CONVERT(DECIMAL(20, 2), pc.cntr_value) / 1024
FROM sys.dm_os_performance_counters AS pc
WHERE LEFT(pc.[object_name], LEN(@memory_object)) = @memory_object COLLATE Latin1_General_BIN
  AND pc.counter_name LIKE N'%Target Server Memory%' COLLATE Latin1_General_BIN;

SELECT TOP (1) @current_mb = CONVERT(DECIMAL(20, 2), pc.cntr_value) / 1024
FROM sys.dm_os_performance_counters AS pc
WHERE LEFT(pc.[object_name], LEN(@memory_object)) = @memory_object COLLATE Latin1_General_BIN
  AND pc.counter_name LIKE N'Total Server Memory%' COLLATE Latin1_General_BIN;

-- Start-up parameters SqlArg0, SqlArg1, ... up to the first missing one; xp_instance_regread
-- maps the key to this instance's own hive. -d, -l and -e name the master data file, its
-- log and the error log; their folders are wanted. The prefixes are compared in binary,
-- as -E (without a path) is another option.
WHILE @arg_number < 100
BEGIN
    SET @arg_name = N'SqlArg' + CONVERT(NVARCHAR(10), @arg_number);
    SET @arg_value = NULL;
    EXEC master.dbo.xp_instance_regread N'HKEY_LOCAL_MACHINE',
                                        N'Software\Microsoft\MSSQLServer\MSSQLServer\Parameters',
                                        @arg_name,
                                        @arg_value OUTPUT,
                                        N'no_output';
    IF @arg_value IS NULL
        BREAK;

    SET @arg_path = SUBSTRING(@arg_value, 3, 512);
    SET @arg_path = LEFT(@arg_path, LEN(@arg_path) - CHARINDEX(N'\', REVERSE(@arg_path)));
    IF LEFT(@arg_value, 2) = N'-d' COLLATE Latin1_General_BIN
        SET @master_path = @arg_path;
    IF LEFT(@arg_value, 2) = N'-l' COLLATE Latin1_General_BIN
        SET @master_log_path = @arg_path;
    IF LEFT(@arg_value, 2) = N'-e' COLLATE Latin1_General_BIN
        SET @error_log_path = @arg_path;
    SET @arg_number = @arg_number + 1;
END;

EXEC master.dbo.xp_instance_regread N'HKEY_LOCAL_MACHINE',
                                    N'SOFTWARE\Microsoft\MSSQLServer\Setup',
                                    N'SQLPath',
                                    @root_directory OUTPUT,
                                    N'no_output';

-- Joined lists: each value behind ", ", the values joined by a space, the first two
-- characters dropped ("A , B").
SELECT CONVERT(NVARCHAR(300), @@VERSION)                                              AS [Version],
       si.cpu_count                                                                   AS LogicalCPUs,
       si.cpu_count / si.hyperthread_ratio                                            AS PhysicalCPUs,
       CONVERT(DECIMAL(20, 2), si.physical_memory_in_bytes / (1024 * 1024))           AS TotalPhysMemMb,
       CONVERT(DECIMAL(20, 2), 0)                                                     AS AvailPhysMemMb,
       @target_mb                                                                     AS TargetMemoryMB,
       @current_mb                                                                    AS CurrentMemoryMB,
       @target_mb - @current_mb                                                       AS FreeMemoryMB,
       si.max_workers_count                                                           AS max_workers_count,
       si.os_error_mode                                                               AS os_error_mode,
       si.os_priority_class                                                           AS os_priority_class,
       si.scheduler_count                                                             AS scheduler_count,
       si.scheduler_total_count                                                       AS scheduler_total_count,
       -- tempdb is created afresh at every start of the service.
       (SELECT CONVERT(VARCHAR(30), db.create_date, 109)
        FROM sys.databases AS db
        WHERE db.database_id = 2)                                                     AS sqlserver_start_time,
       -- The DAC's scheduler sits on a node of its own (32 up to SQL Server 2008, 64 later).
       (SELECT CASE WHEN COUNT(DISTINCT os.parent_node_id) = 1 THEN 'Disabled/NA' ELSE 'Enabled' END
        FROM sys.dm_os_schedulers AS os
        WHERE os.[status] NOT LIKE N'%(DAC)%')                                        AS NUMA_info,
       (SELECT COUNT(DISTINCT os.parent_node_id)
        FROM sys.dm_os_schedulers AS os
        WHERE os.scheduler_id < 255)                                                  AS NUMA_node_count,
       @master_log_path                                                               AS MasterDBLogPath,
       @master_path                                                                   AS MasterDBPath,
       @error_log_path                                                                AS ErrorLogPath,
       @@MAX_PRECISION                                                                AS MaxPrecision,
       @root_directory                                                                AS RootDirectory,
       CONVERT(NVARCHAR(128), SERVERPROPERTY('ProductVersion'))                       AS VersionString,
       CONVERT(NVARCHAR(128), SERVERPROPERTY('Edition'))                              AS Edition,
       CONVERT(NVARCHAR(128), SERVERPROPERTY('ProductLevel'))                         AS ProductLevel,
       CONVERT(BIT, SERVERPROPERTY('IsSingleUser'))                                   AS IsSingleUser,
       CONVERT(INT, SERVERPROPERTY('EngineEdition'))                                  AS EngineEdition,
       CONVERT(NVARCHAR(128), SERVERPROPERTY('ResourceVersion'))                      AS ResourceVersionString,
       CONVERT(VARCHAR(30), CONVERT(DATETIME, SERVERPROPERTY('ResourceLastUpdateDateTime')), 109)
                                                                                      AS ResourceLastUpdateDateTime,
       CONVERT(NVARCHAR(128), SERVERPROPERTY('BuildClrVersion'))                      AS BuildClrVersionString,
       CONVERT(NVARCHAR(128), SERVERPROPERTY('ComputerNamePhysicalNetBIOS'))          AS ComputerNamePhysicalNetBIOS,
       CONVERT(BIT, CASE WHEN 'a' <> 'A' THEN 1 ELSE 0 END)                           AS IsCaseSensitive,
       CONVERT(BIT, FULLTEXTSERVICEPROPERTY('IsFullTextInstalled'))                   AS IsFullTextInstalled,
       CONVERT(INT, SERVERPROPERTY('CollationID'))                                    AS CollationID,
       CONVERT(INT, SERVERPROPERTY('ComparisonStyle'))                                AS ComparisonStyle,
       CONVERT(INT, SERVERPROPERTY('SqlCharSet'))                                     AS SqlCharSet,
       CONVERT(NVARCHAR(128), SERVERPROPERTY('SqlCharSetName'))                       AS SqlCharSetName,
       CONVERT(INT, SERVERPROPERTY('SqlSortOrder'))                                   AS SqlSortOrder,
       CONVERT(NVARCHAR(128), SERVERPROPERTY('SqlSortOrderName'))                     AS SqlSortOrderName,
       CONVERT(BIT, SERVERPROPERTY('IsClustered'))                                    AS IsClustered,
       CONVERT(NVARCHAR(128), @@SERVERNAME)                                           AS ServerName,
       CONVERT(NVARCHAR(128), @@SERVICENAME)                                          AS InstanceName,
       CONVERT(NVARCHAR(128), SERVERPROPERTY('Collation'))                            AS Collation,
       STUFF((SELECT N', ' + cn.NodeName AS [data()]
              FROM sys.dm_os_cluster_nodes AS cn
              FOR XML PATH(''), TYPE).value('.', 'nvarchar(max)'), 1, 2, N'')         AS NodeName,
       LEFT(STUFF((SELECT N', ' + cd.DriveName AS [data()]
                   FROM sys.dm_io_cluster_shared_drives AS cd
                   FOR XML PATH(''), TYPE).value('.', 'nvarchar(max)'), 1, 2, N''), 30) AS DriveName,
       (SELECT COUNT(*)
        FROM sys.master_files AS mf
        WHERE mf.database_id = 2
          AND mf.[file_id] <> 2)                                                      AS tmpDataFileCount,
       STUFF((SELECT DISTINCT N', ' + UPPER(LEFT(mf.physical_name, 3)) AS [data()]
              FROM sys.master_files AS mf
              WHERE mf.database_id = 2
                AND mf.[file_id] <> 2
              FOR XML PATH(''), TYPE).value('.', 'nvarchar(max)'), 1, 2, N'')         AS TmpDrives,
       (SELECT CONVERT(INT, cfg.value_in_use)
        FROM sys.configurations AS cfg
        WHERE cfg.[name] = N'max degree of parallelism')                              AS MAXDOP
FROM sys.dm_os_sys_info AS si;

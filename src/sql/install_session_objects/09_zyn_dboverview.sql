-- tolvane:MSScript1/drop_zyn_dboverview
IF OBJECT_ID(N'tempdb.dbo.zyn_dboverview') IS NOT NULL
    DROP PROCEDURE dbo.zyn_dboverview;
GO
-- tolvane:MSScript1/zyn_dboverview
-- One row per database of the server: files, space, counts, last backups and options.
-- Databases that cannot be read (offline, restoring, no access) keep a row with defaults.
CREATE PROCEDURE dbo.zyn_dboverview
WITH ENCRYPTION
AS
BEGIN
    SET NOCOUNT ON;

    DECLARE @dbname SYSNAME,
            @crdate VARCHAR(30),
            @sql    NVARCHAR(4000);

    DECLARE @file_results TABLE (
        file_type VARCHAR(4),
        total_mb  NUMERIC(18, 2),
        used_mb   NUMERIC(18, 2),
        free_mb   NUMERIC(18, 2),
        dbname    SYSNAME
    );

    DECLARE @file_stats TABLE (
        [file_id]     INT,
        file_group    INT,
        total_extents BIGINT,
        used_extents  BIGINT,
        logical_name  SYSNAME,
        physical_name NVARCHAR(520)
    );

    DECLARE @log_space TABLE (
        dbname             SYSNAME,
        log_size_mb        FLOAT,
        log_space_used_pct FLOAT,
        [status]           INT
    );

    DECLARE @overview TABLE (
        dbname            SYSNAME,
        creation_date     VARCHAR(30),
        table_count       INT,
        index_count       INT,
        user_count        INT,
        last_full_backup  DATETIME,
        last_diff_backup  DATETIME,
        last_tlog_backup  DATETIME,
        autoshrink        TINYINT,
        auto_create_stats TINYINT,
        auto_update_stats TINYINT,
        data_growth       INT,
        log_growth        INT
    );

    -- Data files, extent by extent (64 KB each), for every database this login can read.
    DECLARE data_cursor CURSOR LOCAL FAST_FORWARD FOR
        SELECT name
        FROM sys.sysdatabases
        WHERE HAS_DBACCESS(name) = 1
          AND CONVERT(NVARCHAR(128), DATABASEPROPERTYEX(name, 'Status'))
              NOT IN (N'RESTORING', N'RECOVERING', N'RECOVERY_PENDING', N'SUSPECT', N'EMERGENCY', N'OFFLINE');

    OPEN data_cursor;
    FETCH NEXT FROM data_cursor INTO @dbname;
    WHILE @@FETCH_STATUS = 0
    BEGIN
        SET @sql = N'USE ' + QUOTENAME(@dbname) + N' DBCC SHOWFILESTATS WITH NO_INFOMSGS';
        INSERT INTO @file_stats ([file_id], file_group, total_extents, used_extents, logical_name, physical_name)
        EXEC (@sql);

        INSERT INTO @file_results (file_type, total_mb, used_mb, free_mb, dbname)
        SELECT 'data',
               ROUND(total_extents * 64 / 1024.00, 2),
               ROUND(used_extents * 64 / 1024.00, 2),
               ROUND(total_extents * 64 / 1024.00, 2) - ROUND(used_extents * 64 / 1024.00, 2),
               @dbname
        FROM @file_stats;

        DELETE FROM @file_stats;
        FETCH NEXT FROM data_cursor INTO @dbname;
    END;
    CLOSE data_cursor;
    DEALLOCATE data_cursor;

    -- Log files of all databases at once.
    SET @sql = N'DBCC SQLPERF(LOGSPACE) WITH NO_INFOMSGS';
    INSERT INTO @log_space (dbname, log_size_mb, log_space_used_pct, [status])
    EXEC (@sql);

    INSERT INTO @file_results (file_type, total_mb, used_mb, free_mb, dbname)
    SELECT 'log',
           log_size_mb,
           log_space_used_pct / 100 * log_size_mb,
           log_size_mb - log_space_used_pct / 100 * log_size_mb,
           dbname
    FROM @log_space;

    -- Counts, backups and options, read inside each database. A database may have gone
    -- offline since the first pass: it then keeps only its name and creation date. Names
    -- reach the dynamic text only through QUOTENAME, never pasted as they are.
    DECLARE overview_cursor CURSOR LOCAL FAST_FORWARD FOR
        SELECT name,
               CONVERT(VARCHAR(30), crdate)
        FROM sys.sysdatabases
        WHERE HAS_DBACCESS(name) = 1
          AND CONVERT(NVARCHAR(128), DATABASEPROPERTYEX(name, 'Status'))
              NOT IN (N'RESTORING', N'RECOVERING', N'RECOVERY_PENDING', N'SUSPECT', N'EMERGENCY', N'OFFLINE');

    OPEN overview_cursor;
    FETCH NEXT FROM overview_cursor INTO @dbname, @crdate;
    WHILE @@FETCH_STATUS = 0
    BEGIN
        IF HAS_DBACCESS(@dbname) = 1
           AND CONVERT(NVARCHAR(128), DATABASEPROPERTYEX(@dbname, 'Status'))
               NOT IN (N'RESTORING', N'RECOVERING', N'RECOVERY_PENDING', N'SUSPECT', N'EMERGENCY', N'OFFLINE')
        BEGIN
            SET @sql = N'USE ' + QUOTENAME(@dbname) + N'
SELECT N' + QUOTENAME(@dbname, '''') + N',
       ' + QUOTENAME(@crdate, '''') + N',
       (SELECT COUNT(*) FROM sysobjects WHERE [type] IN (''U'', ''S'')),
       (SELECT COUNT(*) FROM sys.indexes WHERE index_id NOT IN (0, 1) AND name NOT LIKE ''_wa_%''),
       (SELECT COUNT(*) FROM sysusers WHERE (issqluser = 1 OR isntname = 1) AND [sid] IS NOT NULL),
       (SELECT MAX(backup_finish_date) FROM msdb..backupset
        WHERE [type] = ''D'' AND backup_finish_date IS NOT NULL AND database_name = N' + QUOTENAME(@dbname, '''') + N'),
       (SELECT MAX(backup_finish_date) FROM msdb..backupset
        WHERE [type] = ''I'' AND backup_finish_date IS NOT NULL AND database_name = N' + QUOTENAME(@dbname, '''') + N'),
       (SELECT MAX(backup_finish_date) FROM msdb..backupset
        WHERE [type] = ''L'' AND backup_finish_date IS NOT NULL AND database_name = N' + QUOTENAME(@dbname, '''') + N'),
       CONVERT(TINYINT, DATABASEPROPERTYEX(N' + QUOTENAME(@dbname, '''') + N', ''IsAutoShrink'')),
       CONVERT(TINYINT, DATABASEPROPERTYEX(N' + QUOTENAME(@dbname, '''') + N', ''IsAutoCreateStatistics'')),
       CONVERT(TINYINT, DATABASEPROPERTYEX(N' + QUOTENAME(@dbname, '''') + N', ''IsAutoUpdateStatistics'')),
       (SELECT MAX(growth) FROM sysfiles WHERE groupid <> 0),
       (SELECT MAX(growth) FROM sysfiles WHERE groupid = 0)';

            INSERT INTO @overview (dbname, creation_date, table_count, index_count, user_count,
                                   last_full_backup, last_diff_backup, last_tlog_backup,
                                   autoshrink, auto_create_stats, auto_update_stats, data_growth, log_growth)
            EXEC (@sql);
        END
        ELSE
            INSERT INTO @overview (dbname, creation_date)
            VALUES (@dbname, @crdate);

        FETCH NEXT FROM overview_cursor INTO @dbname, @crdate;
    END;
    CLOSE overview_cursor;
    DEALLOCATE overview_cursor;

    -- Every database gets a row; those read above carry their figures. A total of 0 gives
    -- no percentage rather than a division error that would lose the whole overview.
    SELECT d.name                                                               AS dbname,
           CONVERT(SYSNAME, DATABASEPROPERTYEX(d.name, 'Version'))              AS [version],
           CONVERT(SYSNAME, DATABASEPROPERTYEX(d.name, 'UserAccess'))           AS mode,
           o.creation_date                                                      AS dbcreationdate,
           f.filedrive,
           f.logicalname,
           f.recovery_model_desc,
           f.log_reuse_wait_desc,
           f.[compatibility_level],
           f.snapshot_isolation_state_desc,
           f.page_verify_option_desc                                            AS db_status,
           dat.total_mb                                                         AS totaldatamb,
           dat.used_mb                                                          AS useddatamb,
           dat.free_mb                                                          AS freedatamb,
           CONVERT(DECIMAL(10, 2), dat.used_mb / NULLIF(dat.total_mb, 0) * 100) AS percentdataused,
           lg.total_mb                                                          AS totallogmb,
           lg.used_mb                                                           AS usedlogmb,
           lg.free_mb                                                           AS freelogmb,
           CONVERT(DECIMAL(10, 2), lg.used_mb / NULLIF(lg.total_mb, 0) * 100)   AS percentlogused,
           o.table_count,
           o.index_count,
           o.user_count,
           ISNULL(CONVERT(VARCHAR(30), o.last_full_backup), 'NONE')             AS last_full_backup,
           ISNULL(CONVERT(VARCHAR(30), o.last_diff_backup), 'NONE')             AS last_diff_backup,
           ISNULL(CONVERT(VARCHAR(30), o.last_tlog_backup), 'NONE')             AS last_tlog_backup,
           CASE WHEN o.autoshrink = 1 THEN 'YES' ELSE 'NO' END                  AS autoshrink,
           CASE WHEN o.data_growth = 0 THEN 'NO' ELSE 'YES' END                 AS db_autogrow,
           CASE WHEN o.log_growth = 0 THEN 'NO' ELSE 'YES' END                  AS log_autogrow,
           CASE WHEN o.auto_create_stats = 1 THEN 'YES' ELSE 'NO' END           AS auto_create_stats,
           CASE WHEN o.auto_update_stats = 1 THEN 'YES' ELSE 'NO' END           AS auto_update_stats
    INTO #dbinfo
    FROM @overview AS o
    INNER JOIN (SELECT dbname,
                       SUM(total_mb) AS total_mb,
                       SUM(used_mb)  AS used_mb,
                       SUM(free_mb)  AS free_mb
                FROM @file_results
                WHERE file_type = 'data'
                GROUP BY dbname) AS dat
        ON dat.dbname = o.dbname
    INNER JOIN (SELECT dbname,
                       SUM(total_mb) AS total_mb,
                       SUM(used_mb)  AS used_mb,
                       SUM(free_mb)  AS free_mb
                FROM @file_results
                WHERE file_type = 'log'
                GROUP BY dbname) AS lg
        ON lg.dbname = o.dbname
    -- TYPE and .value keep names holding & or < as they are.
    INNER JOIN (SELECT db.name,
                       STUFF((SELECT N', ' + UPPER(LEFT(mf.physical_name, 3))
                              FROM sys.master_files AS mf
                              WHERE mf.database_id = db.database_id
                              ORDER BY mf.[file_id]
                              FOR XML PATH(''), TYPE).value('.', 'nvarchar(max)'), 1, 2, N'') AS filedrive,
                       STUFF((SELECT N', ' + mf.name
                              FROM sys.master_files AS mf
                              WHERE mf.database_id = db.database_id
                              ORDER BY mf.[file_id]
                              FOR XML PATH(''), TYPE).value('.', 'nvarchar(max)'), 1, 2, N'') AS logicalname,
                       db.recovery_model_desc,
                       db.log_reuse_wait_desc,
                       db.[compatibility_level],
                       db.snapshot_isolation_state_desc,
                       db.page_verify_option_desc
                FROM sys.databases AS db) AS f
        ON f.name = o.dbname
    RIGHT OUTER JOIN sys.databases AS d
        ON d.name = o.dbname;

    SELECT d.name                                                                 AS dbname,
           d.database_id                                                          AS dbid,
           i.[version],
           i.mode,
           i.dbcreationdate,
           i.filedrive,
           i.logicalname,
           i.recovery_model_desc,
           i.log_reuse_wait_desc,
           i.[compatibility_level],
           CASE WHEN d.is_read_committed_snapshot_on = 1 THEN 'YES' ELSE 'NO' END AS isoreadcommitted,
           i.snapshot_isolation_state_desc,
           i.db_status,
           i.totaldatamb,
           i.useddatamb,
           i.freedatamb,
           i.percentdataused,
           i.totallogmb,
           i.usedlogmb,
           i.freelogmb,
           i.percentlogused,
           i.table_count,
           i.index_count,
           i.user_count,
           i.last_full_backup,
           i.last_diff_backup,
           i.last_tlog_backup,
           i.autoshrink,
           i.db_autogrow,
           i.log_autogrow,
           i.auto_create_stats,
           i.auto_update_stats
    FROM sys.databases AS d
    LEFT OUTER JOIN #dbinfo AS i
        ON i.dbname = d.name;

    DROP TABLE #dbinfo;
END;

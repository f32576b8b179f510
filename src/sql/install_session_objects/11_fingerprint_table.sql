-- tolvane:MSScript1/fingerprint_table
-- The previous snapshot of zyn_get_querystats, kept between its calls in this session.
IF OBJECT_ID(N'tempdb..#zyn_fingerprint_stats_snapshots', N'U') IS NULL
BEGIN
    -- Handles stay VARBINARY: padded to a fixed length they no longer name their plan.
    CREATE TABLE #zyn_fingerprint_stats_snapshots (
        collection_time                   DATETIME,
        query_fingerprint                 BINARY(64),
        plan_fingerprint                  BINARY(64),
        plan_count                        INT,
        creation_time                     DATETIME,
        last_execution_time               DATETIME,
        execution_count                   BIGINT,
        total_worker_time_ms              BIGINT,
        min_worker_time_ms                BIGINT,
        max_worker_time_ms                BIGINT,
        total_physical_reads              BIGINT,
        min_physical_reads                BIGINT,
        max_physical_reads                BIGINT,
        total_logical_writes              BIGINT,
        min_logical_writes                BIGINT,
        max_logical_writes                BIGINT,
        total_logical_reads               BIGINT,
        min_logical_reads                 BIGINT,
        max_logical_reads                 BIGINT,
        total_clr_time                    BIGINT,
        min_clr_time                      BIGINT,
        max_clr_time                      BIGINT,
        total_elapsed_time_ms             BIGINT,
        min_elapsed_time_ms               BIGINT,
        max_elapsed_time_ms               BIGINT,
        total_completed_execution_time_ms BIGINT,
        sample_sql_handle                 VARBINARY(64),
        sample_plan_handle                VARBINARY(64),
        sample_statement_start_offset     INT,
        sample_statement_end_offset       INT,
        plan_count_rank                   INT,
        cpu_rank                          INT,
        physical_reads_rank               INT,
        logical_reads_rank                INT,
        logical_writes_rank               INT,
        max_duration_rank                 INT,
        execution_count_rank              INT,
        batch_text                        NVARCHAR(MAX),
        dbname                            NVARCHAR(128)
    );
    CREATE CLUSTERED INDEX cidx ON #zyn_fingerprint_stats_snapshots (collection_time, query_fingerprint, plan_fingerprint);
END;

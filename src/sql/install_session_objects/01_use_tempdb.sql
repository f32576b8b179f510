-- tolvane:MSScript1/use_tempdb
-- Session objects of the monitoring connection, installed at every connect and sent batch
-- by batch (split at GO lines). The function and the procedures are ordinary tempdb
-- objects, replaced at every install; the #tables belong to this session and are created
-- only when missing, so a second install in the same session keeps their rows. Each
-- batch's first line names it.
USE tempdb;

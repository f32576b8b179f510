-- tolvane:MSQuery1
SELECT @@VERSION as [Server]

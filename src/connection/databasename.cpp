/*
 * Builds a bracket-quoted USE statement, e.g. a]b gives USE [a]]b].
 */
#include "connection/databasename.h"

QString useDatabaseSql(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QLatin1String("USE [") + quoted + QLatin1Char(']');
}

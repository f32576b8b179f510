#pragma once

#include <QString>

// The statement that moves a session to a database named as the user typed it. The
// name goes between square brackets with every "]" doubled, the server's own quoting,
// so whatever the name holds it stays one name: a name that does not exist fails with
// the server's error instead of running as statements of its own.
QString useDatabaseSql(const QString& name);

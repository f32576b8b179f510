/*
 * Reads the program's T-SQL texts from the resource tree under ":/sql": every lookup first
 * registers the resources once, then opens a file by name, lists the names, or scans every text
 * for the one whose first line carries a marker. A text that cannot be found raises TolvaneError
 * instead of giving back an empty text.
 */
#include "sql/sqlresource.h"

#include "settings/tolvaneerror.h"

#include <QDir>
#include <QFile>

// The resources live in this static library; registering them explicitly keeps the
// linker from dropping them from programs that only call SqlResource::text.
static void registerSqlResources()
{
    Q_INIT_RESOURCE(sql);
}

namespace SqlResource {

namespace {

void ensureRegistered()
{
    // The static's initializer runs registerSqlResources exactly once, on the first call from any
    // of the lookups.
    static const bool registered = (registerSqlResources(), true);
    Q_UNUSED(registered);
}

QString missing(const QString& name)
{
    return QStringLiteral("The SQL text \"%1\" is missing from the program.").arg(name);
}

} // namespace

QString text(const QString& name)
{
    ensureRegistered();
    QFile file(QStringLiteral(":/sql/%1.sql").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        throw TolvaneError(missing(name));
    return QString::fromUtf8(file.readAll());
}

QStringList names()
{
    ensureRegistered();
    QStringList out;
    for (const QString& file :
         QDir(QStringLiteral(":/sql")).entryList({QStringLiteral("*.sql")}, QDir::Files))
        out.append(file.chopped(4));
    out.sort();
    return out;
}

QString textOfMarker(const QString& marker)
{
    const QString line = QStringLiteral("-- tolvane:") + marker;
    for (const QString& name : names()) {
        const QString body = text(name);
        const QString first = body.section(u'\n', 0, 0).trimmed();
        // An exact marker or the marker followed by a slash matches, so "-- tolvane:MSScript1/x"
        // matches "MSScript1"; the first match in sorted name order wins.
        if (first == line || first.startsWith(line + u'/'))
            return body;
    }
    throw TolvaneError(missing(marker));
}

QString serverPropertiesQuery(const QString& productVersion)
{
    return productVersion.section(u'.', 0, 0).trimmed() == u"9" ? QStringLiteral("server_properties_2005")
                                                                : QStringLiteral("server_properties");
}

} // namespace SqlResource

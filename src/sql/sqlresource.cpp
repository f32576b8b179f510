#include "sql/sqlresource.h"

#include "settings/tolvaneerror.h"

#include <QFile>

// The resources live in this static library; registering them explicitly keeps the
// linker from dropping them from programs that only call SqlResource::text.
static void registerSqlResources()
{
    Q_INIT_RESOURCE(sql);
}

namespace SqlResource {

QString text(const QString& name)
{
    static const bool registered = (registerSqlResources(), true);
    Q_UNUSED(registered);

    QFile file(QStringLiteral(":/sql/%1.sql").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        throw TolvaneError(QStringLiteral("The SQL text \"%1\" is missing from the program.").arg(name));
    return QString::fromUtf8(file.readAll());
}

} // namespace SqlResource

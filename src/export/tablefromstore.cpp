/*
 * Keeps its own copy of the store in a shared pointer that the cell callback captures, so the rows
 * outlive this call.
 */
#include "export/tablefromstore.h"

#include <memory>

ExportTable tableFromStore(const ColumnStore& store)
{
    auto rows = std::make_shared<const ColumnStore>(store);
    QStringList fields;
    for (const SchemaColumn& c : rows->schema())
        fields.append(c.columnName());
    return ExportTable::fromCells(fields, rows->rowCount(),
                                  [rows](int row, int column) { return rows->value(row, column); });
}

#pragma once

#include "export/exporttable.h"
#include "sampling/columnstore.h"

// An in-memory table's rows as an export table: one column per field, captioned with
// the field's name. The rows are copied once here (contiguous arrays, cheap on the GUI
// thread); the values are made from the copy where the file is written.
ExportTable tableFromStore(const ColumnStore& store);

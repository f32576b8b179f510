#pragma once

#include "export/exportactions.h"
#include "export/exporttable.h"
#include "sampling/memtable.h"
#include "sampling/sampleschema.h"
#include "views/gridexporttable.h"

// What the live pages' export actions know: the monitored instance (of the newest
// sample), whether their connection is open and whether their data set has rows.
inline ExportState liveExportState(const MemTable& samples, bool connectionOpen, bool hasRows)
{
    ExportState state;
    if (samples.rowCount() > 0)
        state.instanceName = samples.value(samples.rowCount() - 1, SampleSchema::SQLInstance).toString();
    state.connectionOpen = connectionOpen;
    state.hasRows = hasRows;
    return state;
}

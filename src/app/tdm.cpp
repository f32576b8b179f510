#include "tdm.h"

#include "historystore.h"
#include "memtable.h"
#include "sampleschema.h"
#include "waitschema.h"

TDM::TDM(QObject* parent)
    : QObject(parent)
    , SQLLiteConnection1(new HistoryStore(this))
    , GraphMemTbl(new MemTable(QStringLiteral("GraphMemTbl"), SampleSchema::columns(), this))
    , WaitsTbl(new MemTable(QStringLiteral("WaitsTbl"), WaitSchema::columns(), this))
{
    setObjectName(QStringLiteral("DM"));
}

TDM::~TDM() = default;

/*
 * Puts placeholder rows into the sample and wait tables after a connect; run() calls begin(), then
 * appendPlaceholder() for k = 0 to 9, then finish(), and the rows only mean something in that
 * order.
 */
#include "sampling/firstfill.h"

#include "sampling/memtable.h"
#include "sampling/sampleschema.h"
#include "sampling/waitschema.h"

namespace FirstFill {

QDateTime placeholderTime(const QDateTime& serverClock, int k)
{
    // 60LL keeps the product in 64 bits: k = 0 gives T + 7 min and k = 9 gives T + 16 min.
    return serverClock.addSecs(60LL * (FirstOffsetMinutes + k));
}

void begin(MemTable& samples, MemTable& waits)
{
    for (MemTable* table : {&samples, &waits}) {
        table->clear();
        table->setDisplayUpdatesEnabled(false);
    }
}

void appendPlaceholder(MemTable& samples, MemTable& waits, bool withWaits, const QString& instance,
                       const QDateTime& serverClock, int k)
{
    const QDateTime when = placeholderTime(serverClock, k);
    samples.appendPlaceholder({{SampleSchema::SQLInstance, instance}, {SampleSchema::CollectionTime, when}});
    if (withWaits)
        waits.appendPlaceholder({{WaitSchema::CollectionTime, when}});
}

void finish(MemTable& samples)
{
    samples.removeFirst();
    // refresh() only emits while display updates are on, so they are switched on for this one
    // refresh and off again, which keeps later appends hidden until something enables them.
    samples.setDisplayUpdatesEnabled(true);
    samples.refresh();
    samples.setDisplayUpdatesEnabled(false);
}

void run(MemTable& samples, MemTable& waits, bool withWaits, const QString& instance,
         const QDateTime& serverClock)
{
    begin(samples, waits);
    for (int k = 0; k < PlaceholderRows; ++k)
        appendPlaceholder(samples, waits, withWaits, instance, serverClock, k);
    finish(samples);
}

} // namespace FirstFill

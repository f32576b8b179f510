/*
 * Runs a script batch by batch, with the batches split at GO lines.
 */
#include "connection/scriptrunner.h"

#include "connection/serverconnection.h"
#include "settings/tolvaneerror.h"
#include "sql/gosplitter.h"

// Each batch runs on its own. A failure is counted, reported through onError, and the next batch
// still runs, unless the connection is no longer open. Returns the number of failed batches, so 0
// means every batch succeeded.
int runScript(ServerConnection& connection, const QString& script,
              const std::function<void(const QString& message)>& onError)
{
    int failed = 0;
    for (const QString& batch : splitGoBatches(script)) {
        try {
            connection.execute(batch);
        } catch (const TolvaneError& error) {
            ++failed;
            onError(error.message());
            if (!connection.isOpen())
                break;
        }
    }
    return failed;
}

#pragma once

#include <QString>
#include <functional>

class ServerConnection;

// Runs a script the way the session-object install does: split into batches at every
// line that holds only GO (any case), each batch sent whole and in order. A failing
// batch is reported through onError and the next one is sent; when the failure left
// the connection closed, the rest is not sent. Returns the number of failed batches.
int runScript(ServerConnection& connection, const QString& script,
              const std::function<void(const QString& message)>& onError);

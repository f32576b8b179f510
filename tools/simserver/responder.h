#pragma once

#include "simserver/simtypes.h"

#include <optional>

// Decides what the server answers. The server asks its responders in turn for every
// batch and procedure call (scripted rules first, then an optional model of a working
// server); the first answer wins, and a request nobody answers gets an empty success.
class Responder {
public:
    virtual ~Responder() = default;

    // Called on the server's thread, possibly for several sessions in a row; must be
    // thread-safe. Returns nothing to leave the request to the next responder.
    virtual std::optional<SimResponse> respond(const SimRequest& request) = 0;

    // The databases of the instance this responder describes; empty for the server's
    // own (master, tempdb, model, msdb).
    virtual QList<SimDatabase> databases() const { return {}; }
    // The server restarted: cumulative counters and waits start again from nothing.
    virtual void serverRestarted() {}
};

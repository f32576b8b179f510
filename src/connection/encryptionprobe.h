#pragma once

#include <QString>

#include <optional>

// What a server answers to a client that asks for encryption in PRELOGIN, the first
// message of a TDS connection.
enum class ServerEncryption {
    NotSupported, // the server has no TLS
    Offered,      // it would encrypt
};

// Sends one PRELOGIN asking for encryption to host:port, reads the answer and hangs up.
// Nothing when no TDS server answered within timeoutMs. Blocks: not for the GUI thread.
std::optional<ServerEncryption> probeServerEncryption(const QString& host, quint16 port, int timeoutMs);

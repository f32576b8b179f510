#pragma once

// How the simulated server answers the ENCRYPTION option of a client's PRELOGIN.
enum class SimEncryption {
    // ENCRYPT_NOT_SUP: no TLS at all, the login travels in clear.
    NotSupported,
    // As SQL Server out of the box: the login is always encrypted, everything else when
    // the client asks for it.
    Offered,
    // As SQL Server with "Force Encryption": everything is encrypted, and a client that
    // cannot encrypt is turned away.
    Required,
};

// How much of a connection travelled inside TLS.
enum class SimWireEncryption { None, LoginOnly, Full };

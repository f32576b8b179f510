#pragma once

#include "simserver/simtypes.h"

#include <QByteArray>
#include <optional>

namespace tds {

constexpr quint32 Tds74 = 0x74000004;
constexpr quint32 Tds72 = 0x72090002;

struct PreLogin {
    quint8 encryption = 2; // 0 off, 1 on, 2 not supported, 3 required
    bool valid = false;
};

PreLogin parsePreLogin(const QByteArray& payload);

// The ENCRYPTION byte of a PRELOGIN from a client or server without TLS.
constexpr quint8 EncryptNotSupported = 2;

// The answer to a PRELOGIN with the given ENCRYPTION value; no instance name check and
// no MARS.
QByteArray preLoginResponse(quint8 major, quint8 minor, quint16 build,
                            quint8 encryption = EncryptNotSupported);

// Decodes a LOGIN7 message; returns nothing when it is malformed.
std::optional<SimLogin> parseLogin7(const QByteArray& payload);

// The password as the client scrambled it: each byte XOR 0xA5 after swapping its nibbles.
QString unscramblePassword(const QByteArray& scrambled);

} // namespace tds

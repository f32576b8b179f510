#pragma once

#include "simserver/simtypes.h"
#include "simserver/tdsbuffer.h"

namespace tds {

enum DoneStatus : quint16 {
    DoneFinal = 0x0000,
    DoneMore = 0x0001,
    DoneError = 0x0002,
    DoneCount = 0x0010,
    DoneAttention = 0x0020,
    DoneServerError = 0x0100,
};

enum DoneToken : quint8 {
    Done = 0xFD,
    DoneProc = 0xFE,
    DoneInProc = 0xFF,
};

enum class EnvChange : quint8 {
    Database = 1,
    Language = 2,
    PacketSize = 4,
    Collation = 7,
};

// Writes the token stream of one response message.
class TokenWriter final {
public:
    explicit TokenWriter(QString serverName)
        : m_serverName(std::move(serverName))
    {}

    void loginAck(const QString& programName, quint32 tdsVersion, quint8 major, quint8 minor, quint16 build);
    void envChange(EnvChange type, const QString& newValue, const QString& oldValue);
    void collationChange(const QByteArray& collation);
    void info(const SimMessage& message) { message_(0xAB, message); }
    void error(const SimMessage& message) { message_(0xAA, message); }
    void columnMetadata(const QList<SimColumn>& columns);
    // A ROW, or an NBCROW when the row holds a NULL.
    void row(const QList<SimColumn>& columns, const QVariantList& values);
    void done(DoneToken token, quint16 status, quint16 command, quint64 rowCount);
    void returnStatus(qint32 status);
    void returnValueInt(quint16 ordinal, const QString& name, qint32 value);

    // TDS 7.1 counts rows in 4 bytes and message lines in 2; later versions in 8 and 4.
    void setWideRowCounts(bool wide) { m_wideRowCounts = wide; }

    bool isEmpty() const { return m_out.size() == 0; }
    QByteArray take() { return m_out.take(); }

private:
    void message_(quint8 token, const SimMessage& message);

    QString m_serverName;
    ByteWriter m_out;
    bool m_wideRowCounts = true;
};

} // namespace tds

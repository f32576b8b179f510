/*
 * Decodes the client's PRELOGIN and LOGIN7 messages and builds the server's PRELOGIN answer. The
 * decoders read through a ByteReader whose ok() turns false once a read runs past the payload, and
 * report failure from that flag instead of checking each read.
 */
#include "simserver/loginparser.h"

#include "simserver/tdsbuffer.h"

namespace tds {

namespace {

enum PreLoginOption : quint8 {
    Version = 0x00,
    Encryption = 0x01,
    InstanceOption = 0x02,
    ThreadId = 0x03,
    Mars = 0x04,
    Terminator = 0xFF,
};

constexpr quint8 IntegratedSecurityFlag = 0x80;
constexpr int Login7FixedSize = 94;

} // namespace

PreLogin parsePreLogin(const QByteArray& payload)
{
    PreLogin result;
    ByteReader in(payload);
    // Walks five-byte option entries until the terminator; only ENCRYPTION is kept, read from the
    // payload at its offset. A payload ending before the terminator leaves valid false.
    for (quint8 option = in.u8(); in.ok() && option != Terminator; option = in.u8()) {
        const quint16 offset = in.u16be();
        const quint16 length = in.u16be();
        if (option == Encryption && length >= 1 && offset < payload.size())
            result.encryption = quint8(payload.at(offset));
    }
    result.valid = in.ok();
    return result;
}

QByteArray preLoginResponse(quint8 major, quint8 minor, quint16 build, quint8 encryption)
{
    struct Option {
        quint8 token;
        QByteArray data;
    };
    ByteWriter version;
    version.u8(major);
    version.u8(minor);
    version.u16be(build);
    version.u16(0);
    const QList<Option> options = {
        {Version, version.take()},
        {Encryption, QByteArray(1, char(encryption))},
        {InstanceOption, QByteArray(1, char(0))},
        {ThreadId, QByteArray()},
        {Mars, QByteArray(1, char(0))},
    };
    ByteWriter header;
    QByteArray data;
    // Each entry is a token plus two big-endian 16-bit fields, and one terminator byte ends the
    // table, so with five options the data starts at offset 26; each offset adds the data already
    // appended.
    const int headerSize = int(options.size()) * 5 + 1;
    for (const Option& o : options) {
        header.u8(o.token);
        header.u16be(quint16(headerSize + data.size()));
        header.u16be(quint16(o.data.size()));
        data.append(o.data);
    }
    header.u8(Terminator);
    return header.take() + data;
}

QString unscramblePassword(const QByteArray& scrambled)
{
    QByteArray plain(scrambled.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < scrambled.size(); ++i) {
        // Reverses the client's scrambling by applying XOR with 0xA5 first, then the nibble swap.
        const quint8 b = quint8(scrambled.at(i)) ^ 0xA5;
        plain[i] = char(quint8((b << 4) | (b >> 4)));
    }
    return fromUtf16Le(plain);
}

std::optional<SimLogin> parseLogin7(const QByteArray& payload)
{
    // Rejects short payloads up front, so the fixed-part reads below stay inside it.
    if (payload.size() < Login7FixedSize)
        return std::nullopt;
    ByteReader in(payload);
    SimLogin login;
    in.u32(); // length
    login.tdsVersion = in.u32();
    login.packetSize = int(in.u32());
    in.skip(12); // client program version, process id, connection id
    in.u8();     // option flags 1
    login.integratedSecurity = (in.u8() & IntegratedSecurityFlag) != 0;
    in.skip(10); // type flags, option flags 3, time zone, LCID

    // Reads an offset and character count from the fixed part and decodes the text there with a
    // second reader; a field outside the payload fails the main reader, rejecting the login.
    auto text = [&payload](ByteReader& r) {
        const quint16 offset = r.u16();
        const quint16 chars = r.u16();
        ByteReader field(payload, offset);
        QString value = field.utf16(chars);
        if (!field.ok())
            r.fail();
        return value;
    };
    login.hostName = text(in);
    login.userName = text(in);
    {
        const quint16 offset = in.u16();
        const quint16 chars = in.u16();
        ByteReader field(payload, offset);
        const QByteArray scrambled = field.bytes(qsizetype(chars) * 2);
        if (!field.ok())
            in.fail();
        login.password = unscramblePassword(scrambled);
    }
    login.appName = text(in);
    login.serverName = text(in);
    in.skip(4); // extension
    text(in);   // client interface name
    login.language = text(in);
    login.database = text(in);
    if (!in.ok())
        return std::nullopt;
    return login;
}

} // namespace tds

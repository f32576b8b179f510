/*
 * Decodes SQL batch and RPC payloads into text and calls, and splits a parameter declaration into
 * names. Both decoders first skip the ALL_HEADERS block when the caller says it is present, and
 * return nothing when a read runs past the payload.
 */
#include "simserver/rpcparser.h"

#include <QRegularExpression>
#include <iterator>

namespace tds {

namespace {

constexpr quint8 BatchFlag72 = 0xFF;
constexpr quint8 NoExecFlag = 0xFE;
constexpr quint8 BatchFlag71 = 0x80;
constexpr quint8 ByRefValue = 0x01;

// The first four bytes give the block's total length including themselves, so a total below 4 or
// beyond the payload is refused; otherwise the reader jumps past the block.
bool skipAllHeaders(ByteReader& in, qsizetype payloadSize)
{
    const quint32 total = in.u32();
    if (!in.ok() || total < 4 || total > quint32(payloadSize))
        return false;
    in.seek(total);
    return in.ok();
}

} // namespace

QString procedureNameForId(quint16 procId)
{
    static const char* const names[] = {"",
                                        "sp_cursor",
                                        "sp_cursoropen",
                                        "sp_cursorprepare",
                                        "sp_cursorexecute",
                                        "sp_cursorprepexec",
                                        "sp_cursorunprepare",
                                        "sp_cursorfetch",
                                        "sp_cursoroption",
                                        "sp_cursorclose",
                                        "sp_executesql",
                                        "sp_prepare",
                                        "sp_execute",
                                        "sp_prepexec",
                                        "sp_prepexecrpc",
                                        "sp_unprepare"};
    // Index 0 is never returned; id 10 gives sp_executesql, while id 20, past the table, gives
    // "proc#20".
    if (procId >= 1 && procId < std::size(names))
        return QString::fromLatin1(names[procId]);
    return QStringLiteral("proc#%1").arg(procId);
}

std::optional<QString> parseSqlBatch(const QByteArray& payload, bool hasAllHeaders)
{
    ByteReader in(payload);
    if (hasAllHeaders && !skipAllHeaders(in, payload.size()))
        return std::nullopt;
    return fromUtf16Le(in.bytes(in.remaining()));
}

std::optional<QList<RpcCall>> parseRpc(const QByteArray& payload, bool hasAllHeaders)
{
    ByteReader in(payload);
    if (hasAllHeaders && !skipAllHeaders(in, payload.size()))
        return std::nullopt;
    // The byte separating calls depends on whether ALL_HEADERS is present; NoExecFlag also ends a
    // call.
    const quint8 separator = hasAllHeaders ? BatchFlag72 : BatchFlag71;
    QList<RpcCall> calls;
    while (!in.atEnd() && in.ok()) {
        RpcCall call;
        const quint16 nameLength = in.u16();
        if (nameLength == 0xFFFF) {
            call.procId = in.u16();
            call.name = procedureNameForId(call.procId);
        } else {
            call.name = in.utf16(nameLength);
        }
        in.u16(); // option flags
        while (!in.atEnd() && in.ok()) {
            // The next byte is peeked without consuming it: a separator ends the call, anything
            // else starts a parameter read as name, status byte whose low bit marks output, type
            // info and value.
            const quint8 next = quint8(payload.at(in.pos()));
            if (next == separator || next == NoExecFlag) {
                in.u8();
                break;
            }
            RpcParameter p;
            p.name = in.bVarchar();
            p.output = (in.u8() & ByRefValue) != 0;
            const TypeInfo type = readTypeInfo(in);
            p.value = readValue(in, type);
            call.parameters.append(p);
        }
        // A truncated call fails the whole message instead of returning the calls before it.
        if (!in.ok())
            return std::nullopt;
        calls.append(call);
    }
    if (!in.ok())
        return std::nullopt;
    return calls;
}

QStringList declaredParameterNames(const QString& declaration)
{
    QStringList names;
    int depth = 0;
    QString item;
    // Only commas at parenthesis depth 0 split items, and each item yields its first word, so "@a
    // int, @b decimal(9,2)" gives @a and @b.
    auto flush = [&] {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            names.append(trimmed.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0));
        item.clear();
    };
    for (const QChar c : declaration) {
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        if (c == u',' && depth == 0)
            flush();
        else
            item.append(c);
    }
    // Picks up the last item, which has no comma after it; empty items are dropped.
    flush();
    return names;
}

} // namespace tds

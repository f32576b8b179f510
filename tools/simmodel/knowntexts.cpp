/*
 * Decides whether a marked T-SQL text is the one the model learnt for that marker. fingerprint
 * turns a text into a short digest: it unifies line ends, trims the ends, hashes with SHA-256 and
 * keeps 16 hex digits. check looks the marker up in a fixed table of recorded digests and compares
 * that entry with the text's digest. A text counts as Known only when both the marker and the
 * digest match.
 */
#include "simmodel/knowntexts.h"

#include <QCryptographicHash>
#include <QHash>

namespace KnownTexts {

namespace {

// Recorded when the model last learnt each text; a resource edit changes its fingerprint.
const QHash<QString, QString>& recorded()
{
    // Built once, on the first call. Script steps are keyed as "MSScript1/<step>", so each step of
    // that script is checked on its own. Values are compared as plain strings, so they must be
    // written as lowercase hex, which is what toHex produces.
    static const QHash<QString, QString> texts{
        {QStringLiteral("ActiveQuery"), QStringLiteral("18ea514c20f89d8c")},
        {QStringLiteral("ActiveQueryPlan"), QStringLiteral("6625d49824c9b87d")},
        {QStringLiteral("BlockingQry"), QStringLiteral("1757663a91391e5f")},
        {QStringLiteral("IndexActionQry"), QStringLiteral("e460aded0dbb4bee")},
        {QStringLiteral("IndexFragmentationQry"), QStringLiteral("fef528e6b51bc4a1")},
        {QStringLiteral("IndexMissingQry"), QStringLiteral("6e05bed5da229ca0")},
        {QStringLiteral("IndexUsageQry"), QStringLiteral("a5b517ee45531f24")},
        {QStringLiteral("KillCandidateQry"), QStringLiteral("c69b09e4e77eace3")},
        {QStringLiteral("MSQuery1"), QStringLiteral("385c5497eca3bd86")},
        {QStringLiteral("MSScript1/use_tempdb"), QStringLiteral("2e804537cf552f30")},
        {QStringLiteral("MSScript1/drop_old_objects"), QStringLiteral("c12ba1b933c32ea7")},
        {QStringLiteral("MSScript1/zyn_fn_MSecTohhmmss"), QStringLiteral("6b4bf98bd6951507")},
        {QStringLiteral("MSScript1/wait_tables"), QStringLiteral("7abc86bd46f05585")},
        {QStringLiteral("MSScript1/drop_zyn_generate_waitstats"), QStringLiteral("2c7d590e35192c73")},
        {QStringLiteral("MSScript1/zyn_generate_waitstats"), QStringLiteral("2e9425b69a13ee3e")},
        {QStringLiteral("MSScript1/run_zyn_generate_waitstats"), QStringLiteral("15e12148f0876ca5")},
        {QStringLiteral("MSScript1/drop_zyn_get_waitstats"), QStringLiteral("2db6eb73039461f8")},
        {QStringLiteral("MSScript1/zyn_get_waitstats"), QStringLiteral("a2fd05400efc6e5b")},
        {QStringLiteral("MSScript1/drop_zyn_get_waitstats_all"), QStringLiteral("813f67a07df3e806")},
        {QStringLiteral("MSScript1/zyn_get_waitstats_all"), QStringLiteral("bc8b4110f33a4b60")},
        {QStringLiteral("MSScript1/drop_zyn_avg_waiting_task"), QStringLiteral("277e345e47a3e635")},
        {QStringLiteral("MSScript1/zyn_avg_waiting_task"), QStringLiteral("f786d26c929df690")},
        {QStringLiteral("MSScript1/drop_zyn_dboverview"), QStringLiteral("5f53f9f35e5f1184")},
        {QStringLiteral("MSScript1/zyn_dboverview"), QStringLiteral("6553000505ddf241")},
        {QStringLiteral("MSScript1/drop_zyn_expensiveqry"), QStringLiteral("7eb37e2d9e353bbd")},
        {QStringLiteral("MSScript1/zyn_expensiveqry"), QStringLiteral("7079d9ab37afdcc6")},
        {QStringLiteral("MSScript1/fingerprint_table"), QStringLiteral("fe7a2f17a120c187")},
        {QStringLiteral("MSScript1/drop_zyn_get_querystats"), QStringLiteral("f91af108797cfc15")},
        {QStringLiteral("MSScript1/zyn_get_querystats"), QStringLiteral("f8a42e41767ebacb")},
        {QStringLiteral("PermissionQry"), QStringLiteral("63926ec5d2fef2e2")},
        {QStringLiteral("ServerDateQry"), QStringLiteral("b05ee9e75dde6269")},
        {QStringLiteral("ServerQry"), QStringLiteral("4db787a619e89f7a")},
        {QStringLiteral("ServerQry2005"), QStringLiteral("d908c4b2c24957af")},
        {QStringLiteral("SessionAllQry"), QStringLiteral("2025f15e4c07c1d0")},
        {QStringLiteral("TableQry"), QStringLiteral("c5071fbe4a385317")},
        {QStringLiteral("dbQry"), QStringLiteral("d6ecfb988e4c3471")},
        {QStringLiteral("SessionDetailQry"), QStringLiteral("e8b8c956d58e14fb")},
        {QStringLiteral("SessionInputBufferQry"), QStringLiteral("7479c04b3595d427")},
        {QStringLiteral("SessionInputBufferDbccQry"), QStringLiteral("6428fe9fd5556c39")},
        {QStringLiteral("DeadlockHistoryQry"), QStringLiteral("d41c274e5553a6f4")},
        {QStringLiteral("zyn_sqlperfmonQry"), QStringLiteral("a65f83aff39ad4f8")},
    };
    // A reference to the function-local static is returned, so no copy of the table is made per
    // lookup.
    return texts;
}

} // namespace

// The same text always gives the same digest, whatever its line ends or surrounding blanks; spaces
// and case inside the text still count.
QString fingerprint(const QString& text)
{
    QString normal = text;
    // A resource saved with CRLF line ends gives the same digest as its LF copy. A lone "\r" is
    // left as it is and changes the digest.
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Trimming comes after the line-end replacement, so only leading and trailing whitespace is
    // dropped. The hash is taken over the UTF-8 bytes, not over QString's UTF-16.
    const QByteArray hash = QCryptographicHash::hash(normal.trimmed().toUtf8(), QCryptographicHash::Sha256);
    // toHex gives 64 lowercase digits for SHA-256; the first 16 are the first 8 bytes of the hash.
    return QString::fromLatin1(hash.toHex().left(16));
}

// Looks the marker up first and only hashes the text when the marker has an entry.
Verdict check(const QString& marker, const QString& text)
{
    const auto it = recorded().constFind(marker);
    // Markers absent from the table are reported apart from changed texts, so the caller can let
    // them through.
    if (it == recorded().cend())
        return Verdict::UnknownMarker;
    // Exact, case-sensitive comparison of the recorded digest with the text's digest.
    return *it == fingerprint(text) ? Verdict::Known : Verdict::ChangedText;
}

} // namespace KnownTexts

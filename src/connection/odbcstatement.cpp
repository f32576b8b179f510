/*
 * Runs SQL straight on an ODBC connection handle through the wide-character API, with every text
 * passed as UTF-16. A Statement allocates its own statement handle, sets the query timeout and
 * attaches the handle to an optional CancelToken. execute or executeDirect sends the text, and
 * readResults then walks every result set. bind keeps each parameter's bytes in a heap Buffer that
 * lives as long as the Statement, because the driver reads them only at SQLExecute. readTable
 * picks a Qt type per column through columnType, readValue reads by that type, and readLong
 * gathers text and binary values in pieces. check turns a failed call into TimedOut, Cancelled or
 * TolvaneError, taking the message from diagnosticText.
 */
#include "connection/odbcstatement.h"

#include "settings/tolvaneerror.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

// wide, fromWide and wideData reinterpret QString's UTF-16 storage as SQLWCHAR. If SQLWCHAR were
// wider, the build fails here rather than sending garbled text.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC wide characters must be UTF-16");

namespace odbc {

namespace {

// Used by readLong. The buffer is PieceChars * 2 = 32768 bytes for both text and binary values.
constexpr int PieceChars = 16 * 1024;

// Returns (size + 1) * 2 bytes, so "abc" gives 8 bytes. utf16() keeps a zero after the last
// character, which makes reading that extra character stay in bounds. Callers keep the returned
// array alive for as long as the driver may read it.
QByteArray wide(const QString& text)
{
    // With its terminating zero, as ODBC's SQL_NTS expects.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), (text.size() + 1) * 2);
}

// Takes a non-const array because ODBC's parameters are non-const pointers. data() detaches a
// shared array before handing out its storage.
SQLWCHAR* wideData(QByteArray& bytes)
{
    return reinterpret_cast<SQLWCHAR*>(bytes.data());
}

// chars counts UTF-16 code units, not bytes, so callers halve any byte count the driver reports.
QString fromWide(const SQLWCHAR* data, qsizetype chars)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(data), chars);
}

// The type chosen here decides which C type readValue asks SQLGetData for. A DECIMAL or NUMERIC
// with no fraction and at most 18 digits fits a 64-bit integer, since 10^18 < 2^63. So
// decimal(10,0) gives qlonglong, while decimal(10,2) and decimal(19,0) give double. Types not
// listed, such as character and time types, fall to QString and are read as text.
QMetaType columnType(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT decimals)
{
    switch (sqlType) {
    case SQL_BIT:
        return QMetaType::fromType<bool>();
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
        return QMetaType::fromType<int>();
    case SQL_BIGINT:
        return QMetaType::fromType<qlonglong>();
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return decimals == 0 && size <= 18 ? QMetaType::fromType<qlonglong>() : QMetaType::fromType<double>();
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return QMetaType::fromType<double>();
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: // the ODBC 2 code some drivers report
        return QMetaType::fromType<QDateTime>();
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return QMetaType::fromType<QDate>();
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return QMetaType::fromType<QByteArray>();
    default:
        return QMetaType::fromType<QString>();
    }
}

} // namespace

// The driver keeps the addresses of data, indicator and name and reads them at SQLExecute. Each
// Buffer is therefore held by unique_ptr in m_buffers, so growth of the vector never moves them.
// indicator holds the value's byte length, or SQL_NULL_DATA.
struct Statement::Buffer {
    QByteArray data;
    SQLLEN indicator = 0;
    QByteArray name;
};

// Reads records 1, 2, … until SQLGetDiagRecW stops succeeding, which ends the loop after the last
// record. Repeated texts are kept once.
QString diagnosticText(short handleType, Handle handle)
{
    QStringList errors;
    QStringList warnings;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        // 2048 bytes, that is 1024 characters. The length argument below is given in characters.
        QByteArray message(2048, Qt::Uninitialized);
        SQLRETURN r = SQLGetDiagRecW(handleType, handle, record, state, &native, wideData(message),
                                     SQLSMALLINT(message.size() / 2), &length);
        // A truncated message reports its full length in characters. The buffer grows to that
        // length plus the terminator, and the same record is read again. For example, a
        // 1500-character message first returns SQL_SUCCESS_WITH_INFO with length 1500, then
        // succeeds with a 3002-byte buffer.
        if (r == SQL_SUCCESS_WITH_INFO && length >= message.size() / 2) {
            message.resize((length + 1) * 2);
            r = SQLGetDiagRecW(handleType, handle, record, state, &native, wideData(message),
                               SQLSMALLINT(message.size() / 2), &length);
        }
        if (!SQL_SUCCEEDED(r))
            break;
        QString text = fromWide(wideData(message), length).trimmed();
        // The SQLSTATE is 5 characters; the 6th element only holds the terminator.
        const QString sqlState = fromWide(state, 5);
        // A statement's error from the server carries its number, which says what kind
        // of error it is (1205, a deadlock victim) in any language.
        if (handleType == SQL_HANDLE_STMT && native > 0 && !text.isEmpty()) {
            // Strips the leading bracketed driver and server tags, such as "[FreeTDS][SQL
            // Server]", before the number is put in front. The expression is static, so it is
            // compiled once.
            static const QRegularExpression vendorTags(QStringLiteral("^(\\[[^\\]]*\\])+"));
            text = QStringLiteral("error %1 (%2)").arg(native).arg(text.remove(vendorTags));
        }
        // SQLSTATE class 01 is a warning; every other class counts as an error.
        QStringList& list = sqlState.startsWith(QLatin1String("01")) ? warnings : errors;
        if (!text.isEmpty() && !list.contains(text))
            list.append(text);
    }
    // Warnings reach the caller only when there is no error record.
    return (errors.isEmpty() ? warnings : errors).join(QStringLiteral("; "));
}

// Reports false when the attribute cannot be read. A driver that does not support it therefore
// counts the connection as alive.
bool connectionDead(Handle connection)
{
    SQLUINTEGER dead = SQL_CD_FALSE;
    const SQLRETURN r = SQLGetConnectAttrW(connection, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    return SQL_SUCCEEDED(r) && dead == SQL_CD_TRUE;
}

// The buffer is 512 bytes, and SQLGetInfoW reports a length in bytes. A truncated answer may
// report more than fits, so the character count is capped at 255. Trimming the joined text leaves
// no stray space when one part is missing; when both parts are missing, the result is empty.
QString serverVersion(Handle connection)
{
    auto info = [connection](SQLUSMALLINT type) {
        SQLWCHAR buffer[256] = {};
        SQLSMALLINT bytes = 0;
        if (!SQL_SUCCEEDED(SQLGetInfoW(connection, type, buffer, sizeof buffer, &bytes)))
            return QString();
        return fromWide(buffer, qMin<qsizetype>(bytes / 2, 255)).trimmed();
    };
    const QString name = info(SQL_DBMS_NAME);
    const QString version = info(SQL_DBMS_VER);
    return (name + u' ' + version).trimmed();
}

// Holds the mutex that detach also takes. A destructor on the statement's thread therefore cannot
// free the handle between the null check and SQLCancel. true only means a statement was attached,
// whatever SQLCancel returned.
bool CancelToken::cancel()
{
    QMutexLocker lock(&m_mutex);
    if (!m_statement)
        return false;
    SQLCancel(m_statement);
    return true;
}

void CancelToken::attach(Handle statement)
{
    QMutexLocker lock(&m_mutex);
    m_statement = statement;
}

void CancelToken::detach()
{
    QMutexLocker lock(&m_mutex);
    m_statement = nullptr;
}

// When the allocation fails it throws before m_handle is set, and no destructor runs for a
// constructor that threw. The timeout is passed as an integer in the pointer argument, as ODBC
// does for integer attributes, and its result is not checked. The token is attached last, so it
// only ever sees a finished handle.
Statement::Statement(Handle connection, int timeoutSeconds, CancelToken* token)
    : m_timeoutSeconds(timeoutSeconds)
    , m_token(token)
{
    SQLHSTMT handle = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle))) {
        const QString why = diagnosticText(SQL_HANDLE_DBC, connection);
        throw TolvaneError(why.isEmpty() ? QStringLiteral("The server connection cannot run a statement.")
                                         : why);
    }
    m_handle = handle;
    if (timeoutSeconds > 0)
        SQLSetStmtAttrW(m_handle, SQL_ATTR_QUERY_TIMEOUT,
                        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds)), 0);
    if (m_token)
        m_token->attach(m_handle);
}

Statement::~Statement()
{
    // Detached first: a cancel from another thread never meets a freed handle.
    if (m_token)
        m_token->detach();
    // The members, m_buffers included, are destroyed after this body runs. The driver therefore
    // lets go of the bound buffers before they are freed.
    SQLFreeHandle(SQL_HANDLE_STMT, m_handle);
}

// SQL_NO_DATA counts as success, for example a statement that touched no rows. The first pass only
// collects SQLSTATEs, using a 2-character message buffer whose truncation still counts as success.
// Timeout is tested before cancellation, so a record list holding both reports TimedOut. Reading
// the records does not clear them, so diagnosticText can read them again for the message.
void Statement::check(short result, const char* what)
{
    if (SQL_SUCCEEDED(result) || result == SQL_NO_DATA)
        return;
    QStringList states;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[2] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN r =
            SQLGetDiagRecW(SQL_HANDLE_STMT, m_handle, record, state, &native, message, 2, &length);
        if (!SQL_SUCCEEDED(r))
            break;
        states.append(fromWide(state, 5));
    }
    // ODBC 3 states, and the ODBC 2 ones that the driver reports under Qt's environment.
    if (states.contains(QLatin1String("HYT00")) || states.contains(QLatin1String("S1T00")))
        throw TimedOut(QStringLiteral("The statement ran past its timeout of %1 s and was cancelled.")
                           .arg(m_timeoutSeconds));
    if (states.contains(QLatin1String("HY008")) || states.contains(QLatin1String("S1008")))
        throw Cancelled(QStringLiteral("The statement was cancelled."));
    const QString why = diagnosticText(SQL_HANDLE_STMT, m_handle);
    throw TolvaneError(
        why.isEmpty() ? QStringLiteral("The ODBC driver failed to %1.").arg(QLatin1String(what)) : why);
}

void Statement::executeDirect(const QString& sql)
{
    // With NOSCAN on, the driver does not look for ODBC escape clauses in braces, and the text
    // reaches the server unchanged. The attribute stays set on the handle after this call.
    SQLSetStmtAttrW(m_handle, SQL_ATTR_NOSCAN, reinterpret_cast<SQLPOINTER>(SQL_NOSCAN_ON), 0);
    QByteArray text = wide(sql);
    check(SQLExecDirectW(m_handle, wideData(text), SQL_NTS), "execute the statement");
}

// Chooses the C and SQL types from the QVariant's type and falls back to wide text. For example,
// the int 42 becomes SQL_C_SLONG with a 4-byte buffer and indicator 4. The text "hi" becomes 6
// bytes with indicator 4 and column size 2. A QDate goes through toDateTime and is sent as a
// timestamp.
void Statement::bind(int position, const QueryParameter& parameter)
{
    auto buffer = std::make_unique<Buffer>();
    const QVariant& v = parameter.value;
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLSMALLINT sqlType = SQL_WVARCHAR;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    const int id = v.typeId();
    if (id == QMetaType::Bool) {
        cType = SQL_C_BIT;
        sqlType = SQL_BIT;
        buffer->data = QByteArray(1, char(v.toBool() ? 1 : 0));
    } else if (id == QMetaType::Int || id == QMetaType::UInt || id == QMetaType::Short ||
               id == QMetaType::UShort || id == QMetaType::Char || id == QMetaType::UChar) {
        cType = SQL_C_SLONG;
        sqlType = SQL_INTEGER;
        const SQLINTEGER value = v.toInt();
        buffer->data = QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
    } else if (id == QMetaType::LongLong || id == QMetaType::ULongLong || id == QMetaType::Long ||
               id == QMetaType::ULong) {
        cType = SQL_C_SBIGINT;
        sqlType = SQL_BIGINT;
        const SQLBIGINT value = v.toLongLong();
        buffer->data = QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
    } else if (id == QMetaType::Double || id == QMetaType::Float) {
        cType = SQL_C_DOUBLE;
        sqlType = SQL_DOUBLE;
        const double value = v.toDouble();
        buffer->data = QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
    } else if (id == QMetaType::QDateTime || id == QMetaType::QDate) {
        cType = SQL_C_TYPE_TIMESTAMP;
        sqlType = SQL_TYPE_TIMESTAMP;
        // 23 is the length of "yyyy-mm-dd hh:mm:ss.fff", and 3 fraction digits carry the
        // milliseconds.
        size = 23;
        digits = 3;
        const QDateTime dt = v.toDateTime();
        SQL_TIMESTAMP_STRUCT ts{};
        ts.year = SQLSMALLINT(dt.date().year());
        ts.month = SQLUSMALLINT(dt.date().month());
        ts.day = SQLUSMALLINT(dt.date().day());
        ts.hour = SQLUSMALLINT(dt.time().hour());
        ts.minute = SQLUSMALLINT(dt.time().minute());
        ts.second = SQLUSMALLINT(dt.time().second());
        // The fraction is in nanoseconds, so 250 ms becomes 250000000.
        ts.fraction = SQLUINTEGER(dt.time().msec()) * 1000000u;
        buffer->data = QByteArray(reinterpret_cast<const char*>(&ts), sizeof ts);
    } else if (id == QMetaType::QByteArray) {
        cType = SQL_C_BINARY;
        buffer->data = v.toByteArray();
        // Over 8000 bytes the value no longer fits SQL Server's varbinary(n), so it is declared as
        // a long type. Text does the same above 4000 characters, the limit of nvarchar(n).
        sqlType = buffer->data.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
        size = SQLULEN(qMax<qsizetype>(buffer->data.size(), 1));
    } else {
        const QString text = v.toString();
        buffer->data = wide(text);
        sqlType = text.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        size = SQLULEN(qMax<qsizetype>(text.size(), 1));
    }
    // A null QVariant binds SQL NULL whatever its type. For text the indicator leaves out the
    // 2-byte terminator that wide added.
    if (v.isNull())
        buffer->indicator = SQL_NULL_DATA;
    else if (cType == SQL_C_WCHAR)
        buffer->indicator = SQLLEN(buffer->data.size() - 2);
    else
        buffer->indicator = SQLLEN(buffer->data.size());
    // Only a byte array can be empty here, because text always carries its terminator. The 2 zero
    // bytes give the driver a real pointer, while the indicator set above stays 0 or NULL.
    if (buffer->data.isEmpty())
        buffer->data = QByteArray(2, 0);

    // The data pointer stays valid because the Buffer is heap-held and its data is not changed
    // after this point. The buffer length is given in bytes.
    check(SQLBindParameter(m_handle, SQLUSMALLINT(position), SQL_PARAM_INPUT, cType, sqlType, size, digits,
                           buffer->data.data(), SQLLEN(buffer->data.size()), &buffer->indicator),
          "bind a parameter");
    // The name goes into the implementation parameter descriptor with an "@" in front, so "id"
    // becomes "@id". Results are not checked, so a driver that ignores names still binds by
    // position. buffer->name keeps the name's storage alive for the driver.
    if (!parameter.name.isEmpty()) {
        SQLHDESC ipd = SQL_NULL_HDESC;
        if (SQL_SUCCEEDED(SQLGetStmtAttrW(m_handle, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, nullptr))) {
            const QString name = parameter.name.startsWith(u'@') ? parameter.name : u'@' + parameter.name;
            buffer->name = wide(name);
            SQLSetDescFieldW(ipd, SQLSMALLINT(position), SQL_DESC_NAME, wideData(buffer->name), SQL_NTS);
            SQLSetDescFieldW(ipd, SQLSMALLINT(position), SQL_DESC_UNNAMED,
                             reinterpret_cast<SQLPOINTER>(SQL_NAMED), 0);
        }
    }
    m_buffers.push_back(std::move(buffer));
}

// Parameters bind to positions 1 to n in list order, between prepare and execute. Buffers from
// earlier calls on the same Statement stay in m_buffers.
void Statement::execute(const QString& sql, const QList<QueryParameter>& parameters)
{
    QByteArray text = wide(sql);
    check(SQLPrepareW(m_handle, wideData(text), SQL_NTS), "prepare the statement");
    for (qsizetype i = 0; i < parameters.size(); ++i)
        bind(int(i + 1), parameters.at(i));
    check(SQLExecute(m_handle), "execute the statement");
}

// A result with no columns, such as the row count of an UPDATE, adds no table. An error raised by
// a later statement in the batch surfaces through check on SQLMoreResults.
QList<ResultTable> Statement::readResults()
{
    QList<ResultTable> tables;
    for (;;) {
        SQLSMALLINT columns = 0;
        check(SQLNumResultCols(m_handle, &columns), "read the result");
        if (columns > 0)
            tables.append(readTable(columns));
        const SQLRETURN more = SQLMoreResults(m_handle);
        if (more == SQL_NO_DATA)
            break;
        check(more, "read the next result");
    }
    return tables;
}

ResultTable Statement::readTable(int columnCount)
{
    ResultTable table;
    for (int i = 1; i <= columnCount; ++i) {
        // 256 characters including the terminator. A longer name reports its full length, which is
        // capped at 255 below.
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT sqlType = 0;
        SQLULEN size = 0;
        SQLSMALLINT decimals = 0;
        SQLSMALLINT nullable = 0;
        check(SQLDescribeColW(m_handle, SQLUSMALLINT(i), name, 256, &nameLength, &sqlType, &size, &decimals,
                              &nullable),
              "describe a column");
        table.columns.append(ResultColumn{fromWide(name, qMin<qsizetype>(nameLength, 255)),
                                          columnType(sqlType, size, decimals), sqlType});
    }
    for (;;) {
        const SQLRETURN r = SQLFetch(m_handle);
        if (r == SQL_NO_DATA)
            break;
        check(r, "fetch a row");
        QVariantList row;
        row.reserve(columnCount);
        // Columns are read in ascending order, one SQLGetData pass per column, as a forward-only
        // cursor requires.
        for (int i = 0; i < columnCount; ++i)
            row.append(readValue(i + 1, table.columns.at(i)));
        table.rows.append(row);
    }
    return table;
}

// Each read asks SQLGetData for the C type that columnType chose. A NULL gives a null QVariant
// that still carries the column's type.
QVariant Statement::readValue(int column, const ResultColumn& info)
{
    SQLLEN indicator = 0;
    const auto get = [&](SQLSMALLINT cType, void* target, SQLLEN size) {
        check(SQLGetData(m_handle, SQLUSMALLINT(column), cType, target, size, &indicator), "read a value");
        return indicator != SQL_NULL_DATA;
    };
    switch (info.type.id()) {
    case QMetaType::Bool: {
        unsigned char v = 0;
        return get(SQL_C_BIT, &v, sizeof v) ? QVariant(v != 0) : QVariant(info.type);
    }
    case QMetaType::Int: {
        SQLINTEGER v = 0;
        return get(SQL_C_SLONG, &v, sizeof v) ? QVariant(int(v)) : QVariant(info.type);
    }
    case QMetaType::LongLong: {
        SQLBIGINT v = 0;
        return get(SQL_C_SBIGINT, &v, sizeof v) ? QVariant(qlonglong(v)) : QVariant(info.type);
    }
    case QMetaType::Double: {
        double v = 0;
        return get(SQL_C_DOUBLE, &v, sizeof v) ? QVariant(v) : QVariant(info.type);
    }
    case QMetaType::QDateTime:
    // A date column is read as a timestamp, and its time is dropped. The nanosecond fraction
    // becomes milliseconds, so 123456789 gives 123.
    case QMetaType::QDate: {
        SQL_TIMESTAMP_STRUCT ts{};
        if (!get(SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts))
            return QVariant(info.type);
        const QDate date(ts.year, ts.month, ts.day);
        if (info.type.id() == QMetaType::QDate)
            return QVariant(date);
        return QVariant(QDateTime(date, QTime(ts.hour, ts.minute, ts.second, int(ts.fraction / 1000000u))));
    }
    case QMetaType::QByteArray:
        return readLong(column, false);
    default:
        return readLong(column, true);
    }
}

// Example for 40000 characters of text (80000 bytes) with a 32768-byte piece: each call fills
// 16383 characters plus a terminator. The first two pieces report more than 32766 bytes left, or
// SQL_NO_TOTAL, so 32766 bytes are kept from each. The third reports 14468 bytes and ends the
// loop, giving 80000 bytes in all. Binary pieces have no terminator, so the whole piece is kept.
QVariant Statement::readLong(int column, bool text)
{
    // Text ends each piece with a zero character; the length indicator may be
    // SQL_NO_TOTAL while more pieces follow.
    QByteArray piece(PieceChars * 2, Qt::Uninitialized);
    const int terminator = text ? 2 : 0;
    QByteArray all;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN r = SQLGetData(m_handle, SQLUSMALLINT(column), text ? SQL_C_WCHAR : SQL_C_BINARY,
                                       piece.data(), SQLLEN(piece.size()), &indicator);
        // No piece is left, and what was gathered so far is returned.
        if (r == SQL_NO_DATA)
            break;
        check(r, "read a value");
        if (indicator == SQL_NULL_DATA)
            return QVariant(text ? QMetaType::fromType<QString>() : QMetaType::fromType<QByteArray>());
        const bool partial = indicator == SQL_NO_TOTAL || indicator > SQLLEN(piece.size() - terminator);
        if (r == SQL_SUCCESS_WITH_INFO && partial) {
            all.append(piece.constData(), piece.size() - terminator);
            continue;
        }
        // The last piece holds indicator bytes, capped at what the piece can carry.
        all.append(piece.constData(), qMin<qsizetype>(indicator, piece.size() - terminator));
        break;
    }
    if (!text)
        return QVariant(all);
    // Two bytes make one UTF-16 character.
    return QVariant(QString::fromUtf16(reinterpret_cast<const char16_t*>(all.constData()), all.size() / 2));
}

} // namespace odbc

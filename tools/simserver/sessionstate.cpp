/*
 * Finds, in a T-SQL batch, the statements that change session or catalogue state and returns them
 * as steps in text order. scanBatch first runs codeOnly, which blanks comments and string
 * literals, so that neither is read as code. A batch that opens with CREATE or ALTER of a
 * procedure or function becomes a single CreateModule step, carrying the #tables its body uses but
 * does not make. Any other batch is searched with every regex in patterns(), and the hits are
 * sorted by position. onlyGlue then decides whether anything is left besides those statements and
 * the words that join them.
 */
#include "simserver/sessionstate.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The text with comments and string literals turned into blanks, so that positions stay
// and nothing inside them is taken for a statement. Bracketed names are kept.
QString codeOnly(const QString& text)
{
    // out starts as a full copy, and only comment and literal characters are overwritten, so
    // everything else keeps its offset.
    QString out = text;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Newlines survive blanking, so the blanked text breaks into the same lines as the original.
    auto blank = [&out](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k) {
            if (out[k] != u'\n')
                out[k] = u' ';
        }
    };
    while (i < n) {
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        // A line comment runs up to its newline but does not include it; without a newline it runs
        // to the end of the text.
        if (c == u'-' && next == u'-') {
            qsizetype end = text.indexOf(u'\n', i);
            end = end < 0 ? n : end;
            blank(i, end);
            i = end;
        } else if (c == u'/' && next == u'*') {
            // Block comments nest in T-SQL.
            int depth = 0;
            qsizetype k = i;
            while (k < n) {
                if (text[k] == u'/' && k + 1 < n && text[k + 1] == u'*') {
                    ++depth;
                    k += 2;
                } else if (text[k] == u'*' && k + 1 < n && text[k + 1] == u'/') {
                    k += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++k;
                }
            }
            blank(i, k);
            i = k;
        } else if (c == u'\'') {
            // A doubled quote is an escaped quote, so 'it''s' stays one literal. A literal with no
            // closing quote blanks everything to the end.
            qsizetype k = i + 1;
            while (k < n) {
                if (text[k] == u'\'') {
                    if (k + 1 < n && text[k + 1] == u'\'') {
                        k += 2;
                        continue;
                    }
                    ++k;
                    break;
                }
                ++k;
            }
            blank(i, k);
            i = k;
        } else if (c == u'[') {
            // Bracketed names are stepped over without blanking, so a "--" or quote inside [a--b]
            // cannot start a comment or literal; "]]" is an escaped bracket.
            qsizetype k = i + 1;
            while (k < n) {
                if (text[k] == u']') {
                    if (k + 1 < n && text[k + 1] == u']') {
                        k += 2;
                        continue;
                    }
                    ++k;
                    break;
                }
                ++k;
            }
            i = k;
        } else {
            ++i;
        }
    }
    return out;
}

BatchStep makeStep(BatchStep::Kind kind, const QString& name = QString())
{
    BatchStep step;
    step.kind = kind;
    step.name = name;
    return step;
}

constexpr auto Insensitive = QRegularExpression::CaseInsensitiveOption;

// Name matches one name part: either a bracketed name with "]]" escapes or a run of word
// characters, @, # and $. DottedName joins up to four parts with dots, and spaces may surround
// each dot, as in "srv . db.dbo.[p]".
const QString Name = QStringLiteral(R"((?:\[(?:[^\]]|\]\])*\]|[\w@#$]+))");
const QString DottedName = QStringLiteral("(%1(?:\\s*\\.\\s*%1){0,3})").arg(Name);

IsolationLevel isolationFrom(const QString& words)
{
    // simplified() collapses runs of whitespace, so "READ   UNCOMMITTED" still compares equal. Any
    // other words, including READ COMMITTED, give ReadCommitted.
    const QString w = words.simplified().toUpper();
    if (w == u"READ UNCOMMITTED")
        return IsolationLevel::ReadUncommitted;
    if (w == u"REPEATABLE READ")
        return IsolationLevel::RepeatableRead;
    if (w == u"SNAPSHOT")
        return IsolationLevel::Snapshot;
    if (w == u"SERIALIZABLE")
        return IsolationLevel::Serializable;
    return IsolationLevel::ReadCommitted;
}

int deadlockPriorityFrom(const QString& word)
{
    const QString w = word.toUpper();
    if (w == u"LOW")
        return -5;
    if (w == u"HIGH")
        return 5;
    if (w == u"NORMAL")
        return 0;
    // Numbers are clamped to -10..10, so "-12" gives -10; LOW and HIGH map to -5 and 5.
    return std::clamp(word.toInt(), -10, 10);
}

// CREATE TABLE #t and SELECT ... INTO #t make a temporary table; INSERT INTO #t (group 1)
// does not.
const QRegularExpression& tempTableMade()
{
    // Group 2 is the #name. Group 1 is captured only when INSERT stands right before INTO, which
    // lets callers tell "INSERT INTO #t" apart from "SELECT ... INTO #t".
    static const QRegularExpression made(
        QStringLiteral(R"(\b(INSERT\s+)?(?:CREATE\s+TABLE|INTO)\s+(#[\w@#$]+))"),
        QRegularExpression::CaseInsensitiveOption);
    return made;
}

// The #tables a module's body uses and does not make itself.
QStringList tempTablesNeeded(const QString& body)
{
    // The lookbehind stops a # that sits inside a longer name from starting a match.
    static const QRegularExpression used(QStringLiteral(R"((?<![\w#@$])(#[\w@#$]+))"));
    QSet<QString> madeHere;
    // Names made in the body are stored in lower case, because uses are compared without case.
    for (auto it = tempTableMade().globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.hasCaptured(1))
            madeHere.insert(m.captured(2).toLower());
    }
    QStringList needed;
    for (auto it = used.globalMatch(body); it.hasNext();) {
        const QString name = it.next().captured(1);
        // Global ##tables and tables the body makes are skipped, and each remaining name is kept
        // once, in its first spelling. Example: "CREATE TABLE #a; SELECT * FROM #a JOIN #B JOIN
        // #b" gives ["#B"].
        if (name.startsWith(QLatin1String("##")) || madeHere.contains(name.toLower()))
            continue;
        if (!needed.contains(name, Qt::CaseInsensitive))
            needed.append(name);
    }
    return needed;
}

// Pairs a regex with the function that turns each of its matches into a step.
struct Pattern {
    QRegularExpression expression;
    BatchStep (*make)(const QRegularExpressionMatch&);
};

const QList<Pattern>& patterns()
{
    // Each pattern is run over the whole text on its own, so list order matters only when two
    // matches start at the same offset: the stable sort in scanBatch keeps them in list order.
    static const QList<Pattern> list{
        {QRegularExpression(QStringLiteral(R"(\bUSE\s+(%1))").arg(Name), Insensitive),
         [](const QRegularExpressionMatch& m) {
             return makeStep(BatchStep::Kind::Use, unquoteIdentifier(m.captured(1)));
         }},
        {QRegularExpression(QStringLiteral(R"(\bSET\s+TRANSACTION\s+ISOLATION\s+LEVEL\s+(READ\s+UNCOMMITTED|)"
                                           R"(READ\s+COMMITTED|REPEATABLE\s+READ|SNAPSHOT|SERIALIZABLE)\b)"),
                            Insensitive),
         [](const QRegularExpressionMatch& m) {
             BatchStep s = makeStep(BatchStep::Kind::SetIsolation);
             s.isolation = isolationFrom(m.captured(1));
             return s;
         }},
        {QRegularExpression(QStringLiteral(R"(\bSET\s+NOCOUNT\s+(ON|OFF)\b)"), Insensitive),
         [](const QRegularExpressionMatch& m) {
             BatchStep s = makeStep(BatchStep::Kind::SetNoCount);
             s.flag = m.captured(1).compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
             return s;
         }},
        {QRegularExpression(QStringLiteral(R"(\bSET\s+LOCK_TIMEOUT\s+(-?\d+))"), Insensitive),
         [](const QRegularExpressionMatch& m) {
             BatchStep s = makeStep(BatchStep::Kind::SetLockTimeout);
             s.number = m.captured(1).toInt();
             return s;
         }},
        {QRegularExpression(QStringLiteral(R"(\bSET\s+DEADLOCK_PRIORITY\s+(LOW|NORMAL|HIGH|-?\d+)\b)"),
                            Insensitive),
         [](const QRegularExpressionMatch& m) {
             BatchStep s = makeStep(BatchStep::Kind::SetDeadlockPriority);
             s.number = deadlockPriorityFrom(m.captured(1));
             return s;
         }},
        {QRegularExpression(QStringLiteral(R"(\bREADPAST\b)"), Insensitive),
         [](const QRegularExpressionMatch&) { return makeStep(BatchStep::Kind::ReadPast); }},
        {QRegularExpression(QStringLiteral(R"(\bEXEC(?:UTE)?\s+(?:@\w+\s*=\s*)?%1)").arg(DottedName),
                            Insensitive),
         [](const QRegularExpressionMatch& m) {
             // Whitespace is removed so "dbo . p" becomes "dbo.p"; brackets stay as written. The
             // optional "@x =" lets "EXEC @rc = p" yield p. A bare "EXEC @v" yields "@v", which
             // scanBatch drops.
             return makeStep(BatchStep::Kind::Execute, m.captured(1).remove(QRegularExpression("\\s")));
         }},
        {QRegularExpression(QStringLiteral(R"(\bDROP\s+(?:PROC|PROCEDURE|FUNCTION)\s+%1)").arg(DottedName),
                            Insensitive),
         [](const QRegularExpressionMatch& m) {
             return makeStep(BatchStep::Kind::DropModule, m.captured(1).remove(QRegularExpression("\\s")));
         }},
        {tempTableMade(),
         [](const QRegularExpressionMatch& m) {
             // An INSERT makes nothing: no name, and the step is dropped.
             return makeStep(BatchStep::Kind::CreateTempTable, m.hasCaptured(1) ? QString() : m.captured(2));
         }},
        {QRegularExpression(QStringLiteral(R"(\bDROP\s+TABLE\s+(#[\w@#$]+))"), Insensitive),
         [](const QRegularExpressionMatch& m) {
             return makeStep(BatchStep::Kind::DropTempTable, m.captured(1));
         }},
    };
    return list;
}

// What is left of a batch of session statements once they are taken out: nothing but
// the words that join them.
bool onlyGlue(QString code)
{
    // The OBJECT_ID pattern allows only an optional N inside the parentheses because codeOnly has
    // already blanked the quoted name: "IF OBJECT_ID(N'dbo.p') IS NOT NULL" arrives as "IF
    // OBJECT_ID(N       ) IS NOT NULL". This list also covers SET options and DROP TABLE forms
    // that patterns() does not turn into steps.
    static const QList<QRegularExpression> glue{
        QRegularExpression(QStringLiteral(R"(\bUSE\s+%1)").arg(Name), Insensitive),
        QRegularExpression(QStringLiteral(R"(\bSET\s+TRANSACTION\s+ISOLATION\s+LEVEL\s+(READ\s+UNCOMMITTED|)"
                                          R"(READ\s+COMMITTED|REPEATABLE\s+READ|SNAPSHOT|SERIALIZABLE)\b)"),
                           Insensitive),
        QRegularExpression(
            QStringLiteral(R"(\bSET\s+(NOCOUNT|XACT_ABORT|ANSI_NULLS|QUOTED_IDENTIFIER)\s+(ON|OFF)\b)"),
            Insensitive),
        QRegularExpression(QStringLiteral(R"(\bSET\s+LOCK_TIMEOUT\s+-?\d+)"), Insensitive),
        QRegularExpression(QStringLiteral(R"(\bSET\s+DEADLOCK_PRIORITY\s+(LOW|NORMAL|HIGH|-?\d+)\b)"),
                           Insensitive),
        QRegularExpression(
            QStringLiteral(R"(\bIF\s+OBJECT_ID\s*\(\s*(N?)\s*(,\s*N?\s*)?\)\s+IS\s+(NOT\s+)?NULL\b)"),
            Insensitive),
        QRegularExpression(QStringLiteral(R"(\bDROP\s+(PROC|PROCEDURE|FUNCTION|TABLE)\s+%1)").arg(DottedName),
                           Insensitive),
        QRegularExpression(QStringLiteral(R"(\b(BEGIN|END)\b|;)"), Insensitive),
    };
    // Example: "SET NOCOUNT ON; EXEC p" leaves "EXEC p", so the result is false; "USE db; SET
    // NOCOUNT ON;" leaves only blanks, so it is true.
    for (const QRegularExpression& g : glue)
        code.remove(g);
    return code.trimmed().isEmpty();
}

} // namespace

QString unquoteIdentifier(const QString& part)
{
    const QString p = part.trimmed();
    // Only a part that both starts and ends with a bracket is unquoted, after surrounding
    // whitespace is trimmed.
    if (p.size() >= 2 && p.startsWith(u'[') && p.endsWith(u']'))
        return p.mid(1, p.size() - 2).replace(QLatin1String("]]"), QLatin1String("]"));
    return p;
}

ObjectName parseObjectName(const QString& written)
{
    static const QRegularExpression part(Name);
    QStringList parts;
    // Every Name match counts as one part; the dots and spaces between parts are skipped.
    for (auto it = part.globalMatch(written); it.hasNext();)
        parts.append(unquoteIdentifier(it.next().captured(0)));
    ObjectName name;
    if (parts.isEmpty())
        return name;
    // The object is the last part, and the database is the third from the end, so it is set only
    // when there are three or four parts. Example: "[tempdb].dbo.[x]" gives tempdb and x, while
    // "dbo.x" leaves database empty. Text with no parts gives an empty ObjectName.
    name.object = parts.last();
    if (parts.size() >= 3)
        name.database = parts.at(parts.size() - 3);
    return name;
}

bool ObjectName::isSystemProcedure() const
{
    return object.startsWith(QLatin1String("sp_"), Qt::CaseInsensitive) ||
           object.startsWith(QLatin1String("xp_"), Qt::CaseInsensitive);
}

BatchScan scanBatch(const QString& text)
{
    BatchScan scan;
    // Because the regex below is anchored at the start, blanking matters here: a leading comment
    // line such as a marker becomes spaces, and the CREATE after it still counts as opening the
    // batch.
    const QString code = codeOnly(text);

    // CREATE of a procedure or function must open its batch; the rest of the batch is its
    // body, whose statements run only when it is called.
    static const QRegularExpression module(
        QStringLiteral(R"(^\s*(?:CREATE|CREATE\s+OR\s+ALTER|ALTER)\s+(?:PROC|PROCEDURE|FUNCTION)\s+%1)")
            .arg(DottedName),
        Insensitive);
    const QRegularExpressionMatch m = module.match(code);
    if (m.hasMatch()) {
        BatchStep step =
            makeStep(BatchStep::Kind::CreateModule, m.captured(1).remove(QRegularExpression("\\s")));
        // flag is true for ALTER and CREATE OR ALTER and false for a plain CREATE.
        step.flag =
            !code.trimmed().startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive) ||
            code.contains(QRegularExpression(QStringLiteral(R"(^\s*CREATE\s+OR\s+ALTER)"), Insensitive));
        // Only the text after the module's name is searched, so a temporary procedure's own #name
        // is never listed as something it needs.
        step.temps = tempTablesNeeded(code.mid(m.capturedEnd()));
        scan.steps.append(step);
        // Creating a module runs none of its body, so the batch holds session statements only.
        scan.onlySessionStatements = true;
        return scan;
    }

    QList<std::pair<qsizetype, BatchStep>> found;
    for (const Pattern& p : patterns()) {
        for (auto it = p.expression.globalMatch(code); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            found.append({match.capturedStart(), p.make(match)});
        }
    }
    // Sorting by match offset restores text order across patterns.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [at, step] : found) {
        // INSERT INTO #t produced a step with an empty name, and it is dropped here.
        if (step.kind == BatchStep::Kind::CreateTempTable && step.name.isEmpty())
            continue;
        // EXEC @variable runs the module the variable names when the batch runs: there is no
        // name to look up before.
        if (step.kind == BatchStep::Kind::Execute && step.name.startsWith(u'@'))
            continue;
        scan.steps.append(step);
    }
    // This is computed from the text, not from the steps: EXEC or READPAST text is not glue, so a
    // batch containing either is never session-only.
    scan.onlySessionStatements = onlyGlue(code);
    return scan;
}

#include "core/db/MySqlReportGuard.h"

#include <mysqld_error.h>

#include <QtCore/QMap>
#include <algorithm>

#include "core/db/ReadOnly.h"
#include "core/vb/VbError.h"

namespace pellavo::db::mysqlguard {

namespace {

// How many statements of the session its own time limit stopped.
const QString kLimitsHit = QStringLiteral(
    "SELECT variable_value FROM information_schema.session_status WHERE variable_name = 'MAX_STATEMENT_TIME_EXCEEDED'");

// The words of the guard's own signals: the server's check of a read said
// no; the columns of the three tables are not those the copies were made
// with.
const QString kServerSaysNo = QStringLiteral("pellavo: la consulta del reporte se revisa por el camino largo");
// The server's check after a read said no: what it read changed while it
// was checked or read.
const QString kChangedWhileRead = QStringLiteral("pellavo: lo que lee la consulta del reporte cambió al leerla");
const QString kColumnsChanged = QStringLiteral("pellavo: cambiaron las columnas de las tablas con claves");

QString backticked(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + n + QLatin1Char('`');
}

// A name longer than the server's 64 characters, or with a character past
// its three-byte names, names nothing.
bool plausible(const QString& x) {
    return !x.isEmpty() && x.size() <= 64 && std::none_of(x.begin(), x.end(), [](QChar c) { return c.isSurrogate(); });
}

QSet<QString> wordSet(std::initializer_list<const char*> words) {
    QSet<QString> out;
    for (const char* w : words) out.insert(QString::fromLatin1(w));
    return out;
}

// How the server finds a routine among the names written in a derived
// table x (its column n): by its collation, utf8mb3_general_ci (ſum finds
// sum, ıfnull ifnull, días dias). A join, not a list IN (…): a list holding
// a character past the server's three-byte names fails (1270). A name may
// find several routines: each is judged.
QString foundAsRoutine(const QString& column) {
    return QStringLiteral("%1 = x.n COLLATE utf8mb4_general_ci").arg(column);
}

// Whether a word is one of `words` (lower case) to the server's lexer,
// which compares its keywords and its own functions by their ASCII letters
// alone: ſelect, ſum and ıfnull are names.
bool serversWord(const QSet<QString>& words, const QString& written) {
    for (const QChar c : written)
        if (c.unicode() >= 0x80) return false;
    return words.contains(written.toLower());
}

// Functions that are the server's own only with their bracket right after
// the name (its lexer's function keywords): "COUNT (x)" calls a stored
// function count.
const QSet<QString>& gluedFunctions(bool mariaDb) {
    static const QSet<QString> common = wordSet({
        "adddate", "bit_and", "bit_or", "bit_xor", "cast", "count", "curdate", "curtime", "date_add", "date_sub",
        "extract", "group_concat", "max", "mid", "min", "now", "position", "session_user", "std", "stddev",
        "stddev_pop", "stddev_samp", "subdate", "substr", "substring", "sum", "system_user", "trim", "var_pop",
        "var_samp", "variance",
    });
    // MariaDB 10.2's window functions are function keywords too.
    static const QSet<QString> mariaDbWords =
        common + wordSet({"cume_dist", "dense_rank", "first_value", "lag", "lead", "nth_value", "ntile",
                          "percent_rank", "rank"});
    return mariaDb ? mariaDbWords : common;
}

// MariaDB's own functions, called as such however the bracket follows
// (a stored function of the same name is called only by its schema's
// name): those of long standing, tried on the server, among them all those
// the Access rewrite writes. A call of one asks the server nothing.
const QSet<QString>& mariaDbFunctions() {
    static const QSet<QString> words = wordSet({
        "abs", "acos", "ascii", "asin", "atan", "atan2", "bin", "bit_count", "bit_length", "ceil", "ceiling",
        "char_length", "character_length", "coalesce", "concat", "concat_ws", "conv", "cos", "cot", "crc32",
        "database", "date", "date_format", "datediff", "day", "dayname", "dayofmonth", "dayofweek", "dayofyear",
        "degrees", "elt", "exp", "field", "find_in_set", "floor", "format", "from_days", "from_unixtime",
        "greatest", "hex", "hour", "ifnull", "instr", "isnull", "last_day", "lcase", "least", "length", "ln",
        "locate", "log", "log10", "log2", "lower", "lpad", "ltrim", "makedate", "maketime", "md5", "microsecond",
        "minute", "month", "monthname", "nullif", "oct", "octet_length", "ord", "period_add", "period_diff", "pi",
        "pow", "power", "quarter", "quote", "radians", "rand", "regexp_instr", "regexp_replace", "regexp_substr",
        "reverse", "round", "rpad", "rtrim", "sec_to_time", "second", "sha", "sha1", "sign", "sin", "soundex",
        "space", "sqrt", "str_to_date", "strcmp", "substring_index", "tan", "time", "time_format", "time_to_sec",
        "timediff", "timestamp", "timestampadd", "timestampdiff", "to_days", "to_seconds", "truncate", "ucase",
        "unhex", "unix_timestamp", "upper", "week", "weekday", "weekofyear", "year", "yearweek",
    });
    return words;
}

// The storage engines that keep a table's rows in the server itself. A
// table of any other (FEDERATED, CONNECT, SPIDER, MRG_MyISAM, S3…, or one
// the server has not loaded) reads them from another connection, another
// table or another place.
const QString kOwnEngines =
    QStringLiteral("'InnoDB', 'Aria', 'MyISAM', 'MEMORY', 'SEQUENCE', 'CSV', 'ARCHIVE', 'BLACKHOLE'");

// The server's own descriptions of itself, read as they are today.
bool systemSchema(const QString& schema) {
    return schema == QLatin1String("information_schema") || schema == QLatin1String("performance_schema");
}

// A name by which a statement reads the tables' options, comments or
// definitions: information_schema.tables and partitions (folded: the
// server reads its own schema's names by their ASCII letters).
bool showsDefinitions(const reportsql::TableName& t) {
    return t.schema == QLatin1String("information_schema") &&
           (t.table == QLatin1String("tables") || t.table == QLatin1String("partitions"));
}

}  // namespace

QString changedWhileReadRefusedText() {
    return QStringLiteral("La consulta del reporte no se ejecutó: las vistas, tablas o funciones que lee cambiaron en "
                          "el servidor cada vez que se la revisaba y leía. Vuelva a intentarlo en unos momentos.");
}

// ------------------------------------------------------------ the session

QString ReportGuard::opened() {
    ++m_openings;
    m_viewsSeen = 0;
    m_views = ViewsCount::Known;
    m_namesHidden.clear();
    m_copiedForResult.clear();
    m_checkedReads.clear();
    m_lastChecked = {};
    m_viewNames.clear();
    const QString lowerCase = readColumns(true);
    m_lowerCaseNames = lowerCase == u'1';
    return lowerCase;
}

void ReportGuard::copyAll(const std::vector<QByteArray>& settings) { hideSecrets(secretTableNames(), false, settings); }

QString ReportGuard::readColumns(bool lowerCase) {
    QStringList inList;
    for (const QString& t : secretTableNames()) inList << m_s.literal(t);
    QString sql = QStringLiteral("SELECT 1, LOWER(table_name), column_name, ordinal_position FROM "
                                 "information_schema.columns WHERE table_schema = DATABASE() AND table_name IN (%1)")
                      .arg(inList.join(u','));
    if (lowerCase) sql = QStringLiteral("SELECT 0, @@lower_case_table_names, NULL, 0 UNION ALL ") + sql;
    sql += QStringLiteral(" ORDER BY 1, 2, 4");
    QString lower;
    m_columns.clear();
    for (const QStringList& row : m_s.guardRows(sql.toUtf8())) {
        if (row.value(0) == QLatin1String("0")) lower = row.value(1);
        else m_columns[row.value(1)] << row.value(2);
    }
    return lower;
}

// IF(FALSE, c, NULL) has the column's type, and is Null.
QString ReportGuard::copyStatement(const QString& table) const {
    QStringList selects;
    const auto it = m_columns.find(table);
    if (it != m_columns.end())
        for (const QString& column : it->second)
            selects << (isSecretColumn(table, column)
                            ? QStringLiteral("IF(FALSE, %1, NULL) AS %1").arg(backticked(column))
                            : backticked(column));
    return QStringLiteral("CREATE TEMPORARY TABLE %1 SELECT %2 FROM %1")
        .arg(backticked(table), selects.join(QStringLiteral(", ")));
}

// The report session's own temporary tables usuario, usuario_tableta and
// mi_empresa (those of `tables` the company's database has): the company's
// rows as they are now, the password columns Null, the columns in the
// table's order and of its types. A temporary table hides the table of its
// name from every statement of the session: plain and database.table names,
// derived tables, CTEs, stored functions; not a view, which the server
// resolves against the tables themselves (checkServer reads those). A
// failure among these statements leaves the session to be opened again,
// which makes them anew.
void ReportGuard::hideSecrets(const QStringList& tables, bool again, const std::vector<QByteArray>& settings) {
    const bool company = !m_s.database().isEmpty() && !tables.isEmpty();
    QStringList quoted, inList;
    for (const QString& t : tables) {
        quoted << backticked(t);
        inList << m_s.literal(t);
    }
    const auto tablesMade = [&] {
        QStringList out;
        for (const QString& t : tables)
            if (m_columns.count(t)) out << t;
        return out;
    };
    const auto failed = [&](const VbError& e) {
        const unsigned code = m_s.lastError();
        m_s.abandon();
        if (code == ER_DBACCESS_DENIED_ERROR || code == ER_TABLEACCESS_DENIED_ERROR ||
            code == ER_SPECIFIC_ACCESS_DENIED_ERROR)
            raise(err::ReadOnlyRefused, noTemporaryTablesText(e.description()));
    };
    if (!m_s.mariaDb()) {
        // Read only can be lifted only between statements: the copies'
        // columns are read each time (when the session opens, with the
        // server's lower_case_table_names).
        for (const QByteArray& s : settings) m_s.guardRun(s);
        if (!company) return;
        try {
            if (again) {
                writeOwnTables("DROP TEMPORARY TABLE IF EXISTS " + quoted.join(u',').toUtf8());
                readColumns(false);
            }
            for (const QString& t : tablesMade()) writeOwnTables(copyStatement(t).toUtf8());
        } catch (const VbError& e) {
            failed(e);
            throw;
        }
        return;
    }
    // MariaDB lifts read only for one statement (SET STATEMENT, which a
    // report's own text may not use), and runs them all in one. Before
    // copying again, the server compares the columns with those read when
    // the session opened: the copies have the tables' columns as they are.
    const auto block = [&](bool compare) {
        QStringList parts;
        for (const QByteArray& s : settings) parts << QString::fromUtf8(s);
        if (company) {
            const QString lifted = QStringLiteral("SET STATEMENT tx_read_only = 0 FOR ");
            if (again) parts << lifted + QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + quoted.join(u',');
            QStringList copies;
            for (const QString& t : tablesMade()) copies << lifted + copyStatement(t);
            if (compare) {
                // Each column as its name's length, the table, a dot and the
                // name: no two lists of columns read alike.
                QStringList mine;
                for (const QString& t : tables) {
                    const auto it = m_columns.find(t);
                    if (it == m_columns.end()) continue;
                    for (const QString& c : it->second) mine << QStringLiteral("%1:%2.%3").arg(c.size()).arg(t, c);
                }
                if (copies.isEmpty()) copies << QStringLiteral("DO 0");
                parts << QStringLiteral("IF (SELECT IFNULL(GROUP_CONCAT(CHAR_LENGTH(column_name), ':', "
                                        "LOWER(table_name), '.', column_name ORDER BY FIELD(LOWER(table_name), %1), "
                                        "ordinal_position SEPARATOR ','), '') FROM information_schema.columns WHERE "
                                        "table_schema = DATABASE() AND table_name IN (%1)) = BINARY %2 THEN %3; ELSE "
                                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = %4; END IF")
                             .arg(inList.join(u','), m_s.literal(mine.join(u',')),
                                  copies.join(QStringLiteral("; ")), m_s.literal(kColumnsChanged));
            } else {
                parts << copies;
            }
        }
        if (parts.isEmpty()) return;
        m_s.guardRun((QStringLiteral("BEGIN NOT ATOMIC ") + parts.join(QStringLiteral("; ")) +
                      QStringLiteral("; END"))
                         .toUtf8());
    };
    try {
        block(again);
    } catch (const VbError& e) {
        const unsigned code = m_s.lastError();
        // A setting the server does not know: nothing ran.
        if (!settings.empty() && code == ER_UNKNOWN_SYSTEM_VARIABLE) throw;
        if (code != ER_SIGNAL_EXCEPTION || m_s.lastErrorText() != kColumnsChanged) {
            failed(e);
            throw;
        }
        try {
            readColumns(false);
            block(false);
        } catch (const VbError& second) {
            failed(second);
            throw;
        }
    }
}

// Temporary tables can be neither made nor dropped while the session is
// read only (1792): MySQL, which knows no SET STATEMENT, has the session
// read-write between the two SETs.
void ReportGuard::writeOwnTables(const QByteArray& sql) {
    m_s.guardRun("SET SESSION TRANSACTION READ WRITE");
    m_s.guardRun(sql);
    m_s.guardRun("SET SESSION TRANSACTION READ ONLY");
}

void ReportGuard::refreshHidden() {
    QStringList tables;
    for (const QString& t : std::as_const(m_namesHidden))
        if (!m_copiedForResult.contains(t)) tables << t;
    if (tables.isEmpty()) return;
    m_s.reopening([&] { hideSecrets(tables, true); });
    m_copiedForResult << tables;
}

// ------------------------------------------------------------ the checks

void ReportGuard::serverNames(reportsql::Scan& scan) const {
    const bool mariaDb = m_s.mariaDb();
    const reportsql::Dialect dialect = mariaDb ? reportsql::Dialect::MariaDb : reportsql::Dialect::MySql;
    const auto reserved = [&](const QString& written) {
        return std::all_of(written.begin(), written.end(), [](QChar c) { return c.unicode() < 0x80; }) &&
               reportsql::reservedWord(written.toLower(), dialect);
    };
    const QSet<QString>& glued = gluedFunctions(mariaDb);
    std::erase_if(scan.names, [&](const reportsql::TableName& t) { return t.bare && reserved(t.written); });
    std::erase_if(scan.calls, [&](const reportsql::TableName& t) {
        if (!t.bare) return false;
        return reserved(t.written) || (t.glued && serversWord(glued, t.written)) ||
               (mariaDb && serversWord(mariaDbFunctions(), t.written));
    });
}

reportsql::Scan ReportGuard::checkText(const QString& sql) {
    // The text is read once; the checks read its tokens.
    const TextLimits limits = m_s.textLimits();
    reportsql::Scan scan = reportsql::scanMySql(sql, m_s.backslashEscapes(), limits, dialect());
    serverNames(scan);
    const reportsql::FormatCalls format = reportsql::formatCalls(scan, limits);
    if (format.untranslated) raise(err::ReadOnlyRefused, formatRefusedText(*format.untranslated));
    if (format.patternNotWritten) raise(err::ReadOnlyRefused, formatPatternRefusedText());
    if (reportsql::exclusiveOrLeft(scan)) raise(err::ReadOnlyRefused, accessArithmeticRefusedText(QStringLiteral("^")));
    // TOP with ORDER BY is written as MariaDB's FETCH … WITH TIES.
    if (!m_s.mariaDb() && reportsql::rowsWithTies(scan))
        raise(err::ReadOnlyRefused, topRefusedText(QStringLiteral("TOP con ORDER BY, que este servidor MySQL no "
                                                                  "calcula con los empates de Access (MariaDB sí)")));
    if (!scan.refusal.isEmpty()) raise(err::ReadOnlyRefused, scan.refusal);
    refuseStatementsShown(scan.names);
    const QString inUse = reportsql::serverName(m_s.database());
    m_namesHidden.clear();
    for (const QString& table : secretTableNames())
        if (std::any_of(scan.names.cbegin(), scan.names.cend(), [&](const reportsql::TableName& t) {
                return t.table == table && (t.schema.isEmpty() || t.schema == inUse);
            }))
            m_namesHidden << table;
    return scan;
}

// The scan refuses the server's tables of other sessions' statements by
// their names folded; a name of another schema written with letters past
// ASCII is judged by the names of the server's own tables it finds (its
// collation reads alike more than the fold does: a superset of its own
// rules for its schemas' names).
void ReportGuard::refuseStatementsShown(const std::vector<reportsql::TableName>& names) {
    const auto pastAscii = [](const QString& x) {
        return std::any_of(x.begin(), x.end(), [](QChar c) { return c.unicode() >= 0x80; });
    };
    QStringList pairs;
    QSet<QPair<QString, QString>> once;
    for (const reportsql::TableName& t : names) {
        if (t.writtenSchema.isEmpty() || !plausible(t.writtenSchema) || !plausible(t.written) ||
            !(pastAscii(t.writtenSchema) || pastAscii(t.written)) || once.contains({t.writtenSchema, t.written}))
            continue;
        once.insert({t.writtenSchema, t.written});
        pairs << QStringLiteral("SELECT %1%2, %3%4")
                     .arg(m_s.literal(t.writtenSchema), pairs.isEmpty() ? QStringLiteral(" AS s") : QString(),
                          m_s.literal(t.written), pairs.isEmpty() ? QStringLiteral(" AS n") : QString());
    }
    constexpr qsizetype kPairsPerStatement = 500;
    for (qsizetype from = 0; from < pairs.size(); from += kPairsPerStatement) {
        const QString sql =
            QStringLiteral("SELECT t.table_schema, t.table_name FROM information_schema.tables t JOIN (%1) x ON "
                           "t.table_schema = x.s COLLATE utf8mb4_general_ci AND t.table_name = x.n COLLATE "
                           "utf8mb4_general_ci WHERE t.table_schema IN ('information_schema', 'performance_schema', "
                           "'sys', 'mysql')")
                .arg(pairs.mid(from, kPairsPerStatement).join(QStringLiteral(" UNION ALL ")));
        std::vector<QStringList> rows;
        m_s.reopening([&] { rows = m_s.guardRows(sql.toUtf8()); });
        for (const QStringList& row : rows) {
            const QString shown =
                reportsql::statementsShown(reportsql::serverName(row.value(0)), reportsql::serverName(row.value(1)));
            if (!shown.isEmpty()) raise(err::ReadOnlyRefused, sessionsShownRefusedText(shown));
        }
    }
}

void ReportGuard::startRead(bool laterRead) {
    if (laterRead) return;
    m_copiedForResult.clear();
    m_checkedReads.clear();
}

std::vector<ReportGuard::Name> ReportGuard::resolved(const std::vector<reportsql::TableName>& list) const {
    const QString inUse = reportsql::serverName(m_s.database());
    std::vector<Name> out;
    out.reserve(list.size());
    for (const reportsql::TableName& t : list) out.emplace_back(t.schema.isEmpty() ? inUse : t.schema, t.table);
    return out;
}

// A table with passwords of another database: one of the three, or the
// server definitions of mysql.servers (FEDERATED's and SPIDER's connections
// with their passwords).
bool ReportGuard::holdsPasswordsElsewhere(const reportsql::TableName& t) const {
    if (t.schema == QLatin1String("mysql") && t.table == QLatin1String("servers")) return true;
    return !t.schema.isEmpty() && t.schema != reportsql::serverName(m_s.database()) &&
           secretTableNames().contains(t.table);
}

bool ReportGuard::namesOtherSchemasPasswords(const reportsql::Scan& scan) const {
    return std::any_of(scan.names.cbegin(), scan.names.cend(),
                       [&](const reportsql::TableName& t) { return holdsPasswordsElsewhere(t); });
}

const ReportGuard::CheckedRead* ReportGuard::earlierReadAlike(const reportsql::Scan& scan) const {
    for (const CheckedRead& c : m_checkedReads)
        if (reportsql::sameButLiterals(c.scan, scan, m_s.textLimits())) return &c;
    return nullptr;
}

bool ReportGuard::namesAView(const reportsql::Scan& scan) const {
    const std::vector<Name> names = resolved(scan.names);
    return std::any_of(names.cbegin(), names.cend(), [&](const Name& n) { return m_viewNames.contains(n); });
}

// On MariaDB every read is checked by the server, in the same statement
// when it can be; on MySQL a later read that differs from a checked read of
// the result only in its literals (a report's drill-down rows after the
// first) asks the server nothing of its names again. A statement showing
// the tables' definitions is looked up each time: whether the server holds
// a table whose definition holds a connection is asked of all its tables.
ReportGuard::Check ReportGuard::checkOf(const reportsql::Scan& scan, bool laterRead) const {
    if (namesOtherSchemasPasswords(scan)) return Check::LookedUp;
    const CheckedRead* alike = earlierReadAlike(scan);
    if (!m_s.mariaDb()) return laterRead && alike ? Check::AsEarlierRead : Check::LookedUp;
    if (reportsql::showsTableStatus(scan) || std::any_of(scan.names.cbegin(), scan.names.cend(), showsDefinitions) ||
        (alike && alike->showsDefinitions))
        return Check::LookedUp;
    // Alike a read that opened no view, the server is asked whether a name
    // of it is a view now, not for its count.
    if (alike && alike->views == 0) return Check::InStatement;
    if (m_views == ViewsCount::Unknown) return Check::LookedUp;
    if (alike && alike->views > 0) return Check::InStatement;
    return namesAView(scan) ? Check::LookedUp : Check::InStatement;
}

bool ReportGuard::readsAsPrepared(const reportsql::Scan& scan, const CheckedRead* held) {
    const auto system = [](const reportsql::TableName& t) { return systemSchema(t.schema) || systemSchema(t.table); };
    return reportsql::isQuery(scan) && std::none_of(scan.names.cbegin(), scan.names.cend(), system) &&
           !(held && std::any_of(held->tables.cbegin(), held->tables.cend(), system));
}

bool ReportGuard::countChecked(Check check, const reportsql::Scan& scan) const {
    if (check != Check::InStatement) return false;
    const CheckedRead* alike = earlierReadAlike(scan);
    return !(alike && alike->views == 0);
}

std::optional<qint64> ReportGuard::openedViews() {
    std::optional<qint64> n;
    const QByteArray sql = ("SHOW SESSION STATUS LIKE " + m_s.literal(m_s.viewsCountVariable())).toUtf8();
    m_s.reopening([&] {
        const std::vector<QStringList> rows = m_s.guardRows(sql);
        n = rows.empty() ? std::nullopt : std::optional<qint64>(rows.front().value(1).toLongLong());
    });
    return n;
}

qint64 ReportGuard::viewsPreparing(const QString& statement) {
    const quint64 openings = m_openings;
    const std::optional<qint64> before = openedViews();
    m_s.reopening([&] { m_s.prepareOnly(statement.toUtf8()); });
    const std::optional<qint64> after = openedViews();
    if (m_openings != openings || !before || !after) return -1;
    m_viewsSeen = *after;
    m_views = ViewsCount::Known;
    return *after - *before;
}

void ReportGuard::checkServer(const QString& statement, const reportsql::Scan& checked, bool viewsLikely) {
    reportsql::Scan scan = checked;
    m_lastChecked = {};
    m_lastChecked.scan = checked;
    // The statement's own names of the company's database resolve to the
    // session's temporary tables, whatever their form; those of another
    // database's tables with passwords are looked up, and refused.
    const QString inUse = reportsql::serverName(m_s.database());
    Level level;
    for (const auto& t : scan.names)
        if (holdsPasswordsElsewhere(t)) level.otherSchemas.push_back(t);
    // Then level by level: the routines among the calls and the views among
    // the names; a view's definition read as the server keeps it (it
    // resolves against the tables themselves, not the session's), and its
    // names and calls looked up in turn. The engines of the tables every
    // level names are looked up with it.
    for (auto* list : {&scan.names, &scan.calls})
        for (auto& t : *list) inSchemaInUse(t);
    otherSchemas(scan.names, level.schemas);
    otherSchemas(scan.calls, level.schemas);
    level.calls = std::move(scan.calls);
    level.tables = scan.names;
    level.anyForeign = reportsql::showsTableStatus(checked) ||
                       std::any_of(scan.names.cbegin(), scan.names.cend(), showsDefinitions);
    m_lastChecked.calls = level.calls;
    m_lastChecked.tables = level.tables;
    m_lastChecked.showsDefinitions = level.anyForeign;
    SchemasRead schemasRead;
    QSet<Name> looked;
    QHash<Name, QString> viewOf;  // (schema, routine or table as a definition writes it) -> the view that does
    const auto shown = [&](const QString& schema, const QString& name) {
        return reportsql::serverName(schema) == inUse ? name : schema + u'.' + name;
    };
    // What the count grows by from here, only the statement's prepare
    // opened, unless a statement before it may have opened views too.
    const bool countKnown = m_views == ViewsCount::Known;
    const qint64 before = m_viewsSeen;
    // The first look-up tells (or, on a server that is not MariaDB, a
    // statement before it) whether preparing opened a view. Where that is
    // likely (the server's check said no, a statement run since the count
    // was read opened views, the statement names a view), the views among
    // the names are looked up with it, and let be when it opened none after
    // all. A server whose status has no count (MySQL) has every name
    // looked up.
    const bool statusInLookUp = m_s.mariaDb();
    std::optional<qint64> opened = statusInLookUp ? std::optional<qint64>(-1) : openedViews();
    const bool counted = opened.has_value();
    const bool namesFirst = statusInLookUp ? viewsLikely || !countKnown || namesAView(checked)
                                           : !counted || *opened != m_viewsSeen;
    if (namesFirst) level.names = scan.names;
    bool ownNames = namesFirst;  // `level.names` are the statement's own
    bool openedOne = false, ownViews = false, readsViews = false;
    for (bool first = true; first || !level.names.empty() || !level.inner.empty() || !level.calls.empty() ||
                            !level.otherSchemas.empty() || !level.tables.empty() || !level.schemas.isEmpty() ||
                            level.anyForeign;
         first = false) {
        qint64 count = -1;
        std::vector<ServerObject> found =
            lookUp(level, schemasRead, looked, first && statusInLookUp ? &count : nullptr);
        if (first && statusInLookUp) opened = count;
        level = {};
        const bool own = ownNames;
        ownNames = false;
        if (first && counted) {
            openedOne = *opened != m_viewsSeen;
            m_viewsSeen = *opened;
            m_views = ViewsCount::Known;
            if (openedOne && !namesFirst) {
                level.names = scan.names;
                ownNames = true;
            }
            // Views by names the statement read otherwise when prepared (an
            // alias, a column; or a table then): the count of views its read
            // opens tells whether it reads one after all. Where the count
            // tells nothing (a read of the server's own schemas), each is
            // judged as a view it reads, as on a server without the count.
            if (!openedOne && namesFirst && readsAsPrepared(checked, nullptr))
                std::erase_if(found, [](const ServerObject& o) { return o.kind == ServerObject::Kind::View; });
        }
        for (const ServerObject& o : found) {
            const QString via = viewOf.value({o.askedSchema, o.asked});
            switch (o.kind) {
            case ServerObject::Kind::PasswordTable:
                raise(err::ReadOnlyRefused, otherSchemaPasswordsRefusedText(o.schema, o.name));
            case ServerObject::Kind::Function:
            case ServerObject::Kind::Procedure:
                raise(err::ReadOnlyRefused, storedRoutineRefusedText(shown(o.schema, o.name),
                                                                     o.kind == ServerObject::Kind::Procedure, via));
            case ServerObject::Kind::ForeignTable:
                raise(err::ReadOnlyRefused, foreignTableRefusedText(shown(o.schema, o.name), o.definition, via));
            case ServerObject::Kind::ConnectionShown:
                raise(err::ReadOnlyRefused, connectionShownRefusedText(shown(o.schema, o.name)));
            case ServerObject::Kind::OtherSchema:
                raise(err::ReadOnlyRefused, otherSchemaRefusedText(o.asked));
            case ServerObject::Kind::View:
                break;
            }
        }
        for (const ServerObject& v : found) {
            if (v.kind != ServerObject::Kind::View) continue;
            readsViews = true;
            ownViews = ownViews || own;
            m_viewNames.insert({reportsql::serverName(v.schema), reportsql::serverName(v.name)});
            // Without SHOW VIEW the server gives the definition empty: such
            // a view may read anything.
            if (v.definition.trimmed().isEmpty())
                raise(err::ReadOnlyRefused, unreadableViewRefusedText(shown(v.schema, v.name)));
            // The server writes a definition with backslash escapes and
            // reads it so, whatever the mode of the session asking. It
            // writes its tables' names as it keeps them, each with its
            // schema: those are found as they are written.
            reportsql::Scan inner = reportsql::scanMySql(v.definition, true, m_s.textLimits(), dialect());
            serverNames(inner);
            if (!inner.refusal.isEmpty()) raise(err::ReadOnlyRefused, inner.refusal);
            if (!inner.passwords.isEmpty()) raise(err::ReadOnlyRefused, inner.passwords);
            m_s.checkExpressions(inner);
            refuseStatementsShown(inner.names);
            m_lastChecked.read.push_back(v);
            for (auto* list : {&inner.names, &inner.calls})
                for (auto& t : *list) {
                    if (t.writtenSchema.isEmpty()) {
                        t.writtenSchema = v.schema;
                        t.schema = reportsql::serverName(v.schema);
                    }
                    if (!viewOf.contains({t.writtenSchema, t.written}))
                        viewOf.insert({t.writtenSchema, t.written}, shown(v.schema, v.name));
                }
            otherSchemas(inner.names, level.schemas);
            otherSchemas(inner.calls, level.schemas);
            for (auto& t : inner.names) {
                if (t.schema == QLatin1String("mysql") && t.table == QLatin1String("servers"))
                    level.otherSchemas.push_back(t);
                level.anyForeign = level.anyForeign || showsDefinitions(t);
                m_lastChecked.tables.push_back(t);
                level.inner.push_back(std::move(t));
            }
            for (auto& t : inner.calls) {
                m_lastChecked.calls.push_back(t);
                level.calls.push_back(std::move(t));
            }
        }
        m_lastChecked.showsDefinitions = m_lastChecked.showsDefinitions || level.anyForeign;
    }
    // Preparing it opened a view, and none of its names is one: a name the
    // server reads otherwise than the scan. Where the count may have grown
    // for statements before it too, the server counts a prepare of it alone,
    // as it does for a statement reading views on MariaDB, whose read is
    // checked by that count in the statement that runs it.
    m_lastChecked.views = !counted ? -1 : !openedOne ? 0 : countKnown ? *opened - before : -1;
    if (openedOne && (!ownViews || statusInLookUp)) {
        if (m_lastChecked.views < 0) m_lastChecked.views = viewsPreparing(statement);
        if (m_lastChecked.views < 0)
            raise(err::AdoProvider, QStringLiteral("Se perdió la conexión con el servidor MySQL mientras se revisaba "
                                                   "la consulta del reporte."));
        if (!ownViews && m_lastChecked.views != 0) raise(err::ReadOnlyRefused, unseenViewRefusedText());
    }
    if (m_viewNames.size() > 4096) m_viewNames.clear();
    // Running it opens its views again: the count is no longer known.
    if (readsViews) m_views = ViewsCount::Unknown;
}

void ReportGuard::otherSchemas(const std::vector<reportsql::TableName>& list, QStringList& out) const {
    const QString inUse = m_s.database();
    for (const reportsql::TableName& t : list) {
        const QString& q = t.writtenSchema;
        if (q.isEmpty() || q == inUse || out.contains(q) || !plausible(q)) continue;
        const bool ascii = std::all_of(q.begin(), q.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (m_lowerCaseNames && ascii && q.compare(inUse, Qt::CaseInsensitive) == 0) continue;
        out << q;
    }
}

QString ReportGuard::schemasFound(const QStringList& schemas, bool kinds) const {
    QStringList selects;
    for (const QString& q : schemas)
        selects << (selects.isEmpty() ? QStringLiteral("SELECT %1 AS n").arg(m_s.literal(q))
                                      : QStringLiteral("SELECT ") + m_s.literal(q));
    return QStringLiteral("SELECT %1 FROM information_schema.schemata s JOIN (%2) x ON s.schema_name = x.n COLLATE "
                          "utf8mb4_general_ci WHERE BINARY s.schema_name <> BINARY %3")
        .arg(kinds ? QStringLiteral("'D', s.schema_name, NULL, NULL, NULL, x.n, x.n") : QStringLiteral("1"),
             selects.join(QStringLiteral(" UNION ALL ")),
             m_lowerCaseNames ? QStringLiteral("LOWER(%1)").arg(m_s.literal(m_s.database())) : m_s.literal(m_s.database()));
}

void ReportGuard::inSchemaInUse(reportsql::TableName& t) const {
    if (!t.writtenSchema.isEmpty()) return;
    t.writtenSchema = m_s.database();
    t.schema = reportsql::serverName(m_s.database());
}

QString ReportGuard::writtenNames(const std::vector<const reportsql::TableName*>& names) const {
    QStringList selects;
    QSet<QString> once;
    for (const reportsql::TableName* t : names) {
        if (once.contains(t->written)) continue;
        once.insert(t->written);
        const QString n = m_s.literal(t->written);
        selects << (selects.isEmpty() ? QStringLiteral("SELECT %1 AS n").arg(n) : QStringLiteral("SELECT ") + n);
    }
    return QLatin1Char('(') + selects.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") x");
}

// Under lower_case_table_names=1 the server finds the file of a table or a
// view by the name's lower case, by its own case tables (FEDᎠ finds fedᎠ
// and not fedꭰ, the Kelvin sign finds k, fedſ finds no feds, PS3 finds ps3
// and not pſ3), and keeps each name so: exactly that. Otherwise by the
// collation, which finds whatever the name finds and more. The list of the
// names as the collation reads them (a superset) lets the server open only
// the tables among them.
QString ReportGuard::foundAsTable(const QString& column, const std::vector<const reportsql::TableName*>& names) const {
    QStringList among;
    QSet<QString> once;
    for (const reportsql::TableName* t : names)
        if (!once.contains(t->written)) {
            once.insert(t->written);
            const QString n = m_s.literal(t->written);
            among << (m_lowerCaseNames ? QStringLiteral("LOWER(%1)").arg(n) : n);
        }
    return QStringLiteral("%1 IN (%2) AND ").arg(column, among.join(u',')) +
           (m_lowerCaseNames ? QStringLiteral("BINARY %1 = BINARY LOWER(x.n COLLATE utf8mb4_general_ci)").arg(column)
                             : foundAsRoutine(column));
}

QString ReportGuard::schemaIs(const QString& column, const QString& schema) const {
    return (m_lowerCaseNames ? QStringLiteral("%1 = LOWER(%2)") : QStringLiteral("%1 = %2"))
        .arg(column, m_s.literal(schema));
}

std::map<QString, std::vector<const reportsql::TableName*>>
ReportGuard::bySchema(const std::vector<reportsql::TableName>& names, bool systemToo) const {
    std::map<QString, std::vector<const reportsql::TableName*>> out;
    for (const reportsql::TableName& t : names)
        if (plausible(t.writtenSchema) && plausible(t.written) && (systemToo || !systemSchema(t.schema)))
            out[t.writtenSchema].push_back(&t);
    return out;
}

QStringList ReportGuard::routineBranches(const std::vector<reportsql::TableName>& calls, bool kinds) const {
    QStringList out;
    for (const auto& [schema, names] : bySchema(calls, true))
        out << QStringLiteral("SELECT %1 FROM information_schema.routines r JOIN %2 ON %3 WHERE %4")
                   .arg(kinds ? QStringLiteral("LEFT(r.routine_type, 1), r.routine_schema, r.routine_name, NULL, "
                                               "NULL, %1, x.n")
                                    .arg(m_s.literal(schema))
                              : QStringLiteral("1"),
                        writtenNames(names), foundAsRoutine(QStringLiteral("r.routine_name")),
                        schemaIs(QStringLiteral("r.routine_schema"), schema));
    return out;
}

// One branch per schema, naming it by equality: the server looks in that
// schema's folder alone (most "schemas" of a statement are aliases, for
// which it finds no folder at once). A view is judged by what its
// definition reads (with `views`, any view among the names is one: 'W'
// rows); the server's descriptions of itself are read as they are.
QStringList ReportGuard::foreignTableBranches(const std::vector<reportsql::TableName>& names, bool kinds,
                                              bool views) const {
    QStringList out;
    for (const auto& [schema, written] : bySchema(names, false))
        out << QStringLiteral("SELECT %1 FROM information_schema.tables t JOIN %2 ON TRUE WHERE %4 AND %3 AND (%5"
                              "t.table_type NOT IN ('VIEW', 'SYSTEM VIEW') AND IFNULL(t.engine, '') NOT IN (%6))")
                   .arg(kinds ? QStringLiteral("IF(t.table_type = 'VIEW', 'W', 'E'), t.table_schema, t.table_name, "
                                               "t.engine, NULL, %1, x.n")
                                    .arg(m_s.literal(schema))
                              : QStringLiteral("1"),
                        writtenNames(written), foundAsTable(QStringLiteral("t.table_name"), written),
                        schemaIs(QStringLiteral("t.table_schema"), schema),
                        views ? QStringLiteral("t.table_type = 'VIEW' OR ") : QString(), kOwnEngines);
    return out;
}

QStringList ReportGuard::viewBranches(const std::vector<reportsql::TableName>& names,
                                      const std::vector<ServerObject>& known) const {
    QStringList but;
    for (const ServerObject& v : known)
        if (v.kind == ServerObject::Kind::View)
            but << QStringLiteral(" AND NOT (BINARY t.table_schema = BINARY %1 AND BINARY t.table_name = BINARY %2)")
                       .arg(m_s.literal(v.schema), m_s.literal(v.name));
    QStringList out;
    for (const auto& [schema, written] : bySchema(names, false))
        out << QStringLiteral("SELECT 1 FROM information_schema.tables t JOIN %1 ON TRUE WHERE %2 AND %3 AND "
                              "t.table_type = 'VIEW'%4")
                   .arg(writtenNames(written), schemaIs(QStringLiteral("t.table_schema"), schema),
                        foundAsTable(QStringLiteral("t.table_name"), written), but.join(QString()));
    return out;
}

std::vector<ReportGuard::ServerObject> ReportGuard::lookUp(const Level& level, SchemasRead& read, QSet<Name>& looked,
                                                           qint64* openedViews) {
    // One statement, a branch per schema, each naming its schema by
    // equality so that the server looks in that schema alone. The names
    // the statement wrote are sent as written, and the server gives back
    // beside each thing it finds the name that found it: the views among
    // them and the tables of engines that read elsewhere ('W', 'E'). The
    // views of each schema they name are read whole with its tables of such
    // engines ('V', 'X'), for the names the definitions write, which are
    // the server's own spellings: those are found among them as written.
    // Then the routines among the calls ('F', 'P'), the tables with
    // passwords of other databases ('T').
    // A view found by a name but missing from its schema's views read in
    // the same look-up was made between the two: what the look-up reads
    // changed as it read it, and it reads again.
    for (int attempt = 1;; ++attempt) {
        std::vector<ServerObject> out;
        QStringList changed;
        if (lookUpOnce(level, read, looked, openedViews, out, changed)) return out;
        if (attempt == 3) raise(err::ReadOnlyRefused, changedWhileReadRefusedText());
        for (const QString& schema : std::as_const(changed)) {
            read.views.remove(schema);
            read.foreign.remove(schema);
        }
    }
}

bool ReportGuard::lookUpOnce(const Level& level, SchemasRead& read, QSet<Name>& looked, qint64* openedViews,
                             std::vector<ServerObject>& out, QStringList& changed) {
    QSet<Name> lookedBefore = looked;
    QStringList branches;
    const auto readWhole = [&](const QString& schema) {
        if (!plausible(schema) || read.views.contains(schema)) return;
        read.views.insert(schema, {});
        read.foreign.insert(schema, {});
        branches << QStringLiteral("SELECT 'V', v.table_schema, v.table_name, v.view_definition, "
                                   "MD5(v.view_definition), %1, NULL FROM information_schema.views v WHERE %2")
                        .arg(m_s.literal(schema), schemaIs(QStringLiteral("v.table_schema"), schema));
        if (!systemSchema(reportsql::serverName(schema)))
            branches << QStringLiteral("SELECT 'X', t.table_schema, t.table_name, t.engine, NULL, %1, NULL FROM "
                                       "information_schema.tables t WHERE %2 AND t.table_type NOT IN ('VIEW', "
                                       "'SYSTEM VIEW') AND IFNULL(t.engine, '') NOT IN (%3)")
                            .arg(m_s.literal(schema), schemaIs(QStringLiteral("t.table_schema"), schema), kOwnEngines);
    };
    for (const reportsql::TableName& t : level.names) readWhole(t.writtenSchema);
    for (const reportsql::TableName& t : level.inner) readWhole(t.writtenSchema);
    // The statement's names: the tables, and the views when its names are
    // looked up (then the tables are its names).
    branches << foreignTableBranches(level.names.empty() ? level.tables : level.names, true, !level.names.empty());
    branches << routineBranches(level.calls, true);
    for (const auto& [schema, names] : bySchema(level.otherSchemas, true))
        branches << QStringLiteral("SELECT 'T', t.table_schema, t.table_name, NULL, NULL, %1, x.n FROM "
                                   "information_schema.tables t JOIN %2 ON TRUE WHERE %4 AND %3 AND t.table_type <> "
                                   "'VIEW'")
                        .arg(m_s.literal(schema), writtenNames(names),
                             foundAsTable(QStringLiteral("t.table_name"), names),
                             schemaIs(QStringLiteral("t.table_schema"), schema));
    // Any table of such an engine the account sees, for a statement showing
    // the tables' definitions or options: one is enough.
    if (level.anyForeign)
        branches << QStringLiteral("(SELECT 'A', table_schema, table_name, engine, NULL, NULL, NULL FROM "
                                   "information_schema.tables WHERE table_schema NOT IN ('information_schema', "
                                   "'performance_schema') AND table_type NOT IN ('VIEW', 'SYSTEM VIEW') AND "
                                   "IFNULL(engine, '') NOT IN (%1) LIMIT 1)")
                        .arg(kOwnEngines);
    if (!level.schemas.isEmpty()) branches << schemasFound(level.schemas, true);
    if (openedViews)
        branches << QStringLiteral("SELECT 'S', NULL, NULL, variable_value, NULL, NULL, NULL FROM "
                                   "information_schema.session_status WHERE variable_name = 'OPENED_VIEWS'");
    std::vector<ServerObject> viewsFound;  // by the statement's names, with the schema read whole they are in
    constexpr qsizetype kBranchesPerStatement = 200;
    for (qsizetype from = 0; from < branches.size(); from += kBranchesPerStatement) {
        std::vector<QStringList> rows;
        m_s.reopening([&] {
            const QStringList part = branches.mid(from, kBranchesPerStatement);
            rows = m_s.guardRows(part.join(QStringLiteral(" UNION ALL ")).toUtf8());
        });
        for (const QStringList& row : rows) {
            const QString kind = row.value(0);
            ServerObject o{ServerObject::Kind::View, row.value(1), row.value(2), row.value(3), row.value(4),
                           row.value(5), row.value(6)};
            if (kind == u'S') *openedViews = row.value(3).toLongLong();
            else if (kind == u'V') read.views[o.askedSchema].insert(o.name, {o.definition, o.digest});
            else if (kind == u'X') read.foreign[o.askedSchema].insert(o.name, o.definition);
            else if (kind == u'W') viewsFound.push_back(std::move(o));
            else {
                o.kind = kind == u'E'   ? ServerObject::Kind::ForeignTable
                         : kind == u'D' ? ServerObject::Kind::OtherSchema
                         : kind == u'F' ? ServerObject::Kind::Function
                         : kind == u'P' ? ServerObject::Kind::Procedure
                         : kind == u'A' ? ServerObject::Kind::ConnectionShown
                                        : ServerObject::Kind::PasswordTable;
                out.push_back(std::move(o));
            }
        }
    }
    // Every view a name of the statement found, with its definition as its
    // schema's views were read (none where it was made in between: such a
    // view is refused as one whose definition is not seen).
    for (const ServerObject& v : viewsFound) {
        const auto& schemaViews = read.views[v.askedSchema];
        if (!schemaViews.contains(v.name) && !changed.contains(v.askedSchema)) changed << v.askedSchema;
    }
    if (!changed.isEmpty()) {
        looked = lookedBefore;
        out.clear();
        return false;
    }
    for (ServerObject& v : viewsFound) {
        if (looked.contains({v.askedSchema, v.name})) continue;
        looked.insert({v.askedSchema, v.name});
        const auto& schemaViews = read.views[v.askedSchema];
        const auto d = schemaViews.constFind(v.name);
        v.definition = d->first;
        v.digest = d->second;
        out.push_back(std::move(v));
    }
    // The names the views' definitions write, found as written among the
    // views and tables of their schemas read whole.
    for (const reportsql::TableName& t : level.inner) {
        if (!plausible(t.written) || !read.views.contains(t.writtenSchema)) continue;
        const auto& schemaForeign = *read.foreign.constFind(t.writtenSchema);
        if (const auto e = schemaForeign.constFind(t.written); e != schemaForeign.cend())
            out.push_back({ServerObject::Kind::ForeignTable, t.writtenSchema, t.written, *e, {}, t.writtenSchema,
                           t.written});
        if (looked.contains({t.writtenSchema, t.written})) continue;
        looked.insert({t.writtenSchema, t.written});
        const auto& schemaViews = *read.views.constFind(t.writtenSchema);
        if (const auto v = schemaViews.constFind(t.written); v != schemaViews.cend())
            out.push_back({ServerObject::Kind::View, t.writtenSchema, t.written, v->first, v->second,
                           t.writtenSchema, t.written});
    }
    return true;
}

// ------------------------------------------------------------ the run

bool ReportGuard::textCountsViews(Check check, const reportsql::Scan& scan) const {
    if (!m_s.mariaDb()) return false;
    if (check != Check::InStatement) return true;
    const CheckedRead* alike = earlierReadAlike(scan);
    return alike && alike->views > 0;
}

// The statement ends its own line: a comment at its end ("--", "#") ends
// with it. The server gives at most the rows the read may keep and one
// more (a LIMIT of the statement's own may give more): a read cut at its
// bound is read to its end, and so to the check after it, without the
// server working out rows that would only be dropped. It runs inside a
// transaction of its own, so that the views, the
// tables and the routines it opens stay as they were until the server has
// checked them after it: a view another connection redefines, a table it
// replaces or a routine it makes while the read runs waits for the check.
// Before the read the server checks what a look-up would refuse (the long
// way follows when it does); after it, that the read opened the views
// checked as they were checked and no other, and none of the rest (the
// rows read are then dropped). An error inside ends the transaction. The
// count of views opened is read last, after the locks are let go: what the
// read opened as it ran is in it.
QByteArray ReportGuard::textToSend(const QString& statement, Check check, const reportsql::Scan& scan,
                                    qint64 rowsAtMost) const {
    if (!m_s.mariaDb()) return statement.toUtf8();
    // What the read is held to: for one the server checks in the statement,
    // a read it differs from only in its literals (if any); for one looked
    // up, what the look-ups found.
    const CheckedRead* held = nullptr;
    if (check == Check::InStatement) {
        held = earlierReadAlike(scan);
        if (held && held->views < 0) held = nullptr;
    } else if (check == Check::LookedUp && m_lastChecked.scan.tokens == scan.tokens) {
        held = &m_lastChecked;
    }
    const bool counted = countChecked(check, scan);
    const QString viewsNow = QStringLiteral("(SELECT variable_value FROM information_schema.session_status WHERE "
                                            "variable_name = 'OPENED_VIEWS')");
    // The session's count of views opened right before the read, where it
    // is known: after the look-ups, or as the server checks it.
    const qint64 viewsBefore = counted                                   ? m_viewsSeen + (held ? held->views : 0)
                               : check == Check::LookedUp && held ? m_viewsSeen
                                                                        : -1;
    QStringList before, checks;
    // Preparing it opened no view, or as many as the read it differs from
    // only in its literals; or, alike a read that opened none, none of its
    // names is a view now.
    if (counted) before << QStringLiteral("%1 = %2").arg(viewsNow).arg(viewsBefore);
    std::vector<reportsql::TableName> calls = held ? held->calls : scan.calls;
    std::vector<reportsql::TableName> tables = check == Check::LookedUp && held ? held->tables : scan.names;
    if (held) {
        for (const ServerObject& v : held->read)
            checks << QStringLiteral("EXISTS (SELECT 1 FROM information_schema.views WHERE table_schema = %1 AND "
                                     "table_name = %2 AND BINARY table_name = BINARY %2 AND MD5(view_definition) = %3)")
                          .arg(m_s.literal(v.schema), m_s.literal(v.name), m_s.literal(v.digest));
        if (check == Check::InStatement) tables.insert(tables.end(), held->tables.cbegin(), held->tables.cend());
    }
    for (auto* list : {&calls, &tables})
        for (auto& t : *list) inSchemaInUse(t);
    QStringList schemas;
    otherSchemas(tables, schemas);
    otherSchemas(calls, schemas);
    if (!schemas.isEmpty()) checks << QStringLiteral("NOT EXISTS (%1)").arg(schemasFound(schemas, false));
    for (const QString& branch : routineBranches(calls, false))
        checks << QStringLiteral("NOT EXISTS (%1)").arg(branch);
    // Alike a read that opened none: no name of it is a view, before the
    // read and after it.
    const bool namesNoViews = check == Check::InStatement && !counted;
    const QStringList foreign = foreignTableBranches(tables, false, namesNoViews);
    if (!foreign.isEmpty())
        checks << QStringLiteral("NOT EXISTS (%1)").arg(foreign.join(QStringLiteral(" UNION ALL ")));
    // The views the read opened: as many as its prepare did. Where the
    // server opens views of its own as it runs (information_schema.columns,
    // SHOW), the count tells nothing: inside the read's transaction, which
    // holds what the read opened as it opened it, no name of it nor of the
    // views it reads is a view but those looked up (a table the read found
    // where a view is now was a view when it read it).
    QStringList after = checks;
    const qint64 opens = held ? held->views : check == Check::InStatement ? 0 : -1;
    if (viewsBefore >= 0 && opens >= 0 && readsAsPrepared(scan, held)) {
        after << QStringLiteral("%1 = %2").arg(viewsNow).arg(viewsBefore + opens);
    } else if (!namesNoViews && (check == Check::InStatement || held)) {
        const QStringList views = viewBranches(tables, held ? held->read : std::vector<ServerObject>{});
        if (!views.isEmpty())
            after << QStringLiteral("NOT EXISTS (%1)").arg(views.join(QStringLiteral(" UNION ALL ")));
    }
    before << checks;
    const auto all = [](const QStringList& c) { return c.isEmpty() ? QStringLiteral("TRUE") : c.join(u" AND "); };
    // The session's count of statements its own time limit stopped, before
    // the read: a function the limit stops (BENCHMARK) may end with a value
    // and no error, and the block goes on; its last result says whether the
    // limit stopped anything in it.
    QString body = QStringLiteral("BEGIN NOT ATOMIC\nDECLARE pellavo_limits_hit BIGINT DEFAULT (") + kLimitsHit +
                   QStringLiteral(");\nDECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; "
                                  "END;\nIF ") +
                   all(before) + QStringLiteral(" THEN\nSTART TRANSACTION READ ONLY;\nSET STATEMENT sql_select_limit = %1 FOR ")
                       .arg(std::max<qint64>(1, rowsAtMost)) +
                   statement +
                   QStringLiteral("\n;\nIF ") + all(after) +
                   QStringLiteral(" THEN COMMIT; ELSE COMMIT; SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = ") +
                   m_s.literal(kChangedWhileRead) + QStringLiteral("; END IF;\nDO RELEASE_ALL_LOCKS();\n");
    body += QStringLiteral("SELECT ") +
            (textCountsViews(check, scan) ? QStringLiteral("(SELECT variable_value FROM information_schema.session_status "
                                                           "WHERE variable_name = 'OPENED_VIEWS')")
                                          : QStringLiteral("NULL")) +
            QStringLiteral(", (") + kLimitsHit + QStringLiteral(") - pellavo_limits_hit;\n");
    body += QStringLiteral("ELSE SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = ") + m_s.literal(kServerSaysNo) +
            QStringLiteral("; END IF;\nEND");
    return body.toUtf8();
}

ReportGuard::Retry ReportGuard::retry(unsigned code, const QString& message) const {
    if (code == ER_SIGNAL_EXCEPTION && (message == kServerSaysNo || message == kChangedWhileRead))
        return Retry::LongWay;
    // What the server runs alone but not inside a compound statement (HELP,
    // CHECK TABLE), or does not read there as it reads alone.
    if (code == ER_SP_BADSTATEMENT || code == ER_PARSE_ERROR || code == ER_SP_BADSELECT ||
        code == ER_STMT_NOT_ALLOWED_IN_SF_OR_TRG)
        return Retry::Bare;
    return Retry::No;
}

void ReportGuard::readEnded(Check check, const reportsql::Scan& scan, std::optional<qint64> viewsAfter) {
    // Whether the server read its count of views after it, said it is as
    // it was, or may not know (MySQL: a read may open views as it runs,
    // those of information_schema.columns; a read whose count the server
    // did not check).
    const bool counted = textCountsViews(check, scan);
    const bool unchanged = m_s.mariaDb() && countChecked(check, scan) && !counted;
    // What the server checked, for the later reads of the result that
    // differ from it only in their literals.
    if (check == Check::LookedUp && m_lastChecked.scan.tokens == scan.tokens && !earlierReadAlike(scan)) {
        m_checkedReads.push_back(std::move(m_lastChecked));
    } else if (check == Check::InStatement && !earlierReadAlike(scan)) {
        // The server said that preparing it opened no view, that no routine
        // answers to its calls and that no table it names reads elsewhere.
        CheckedRead c;
        c.scan = scan;
        c.views = 0;
        c.calls = scan.calls;
        m_checkedReads.push_back(std::move(c));
    }
    m_lastChecked = {};
    constexpr size_t kCheckedPerResult = 64;
    if (m_checkedReads.size() > kCheckedPerResult) m_checkedReads.erase(m_checkedReads.begin());
    if (counted && viewsAfter) {
        m_viewsSeen = *viewsAfter;
        m_views = ViewsCount::Known;
    } else if (unchanged) {
        // The server found the count as it was, and the read opens no view.
        m_views = ViewsCount::Known;
    } else if (m_s.mariaDb() && check == Check::InStatement) {
        if (m_views == ViewsCount::Known) m_views = ViewsCount::NoneByName;
    } else {
        m_views = ViewsCount::Unknown;
    }
}

}  // namespace pellavo::db::mysqlguard

#include "core/db/MySqlReportGuard.h"

#include <mysqld_error.h>

#include <QtCore/QMap>
#include <algorithm>

#include "core/db/ReadOnly.h"
#include "core/vb/VbError.h"

namespace pellavo::db::mysqlguard {

namespace {

// The words of the guard's own signals: the server's check of a read said
// no; the columns of the three tables are not those the copies were made
// with.
const QString kServerSaysNo = QStringLiteral("pellavo: la consulta del reporte se revisa por el camino largo");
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

}  // namespace

// ------------------------------------------------------------ the session

QString ReportGuard::opened() {
    ++m_openings;
    m_viewsSeen = 0;
    m_viewsKnown = true;
    m_namesHidden.clear();
    m_copiedForResult.clear();
    m_checked.clear();
    m_lastChecked = {};
    m_viewNames.clear();
    return readColumns(true);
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

reportsql::Scan ReportGuard::checkText(const QString& sql) {
    // The text is read once; the checks read its tokens.
    reportsql::Scan scan = reportsql::scanMySql(sql, m_s.backslashEscapes());
    const reportsql::FormatCalls format = reportsql::formatCalls(scan);
    if (format.untranslated) raise(err::ReadOnlyRefused, formatRefusedText(*format.untranslated));
    if (format.patternNotWritten) raise(err::ReadOnlyRefused, formatPatternRefusedText());
    if (reportsql::exclusiveOrLeft(scan)) raise(err::ReadOnlyRefused, accessArithmeticRefusedText(QStringLiteral("^")));
    // TOP with ORDER BY is written as MariaDB's FETCH … WITH TIES.
    if (!m_s.mariaDb() && reportsql::rowsWithTies(scan))
        raise(err::ReadOnlyRefused, topRefusedText(QStringLiteral("TOP con ORDER BY, que este servidor MySQL no "
                                                                  "calcula con los empates de Access (MariaDB sí)")));
    if (!scan.refusal.isEmpty()) raise(err::ReadOnlyRefused, scan.refusal);
    const QString inUse = reportsql::serverName(m_s.database());
    m_namesHidden.clear();
    for (const QString& table : secretTableNames())
        if (std::any_of(scan.names.cbegin(), scan.names.cend(), [&](const reportsql::TableName& t) {
                return t.table == table && (t.schema.isEmpty() || t.schema == inUse);
            }))
            m_namesHidden << table;
    return scan;
}

void ReportGuard::startRead(bool laterRead) {
    if (laterRead) return;
    m_copiedForResult.clear();
    m_checked.clear();
}

std::vector<ReportGuard::Name> ReportGuard::resolved(const std::vector<reportsql::TableName>& list) const {
    const QString inUse = reportsql::serverName(m_s.database());
    std::vector<Name> out;
    out.reserve(list.size());
    for (const reportsql::TableName& t : list) out.emplace_back(t.schema.isEmpty() ? inUse : t.schema, t.table);
    return out;
}

bool ReportGuard::namesOtherSchemasPasswords(const reportsql::Scan& scan) const {
    const QString inUse = reportsql::serverName(m_s.database());
    const QStringList hidden = secretTableNames();
    return std::any_of(scan.names.cbegin(), scan.names.cend(), [&](const reportsql::TableName& t) {
        return hidden.contains(t.table) && !t.schema.isEmpty() && t.schema != inUse;
    });
}

const ReportGuard::Checked* ReportGuard::matching(const reportsql::Scan& scan) const {
    for (const Checked& c : m_checked)
        if (reportsql::sameButLiterals(c.scan, scan)) return &c;
    return nullptr;
}

bool ReportGuard::namesAView(const reportsql::Scan& scan) const {
    const std::vector<Name> names = resolved(scan.names);
    return std::any_of(names.cbegin(), names.cend(), [&](const Name& n) { return m_viewNames.contains(n); });
}

// On MariaDB every read is checked by the server, in the same statement
// when it can be; on MySQL a later read that differs from a checked read of
// the result only in its literals (a report's drill-down rows after the
// first) asks the server nothing of its names again.
ReportGuard::Way ReportGuard::way(const reportsql::Scan& scan, bool laterRead) const {
    if (namesOtherSchemasPasswords(scan)) return Way::LookedUp;
    const Checked* like = matching(scan);
    if (!m_s.mariaDb()) return laterRead && like ? Way::Covered : Way::LookedUp;
    if (!m_viewsKnown) return Way::LookedUp;
    if (like && like->views >= 0) return Way::Inline;
    return namesAView(scan) ? Way::LookedUp : Way::Inline;
}

qint64 ReportGuard::openedViews() {
    qint64 n = 0;
    m_s.reopening([&] { n = m_s.guardRows("SHOW SESSION STATUS LIKE 'Opened_views'").front().value(1).toLongLong(); });
    return n;
}

qint64 ReportGuard::viewsPreparing(const QString& statement) {
    const quint64 openings = m_openings;
    const qint64 before = openedViews();
    m_s.reopening([&] { m_s.prepareOnly(statement.toUtf8()); });
    const qint64 after = openedViews();
    if (m_openings != openings) return -1;
    m_viewsSeen = after;
    m_viewsKnown = true;
    return after - before;
}

void ReportGuard::checkServer(const QString& statement, const reportsql::Scan& checked, bool viewsLikely) {
    reportsql::Scan scan = checked;
    m_lastChecked = {};
    m_lastChecked.scan = checked;
    // The statement's own names of the company's database resolve to the
    // session's temporary tables, whatever their form; those of another
    // database's tables with passwords are looked up, and refused.
    const QString inUse = reportsql::serverName(m_s.database());
    const QStringList hidden = secretTableNames();
    std::vector<reportsql::TableName> otherSchemas;
    for (const auto& t : scan.names)
        if (hidden.contains(t.table) && !t.schema.isEmpty() && t.schema != inUse) otherSchemas.push_back(t);
    // Then level by level: the routines among the calls and the views among
    // the names; a view's definition read as the server keeps it (it
    // resolves against the tables themselves, not the session's), and its
    // names and calls looked up in turn.
    for (auto* list : {&scan.names, &scan.calls})
        for (auto& t : *list)
            if (t.schema.isEmpty()) t.schema = inUse;
    std::vector<reportsql::TableName> calls = std::move(scan.calls);
    m_lastChecked.calls = calls;
    ViewsRead viewsRead;
    QSet<Name> looked;
    QHash<Name, QString> viewOfCall;  // (schema, routine) -> the view calling it
    const auto shown = [&](const QString& schema, const QString& name) {
        return schema == inUse ? name : schema + u'.' + name;
    };
    // What the count grows by from here, only the statement's prepare
    // opened, unless a statement before it may have opened views too.
    const bool countKnown = m_viewsKnown;
    const qint64 before = m_viewsSeen;
    // The first look-up tells (or, on a server that is not MariaDB, a
    // statement before it) whether preparing opened a view. Where that is
    // likely (the server's check said no, a statement run since the count
    // was read opened views, the statement names a view), the views among
    // the names are looked up with it, and let be when it opened none after
    // all.
    const bool statusInLookUp = m_s.mariaDb();
    qint64 opened = statusInLookUp ? -1 : openedViews();
    const bool namesFirst =
        statusInLookUp ? viewsLikely || !m_viewsKnown || namesAView(checked) : opened != m_viewsSeen;
    std::vector<reportsql::TableName> names;
    if (namesFirst) names = scan.names;
    bool ownNames = namesFirst;  // `names` are the statement's own
    bool openedOne = false, ownViews = false, readsViews = false;
    for (bool first = true; first || !names.empty() || !calls.empty() || !otherSchemas.empty(); first = false) {
        std::vector<ServerObject> found =
            lookUp(names, calls, otherSchemas, viewsRead, looked, first && statusInLookUp ? &opened : nullptr);
        names.clear();
        const bool own = ownNames;
        ownNames = false;
        if (first) {
            openedOne = opened != m_viewsSeen;
            m_viewsSeen = opened;
            m_viewsKnown = true;
            if (openedOne && !namesFirst) {
                names = std::move(scan.names);
                ownNames = true;
            }
            if (!openedOne && namesFirst)
                found.erase(std::remove_if(found.begin(), found.end(),
                                           [](const ServerObject& o) { return o.kind == ServerObject::Kind::View; }),
                            found.end());
        }
        otherSchemas.clear();
        for (const ServerObject& o : found) {
            if (o.kind == ServerObject::Kind::PasswordTable)
                raise(err::ReadOnlyRefused, otherSchemaPasswordsRefusedText(o.schema, o.name));
            if (o.kind == ServerObject::Kind::Function || o.kind == ServerObject::Kind::Procedure)
                raise(err::ReadOnlyRefused,
                      storedRoutineRefusedText(shown(o.schema, o.name), o.kind == ServerObject::Kind::Procedure,
                                               viewOfCall.value({o.schema, o.name})));
        }
        calls.clear();
        for (const ServerObject& v : found) {
            if (v.kind != ServerObject::Kind::View) continue;
            readsViews = true;
            ownViews = ownViews || own;
            m_viewNames.insert({v.schema, v.name});
            // Without SHOW VIEW the server gives the definition empty: such
            // a view may read anything.
            if (v.definition.trimmed().isEmpty())
                raise(err::ReadOnlyRefused, unreadableViewRefusedText(shown(v.schema, v.name)));
            // The server writes a definition with backslash escapes and
            // reads it so, whatever the mode of the session asking.
            reportsql::Scan inner = reportsql::scanMySql(v.definition, true);
            if (!inner.refusal.isEmpty()) raise(err::ReadOnlyRefused, inner.refusal);
            if (!inner.passwords.isEmpty()) raise(err::ReadOnlyRefused, inner.passwords);
            m_lastChecked.read.push_back(v);
            for (auto& t : inner.names) {
                if (t.schema.isEmpty()) t.schema = v.schema;
                names.push_back(std::move(t));
            }
            for (auto& t : inner.calls) {
                if (t.schema.isEmpty()) t.schema = v.schema;
                if (!viewOfCall.contains({t.schema, t.table}))
                    viewOfCall.insert({t.schema, t.table}, shown(v.schema, v.name));
                m_lastChecked.calls.push_back(t);
                calls.push_back(std::move(t));
            }
        }
    }
    // Preparing it opened a view, and none of its names is one: a name the
    // server reads otherwise than the scan. Where the count may have grown
    // for statements before it too, the server counts a prepare of it alone.
    m_lastChecked.views = !openedOne ? 0 : countKnown ? opened - before : -1;
    if (openedOne && !ownViews) {
        if (!countKnown) m_lastChecked.views = viewsPreparing(statement);
        if (m_lastChecked.views < 0)
            raise(err::AdoProvider, QStringLiteral("Se perdió la conexión con el servidor MySQL mientras se revisaba "
                                                   "la consulta del reporte."));
        if (m_lastChecked.views != 0) raise(err::ReadOnlyRefused, unseenViewRefusedText());
    }
    if (m_viewNames.size() > 4096) m_viewNames.clear();
    // Running it opens its views again: the count is no longer known.
    if (readsViews) m_viewsKnown = false;
}

QStringList ReportGuard::routineBranches(const std::vector<reportsql::TableName>& calls, bool kinds) const {
    QMap<QString, QStringList> bySchema;
    for (const reportsql::TableName& t : calls)
        if (plausible(t.schema) && plausible(t.table) && !bySchema[t.schema].contains(m_s.literal(t.table)))
            bySchema[t.schema] << m_s.literal(t.table);
    QStringList out;
    for (auto it = bySchema.cbegin(); it != bySchema.cend(); ++it) {
        const QString schema = m_s.literal(it.key());
        out << QStringLiteral("SELECT %1 FROM information_schema.routines WHERE routine_schema = %2 AND "
                              "routine_name IN (%3)")
                   .arg(kinds ? QStringLiteral("LEFT(routine_type, 1), %1, LOWER(routine_name), NULL, NULL").arg(schema)
                              : QStringLiteral("1"),
                        schema, it.value().join(u','));
    }
    return out;
}

std::vector<ReportGuard::ServerObject> ReportGuard::lookUp(const std::vector<reportsql::TableName>& names,
                                                           const std::vector<reportsql::TableName>& calls,
                                                           const std::vector<reportsql::TableName>& otherSchemas,
                                                           ViewsRead& viewsRead, QSet<Name>& looked,
                                                           qint64* openedViews) {
    // One statement, a branch per schema, each naming its schema by
    // equality so that the server looks in that schema alone (most
    // "schemas" of a statement are aliases, for which it finds no folder at
    // once): all the views of each schema not read yet, the routines among
    // the calls, the tables with passwords of other databases.
    QStringList branches;
    QSet<QString> queued;
    for (const reportsql::TableName& t : names)
        if (plausible(t.schema) && !viewsRead.contains(t.schema) && !queued.contains(t.schema)) {
            queued.insert(t.schema);
            viewsRead.insert(t.schema, {});
            branches << QStringLiteral("SELECT 'V', %1, LOWER(table_name), view_definition, MD5(view_definition) "
                                       "FROM information_schema.views WHERE table_schema = %1")
                            .arg(m_s.literal(t.schema));
        }
    branches << routineBranches(calls, true);
    QMap<QString, QStringList> tables;
    for (const reportsql::TableName& t : otherSchemas)
        if (plausible(t.schema) && plausible(t.table) && !tables[t.schema].contains(m_s.literal(t.table)))
            tables[t.schema] << m_s.literal(t.table);
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        branches << QStringLiteral("SELECT 'T', %1, LOWER(table_name), NULL, NULL FROM information_schema.tables WHERE "
                                   "table_schema = %1 AND table_name IN (%2) AND table_type <> 'VIEW'")
                        .arg(m_s.literal(it.key()), it.value().join(u','));
    if (openedViews)
        branches << QStringLiteral("SELECT 'S', NULL, NULL, variable_value, NULL FROM information_schema.session_status "
                                   "WHERE variable_name = 'OPENED_VIEWS'");
    std::vector<ServerObject> out;
    constexpr qsizetype kBranchesPerStatement = 200;
    for (qsizetype from = 0; from < branches.size(); from += kBranchesPerStatement) {
        std::vector<QStringList> rows;
        m_s.reopening([&] {
            const QStringList part = branches.mid(from, kBranchesPerStatement);
            rows = m_s.guardRows(part.join(QStringLiteral(" UNION ALL ")).toUtf8());
        });
        for (const QStringList& row : rows) {
            const QString kind = row.value(0);
            const QString schema = row.value(1);
            const QString name = reportsql::serverName(row.value(2));
            if (kind == u'S') *openedViews = row.value(3).toLongLong();
            else if (kind == u'V') viewsRead[schema].insert(name, {row.value(3), row.value(4)});
            else if (kind == u'F') out.push_back({ServerObject::Kind::Function, schema, name, {}, {}});
            else if (kind == u'P') out.push_back({ServerObject::Kind::Procedure, schema, name, {}, {}});
            else out.push_back({ServerObject::Kind::PasswordTable, schema, name, {}, {}});
        }
    }
    for (const reportsql::TableName& t : names) {
        if (!plausible(t.schema) || !plausible(t.table) || looked.contains({t.schema, t.table})) continue;
        looked.insert({t.schema, t.table});
        const auto& schemaViews = *viewsRead.constFind(t.schema);
        const auto v = schemaViews.constFind(t.table);
        if (v != schemaViews.cend())
            out.push_back({ServerObject::Kind::View, t.schema, t.table, v->first, v->second});
    }
    return out;
}

// ------------------------------------------------------------ the run

// The statement ends its own line: a comment at its end ("--", "#") ends
// with it. The count of views opened is read last, after the locks are let
// go: what the read opened as it ran is in it.
QByteArray ReportGuard::text(const QString& statement, Way way, const reportsql::Scan& scan) const {
    if (!m_s.mariaDb()) return statement.toUtf8();
    QString body = statement + QStringLiteral("\n;\nDO RELEASE_ALL_LOCKS();\nSELECT variable_value FROM "
                                              "information_schema.session_status WHERE variable_name = "
                                              "'OPENED_VIEWS';\n");
    if (way == Way::Inline) {
        // Preparing it opened no view, or as many as the read it differs
        // from only in its literals, whose views are as they were read.
        const Checked* like = matching(scan);
        if (like && like->views < 0) like = nullptr;
        QStringList checks{QStringLiteral("(SELECT variable_value FROM information_schema.session_status WHERE "
                                          "variable_name = 'OPENED_VIEWS') = %1")
                               .arg(m_viewsSeen + (like ? like->views : 0))};
        std::vector<reportsql::TableName> calls = like ? like->calls : scan.calls;
        if (like)
            for (const ServerObject& v : like->read)
                checks << QStringLiteral("(SELECT MD5(view_definition) FROM information_schema.views WHERE "
                                         "table_schema = %1 AND table_name = %2) = %3")
                              .arg(m_s.literal(v.schema), m_s.literal(v.name), m_s.literal(v.digest));
        const QString inUse = reportsql::serverName(m_s.database());
        for (auto& t : calls)
            if (t.schema.isEmpty()) t.schema = inUse;
        for (const QString& branch : routineBranches(calls, false))
            checks << QStringLiteral("NOT EXISTS (%1)").arg(branch);
        body = QStringLiteral("IF ") + checks.join(QStringLiteral(" AND ")) + QStringLiteral(" THEN\n") + body +
               QStringLiteral("ELSE SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = ") + m_s.literal(kServerSaysNo) +
               QStringLiteral("; END IF;\n");
    }
    return (QStringLiteral("BEGIN NOT ATOMIC\n") + body + QStringLiteral("END")).toUtf8();
}

ReportGuard::Retry ReportGuard::retry(unsigned code, const QString& message) const {
    if (code == ER_SIGNAL_EXCEPTION && message == kServerSaysNo) return Retry::LongWay;
    // What the server runs alone but not inside a compound statement (HELP,
    // CHECK TABLE), or does not read there as it reads alone.
    if (code == ER_SP_BADSTATEMENT || code == ER_PARSE_ERROR || code == ER_SP_BADSELECT ||
        code == ER_STMT_NOT_ALLOWED_IN_SF_OR_TRG)
        return Retry::Bare;
    return Retry::No;
}

void ReportGuard::ran(Way way, const reportsql::Scan& scan, std::optional<qint64> viewsAfter) {
    // What the server checked, for the later reads of the result that
    // differ from it only in their literals.
    if (way == Way::LookedUp && m_lastChecked.scan.shape == scan.shape && !matching(scan)) {
        m_checked.push_back(std::move(m_lastChecked));
    } else if (way == Way::Inline && !matching(scan)) {
        // The server said that preparing it opened no view and that no
        // routine answers to its calls.
        Checked c;
        c.scan = scan;
        c.views = 0;
        c.calls = scan.calls;
        m_checked.push_back(std::move(c));
    }
    m_lastChecked = {};
    constexpr size_t kCheckedPerResult = 64;
    if (m_checked.size() > kCheckedPerResult) m_checked.erase(m_checked.begin());
    if (viewsAfter) {
        m_viewsSeen = *viewsAfter;
        m_viewsKnown = true;
    } else {
        // MySQL: a read may open views as it runs (those of
        // information_schema.columns).
        m_viewsKnown = false;
    }
}

}  // namespace pellavo::db::mysqlguard

// The guard of the report session on a MySQL/MariaDB server: what typed
// report SQL may do there besides the session's READ ONLY transactions.
//
// Before a statement runs:
// - its text: what reportsql::scanMySql refuses (among it the server's own
//   tables and statements that show what other sessions run, a name written
//   with letters past ASCII judged by the server's names), and a Format
//   pattern the server would write otherwise (checkText); the words the
//   server reads as its keywords are no names to look up (serverNames:
//   words of ASCII letters alone, as its lexer reads them, by the list of
//   the server's kind, reportsql::reservedWord);
// - once prepared (the connection's part: it gives a result set, and no
//   result column comes straight from a password), what the server says of
//   its names (checkServer): a routine stored on the server among its
//   calls; the views preparing it opened, read through their definitions
//   as the server keeps them, level by level, with what those read and
//   call; a table with passwords of another database; a table whose
//   storage engine reads its rows from another connection or another place
//   (FEDERATED, CONNECT, SPIDER…), named by the statement or by the
//   definition of a view it reads; a database other than the company's
//   that a name or a call of either qualifies (an alias so named too: the
//   server is asked which databases it has); and, for a statement that shows the
//   tables' definitions or options, any such table at all (its definition
//   holds a connection with its password).
// Each name is sent to the server as the statement writes it, and the
// server finds what it names by its own rules (a table's or a view's file
// by the name's lower case, a routine by its collation) and gives back
// beside each thing found the name that found it: every one is judged.
// The session holds temporary tables usuario, usuario_tableta and
// mi_empresa, copies of the company's with the passwords Null, made when it
// opens and again for each statement that names them (once for a result
// read in several reads: a report and its drill-down rows). The user locks
// a run may have taken are let go after it.
//
// Each question to the server is a round trip, which a server across a
// network makes costly. On MariaDB every read goes to the server inside
// one compound statement (BEGIN NOT ATOMIC … END) that lets go of user
// locks after it, and runs the read in a transaction of its own: the views,
// tables and routines it opens stay as they are until the server has
// checked, after the read, that it opened as many views as its prepare did
// (for a read of the server's own schemas, which open views of their own as
// they run, that none of its names is a view but those looked up), those
// the look-ups read as they read them, and nothing of the rest (its rows
// are dropped otherwise, and it takes the long way). Unless the
// look-ups ran just before, the compound statement runs the read only when
// the server says, right before it, that preparing the statement opened no
// view (the session's Opened_views count is what it was); or, for a later
// read of a result that differs from one of its checked reads only in its
// numbers and quoted texts (a report's drill-down rows), that none of its
// names is a view now where that one opened none, or that it opened as
// many as that one and that those views' definitions are as the look-up
// read them; that no routine answers to its calls or theirs; and that none
// of the tables they name is of an engine that reads elsewhere: one
// statement, as the bare read. Otherwise the server signals before anything
// of the read has run, and the statement takes the long way: the look-ups
// of checkServer, then the read, checked so before and after it. On MySQL,
// which has no such compound statement, a read is looked up first, but a
// later read of a result that differs from one of its looked-up reads only
// so: it reads the views and tables as they are when it runs. MySQL's
// status has no Opened_views: there every name the scan read is looked up,
// and a view the server reads by a name the scan does not read as a name
// is not told. The copies' columns are read when the session opens, and the
// server compares them with the tables' own before each copy.
#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QPair>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/db/ReportSql.h"

namespace pellavo::db::mysqlguard {

// The views, tables or routines a report's read reads changed on the server
// each time the read was checked and run: it is not run.
QString changedWhileReadRefusedText();

// What the guard asks of the session it keeps.
class Session {
public:
    virtual ~Session() = default;
    // A statement of the guard's own and its rows, each value as text (Null
    // as a null text). Raises as the connection does; lastError() then
    // tells the server's code and words.
    virtual std::vector<QStringList> guardRows(const QByteArray& sql) = 0;
    virtual void guardRun(const QByteArray& sql) = 0;
    virtual unsigned lastError() const = 0;
    virtual QString lastErrorText() const = 0;
    // Runs `work`, once more on a session opened again when the session is
    // found closed or lost meanwhile.
    virtual void reopening(const std::function<void()>& work) = 0;
    // A failure left the session unfit: its transactions set READ ONLY
    // again as far as that goes, and the session opened again before its
    // next statement.
    virtual void abandon() noexcept = 0;
    // Sends a statement without rows and never raises; false when it
    // failed, the session then being opened again before its next one.
    virtual bool quietly(const QByteArray& sql) noexcept = 0;
    // Prepares `sql` and lets the statement go: nothing of it runs. Raises
    // as the connection does.
    virtual void prepareOnly(const QByteArray& sql) = 0;
    virtual bool mariaDb() const = 0;
    // The status variable holding the session's count of opened views on a
    // server that is not MariaDB. MySQL has none (its SHOW STATUS gives no
    // row): a stand-in for it names one the server lacks.
    virtual QString viewsCountVariable() const { return QStringLiteral("Opened_views"); }
    virtual bool backslashEscapes() const = 0;
    virtual QString database() const = 0;
    // `text` as a quoted SQL string literal.
    virtual QString literal(const QString& text) const = 0;
    // What the guard's reading of texts works within: the bounds, clock and
    // "Cancelar" of the read under way, if any.
    virtual TextLimits textLimits() const { return {}; }
    // Refuses a scanned text (the statement's, a view's definition) whose
    // expressions the session's server cannot work out safely: nested too
    // deep for its stack, a text search too long to stop.
    virtual void checkExpressions(const reportsql::Scan&) {}
};

class ReportGuard {
public:
    explicit ReportGuard(Session& session) : m_s(session) {}

    // The session has just been opened (again): what the guard knew of it
    // is forgotten, and the columns of the three tables are read. Returns
    // the server's lower_case_table_names, read with them.
    QString opened();
    // `settings` (statements of the connection's own, in order), then the
    // copies of the three tables: on MariaDB one statement. A setting the
    // server refuses raises before any copy is made, leaving the session as
    // it was; a failing copy leaves the session to be opened again.
    void copyAll(const std::vector<QByteArray>& settings);
    // Times the session has been opened: a statement prepared on one
    // session is checked and run on that one.
    quint64 openings() const { return m_openings; }

    // Before the statement is prepared: refuses what scanMySql refuses and
    // a Format pattern left untranslated; notes which of the three tables
    // it names. The scan it gives holds the names and calls the server may
    // read as such (serverNames).
    reportsql::Scan checkText(const QString& sql);

    // A read begins: a first read of a result, or a later one (a report's
    // drill-down rows) that reads what the earlier ones read.
    void startRead(bool laterRead);
    // Who checks a read of a prepared statement, and when.
    enum class Check {
        InStatement,    // MariaDB: the server, in the statement that runs it, right before it
        AsEarlierRead,  // MySQL: a later read differing from a looked-up read of the result only in its literals
        LookedUp,       // checkServer, before the read is sent
    };
    Check checkOf(const reportsql::Scan& scan, bool laterRead) const;
    // What the server says of the names of `statement`, just prepared (the
    // long way): refuses a call of a stored routine (in it or in the views
    // it reads), what those views read by their definitions (and a view
    // whose definition the account may not see), a table with passwords of
    // another database, a table of an engine that reads elsewhere (among
    // its names or its views'), such a table anywhere when the statement or
    // a view shows the tables' definitions, and a view that preparing it
    // opened where none of its names is one (a name the scan read otherwise
    // than the server; where the server counts the views opened). The views
    // are looked up only when preparing it opened one (the session's
    // Opened_views count grew), or on a server without the count;
    // `viewsLikely`: the server's check of the read said no.
    void checkServer(const QString& statement, const reportsql::Scan& scan, bool viewsLikely = false);
    // The copies of the tables the statement checked last names, made anew
    // before it runs, unless an earlier read of the same result made them.
    void refreshHidden();
    // The text sent for the statement: on MariaDB inside the compound
    // statement, with the server's checks before the read (those of
    // Check::InStatement, or what the look-ups found as they found it) and
    // after it, in the read's transaction, the server giving at most
    // `rowsAtMost` rows (a read cut at its bound reads on to that check);
    // else as it is.
    QByteArray textToSend(const QString& statement, Check check, const reportsql::Scan& scan,
                          qint64 rowsAtMost) const;
    // Whether textToSend() ends with the session's Opened_views count after
    // the read (its last result): not where the server checked that the
    // read opens no view, which leaves the count as it was, nor for a read
    // alike one that opened none, after which the count is not known.
    bool textCountsViews(Check check, const reportsql::Scan& scan) const;
    // Whether textToSend() lets go of the user locks itself when it ends
    // without an error.
    bool textReleasesLocks() const { return m_s.mariaDb(); }
    // An error at the start of a textToSend() sent, before anything of the
    // statement ran: the server's check said no (the long way follows), or
    // the server runs no such statement inside a compound one (sent bare);
    // or after the read's rows: the server's check after it said no (its
    // rows are dropped, and the long way follows).
    enum class Retry { No, LongWay, Bare };
    Retry retry(unsigned code, const QString& message) const;
    // The read ran to its end; `viewsAfter`: the count its text gave, when
    // textCountsViews().
    void readEnded(Check check, const reportsql::Scan& scan, std::optional<qint64> viewsAfter);
    // A statement of the session other than the guard's own failed to
    // prepare, or ran otherwise than through textToSend(): the views it
    // opened are not known.
    void viewsUnknown() { m_views = ViewsCount::Unknown; }
    // Lets go of the user locks the session may hold, and on MariaDB ends
    // the transaction a read stopped inside textToSend() may have left open
    // (with the views and tables it opened held); a session that cannot is
    // opened again (the server lets go of what the old one held).
    void releaseUserLocks() noexcept {
        m_s.quietly(m_s.mariaDb() ? QByteArrayLiteral("BEGIN NOT ATOMIC ROLLBACK; DO RELEASE_ALL_LOCKS(); END")
                                  : QByteArrayLiteral("DO RELEASE_ALL_LOCKS()"));
    }

private:
    using Name = QPair<QString, QString>;  // schema, name
    struct ServerObject {
        enum class Kind { View, Function, Procedure, PasswordTable, ForeignTable, ConnectionShown, OtherSchema } kind;
        QString schema, name;  // as the server keeps them
        QString definition;    // a view's; a foreign table's engine
        QString digest;        // a view's: the server's MD5 of its definition
        // The schema as the look-up named it (the key of SchemasRead), and
        // the name, as written, that found it.
        QString askedSchema, asked;
    };
    // A read of the result being read that the server checked.
    struct CheckedRead {
        reportsql::Scan scan;
        // The views preparing it opened (-1: not known), those it reads
        // with the digests of their definitions, every call of it and of
        // them and every name they read tables by (their schemas filled
        // in), and whether it or they show the tables' definitions.
        qint64 views = -1;
        std::vector<ServerObject> read;
        std::vector<reportsql::TableName> calls;
        std::vector<reportsql::TableName> tables;
        bool showsDefinitions = false;
    };
    // The checked read that `scan` differs from only in its literals.
    const CheckedRead* earlierReadAlike(const reportsql::Scan& scan) const;
    // Whether a name of the statement is one the server said is a view.
    bool namesAView(const reportsql::Scan& scan) const;
    // The databases `list` qualifies its names with that are not the
    // company's by the server's rule (its name, or its lower case under
    // lower_case_table_names=1), as written, added to `out` once each; and
    // the branch of a statement giving a row for each the server has (its
    // collation reads alike more than its rule does).
    void otherSchemas(const std::vector<reportsql::TableName>& list, QStringList& out) const;
    QString schemasFound(const QStringList& schemas, bool kinds) const;
    // Refuses the names among `names` that find a table or view of the
    // server's own showing other sessions' statements, asking the server
    // for those the scan's fold may read otherwise than it.
    void refuseStatementsShown(const std::vector<reportsql::TableName>& names);
    reportsql::Dialect dialect() const {
        return m_s.mariaDb() ? reportsql::Dialect::MariaDb : reportsql::Dialect::MySql;
    }
    // The words of `scan` the server at hand reads as names: its names
    // without the words it reads as keywords, its calls without those it
    // reads as its own functions (words of ASCII letters alone).
    void serverNames(reportsql::Scan& scan) const;
    // How many views preparing `statement` opens, counted around a prepare
    // of the guard's own; -1 when the session was opened again meanwhile.
    qint64 viewsPreparing(const QString& statement);
    // What the server says of the names of one level of a statement (the
    // statement itself, then the views it reads, then theirs): the views
    // among `names` not looked up yet (their definitions empty where the
    // account may not see them), the routines among `calls`, the tables
    // with passwords among `otherSchemas`, the tables among `tables` of an
    // engine that reads elsewhere, any such table at all with
    // `anyForeign`; and with `openedViews`, the session's Opened_views
    // count in the same statement (MariaDB). Views are read anew for each
    // statement checked: one made or changed a moment ago is seen.
    // The statement's names and calls are sent as written, and each thing
    // found comes back beside the name that found it. A schema whose views
    // are read has its tables of engines that read elsewhere read with them,
    // each kept by the name the server keeps it by: the names its views'
    // definitions write, which are those, are known without a question more.
    struct SchemasRead {
        // schema as asked -> name as kept -> definition, digest
        QHash<QString, QHash<QString, QPair<QString, QString>>> views;
        QHash<QString, QHash<QString, QString>> foreign;  // schema as asked -> name as kept -> engine
    };
    struct Level {
        // The statement's: the names a view may be read by, the names of
        // tables, the calls; the names the level's views' definitions
        // write (views and tables both).
        std::vector<reportsql::TableName> names, tables, calls, otherSchemas, inner;
        // The databases names and calls are qualified with, other than the
        // company's, as written: any the server has is refused.
        QStringList schemas;
        bool anyForeign = false;
    };
    std::vector<ServerObject> lookUp(const Level& level, SchemasRead& read, QSet<Name>& looked,
                                     qint64* openedViews = nullptr);
    // One statement of lookUp: false, with the schemas whose views changed
    // while it read them (`changed`), when a view its names found is not
    // among them.
    bool lookUpOnce(const Level& level, SchemasRead& read, QSet<Name>& looked, qint64* openedViews,
                    std::vector<ServerObject>& out, QStringList& changed);
    // The session's Opened_views count; nothing on a server whose status
    // has none (MySQL).
    std::optional<qint64> openedViews();
    // The statement's names and calls with the schema in use filled in
    // (folded).
    std::vector<Name> resolved(const std::vector<reportsql::TableName>& list) const;
    // `t` with the schema in use when it names none.
    void inSchemaInUse(reportsql::TableName& t) const;
    // `names` as written, as a derived table x of one column n.
    QString writtenNames(const std::vector<const reportsql::TableName*>& names) const;
    // How the server finds a table or a view in `column` among `names`,
    // written in the derived table x (writtenNames).
    QString foundAsTable(const QString& column, const std::vector<const reportsql::TableName*>& names) const;
    // `column` names the schema written `schema`, as the server finds a
    // database's folder (its lower case under lower_case_table_names=1): a
    // constant, which has the server look in that folder alone.
    QString schemaIs(const QString& column, const QString& schema) const;
    // `names` by their schema as written (the server's own schemas left
    // out unless `systemToo`).
    std::map<QString, std::vector<const reportsql::TableName*>> bySchema(
        const std::vector<reportsql::TableName>& names, bool systemToo) const;
    // Names of another database's tables with passwords.
    bool namesOtherSchemasPasswords(const reportsql::Scan& scan) const;
    bool holdsPasswordsElsewhere(const reportsql::TableName& t) const;
    // The routines among the calls (their schemas filled in), one SELECT
    // branch per schema: with `kinds` the rows lookUp reads (beside each,
    // the name that found it), else 1.
    QStringList routineBranches(const std::vector<reportsql::TableName>& calls, bool kinds) const;
    // The tables among `names` (their schemas filled in) of an engine that
    // reads elsewhere, and with `views` the views among them, one SELECT
    // branch per schema: with `kinds` the rows lookUp reads (beside each,
    // the name that found it), else 1.
    QStringList foreignTableBranches(const std::vector<reportsql::TableName>& names, bool kinds,
                                     bool views = false) const;
    // The views among `names` (their schemas filled in) but those `known`
    // (as the server keeps them), one SELECT 1 branch per schema.
    QStringList viewBranches(const std::vector<reportsql::TableName>& names,
                             const std::vector<ServerObject>& known) const;
    // Whether the server checks its count of views before the read (not
    // for a read alike a read that opened none: the server is asked whether
    // any of its names is a view now).
    bool countChecked(Check check, const reportsql::Scan& scan) const;
    // Whether running the statement opens the views preparing it opened,
    // and those alone: a query (SELECT, WITH, VALUES, TABLE) that reads
    // none of the server's own schemas, nor do the views `held` read
    // (information_schema.columns opens views as it runs).
    static bool readsAsPrepared(const reportsql::Scan& scan, const CheckedRead* held);
    // The copies of `tables` (those the company's database has), made anew
    // when `again` (the session may hold them already), after `settings`.
    void hideSecrets(const QStringList& tables, bool again, const std::vector<QByteArray>& settings = {});
    // The columns of the three tables as the server has them now; with
    // `lowerCase`, the server's lower_case_table_names too.
    QString readColumns(bool lowerCase);
    // The statement making the copy of `table` from m_columns.
    QString copyStatement(const QString& table) const;
    // A statement on the session's own temporary tables, run with read only
    // lifted for it alone (MySQL: between two statements).
    void writeOwnTables(const QByteArray& sql);

    Session& m_s;
    quint64 m_openings = 0;
    bool m_lowerCaseNames = true;  // the server runs with lower_case_table_names=1
    // The session's Opened_views count as last read (by a look-up, or at
    // the end of a read's text): 0 when the session has just been opened.
    // It only grows.
    qint64 m_viewsSeen = 0;
    // What m_viewsSeen tells of the count now. Known: no statement but the
    // prepare of the one being read has opened a view since it was read;
    // what the count grew by, that prepare opened. NoneByName: since then
    // only reads ran whose names the server said were no views (drill-down
    // rows alike a read that opened none): most likely Known. Unknown: the
    // count may have grown for statements before it (a failed prepare, a
    // read of views or of information_schema).
    enum class ViewsCount { Known, NoneByName, Unknown } m_views = ViewsCount::Known;
    QStringList m_namesHidden;      // the hidden tables the statement checked last names
    QStringList m_copiedForResult;  // those copied since the first read of the result being read
    // The reads of the result being read that the server checked, and what
    // checkServer found of the statement it checked last.
    std::vector<CheckedRead> m_checkedReads;
    CheckedRead m_lastChecked;
    // Names the session's look-ups found to be views (the server's check
    // of a read naming one would only say no).
    QSet<Name> m_viewNames;
    // The columns of the three tables (lower case name -> columns in order)
    // as last read, and the text the server compares with its own.
    std::map<QString, QStringList> m_columns;
};

}  // namespace pellavo::db::mysqlguard

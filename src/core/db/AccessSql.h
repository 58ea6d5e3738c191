// Access-style SQL taken by local company databases, rewritten for the engine.
//
// The pipeline of a report's text, in order (AccessSqlMemo::written, then
// rewriteAccessSql on the same sqltext::Statement). The text is read into
// tokens once; each pass reads the tokens the one before wrote, skips the
// program's own words (written tokens), and charges what it writes to the
// statement's one TextPass (TextBounds.h: 32 times the typed text, and the
// clock and "Cancelar" of the read, all in the TextLimits the read-only
// connection gives it from its ReadBounds and the read under way). Before
// any of it the connection refuses a text longer than kLongestReportText
// (checkTextLength).
// 1. checkAccessFunctionCalls (report only): woken by calls of Access's
//    functions as typed; reads only, refuses a count of arguments Access
//    does not take and a function the engine does not give alike.
// 2. rewriteAccessDates (report only): maps the SELECTs of every text not
//    left open (sqltext::selectMap), marks the columns whose kind its
//    arithmetic and calls need, asks the engine what they are through the
//    memo's probe, which keeps the answers (each ask
//    a second Statement built from the tokens, put through rewriteAccessSql,
//    charged to the asks' budget: 16 times the text and 65,536 characters,
//    64 asks), then records its edits (sqltext::PlaceEdit).
// 3. writeJetWords: "texts", #dates#, True/False, [names] on the server,
//    Left/Right/Val on the local file; writes as it reads (TokenWriter).
// 4. rewriteAccessRows: TOP and the counts of LIMIT/OFFSET; records edits.
// 5. rewriteAccessFunctions: Access's functions as typed; records edits,
//    each copy of an argument charged where it is written.
// 6. rewriteAccessOperators: ^, \, Mod, and / on the local file; writes as
//    it parses.
// 7. mySqlFunctions (server): Nz, IIf and Format in the server's words.
// 8. Concatenation: & with Null as empty text.
// 9. The memo's last rewrite (finishWith): on the local file
//    exactCurrencySums (CurrencySums.h), whose probes of declared types go
//    to the engine as text; on the server keepOneStatement (one statement).
// The local file keeps selectOrigins of the final tokens with the text
// (keepOrigins), which its date-column finder reads without reading text.
// Text read again: on the server the guard scans the written text in the
// server's dialect (MySqlReportGuard::checkText, reportsql::scanMySql), and
// scans each column probe before it is prepared (columnKindsOf); each engine
// parses what it is sent (the statement, each probe).
#pragma once
#include <QtCore/QHash>
#include <QtCore/QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "core/db/AccessDates.h"
#include "core/db/Connection.h"
#include "core/db/TextBounds.h"

namespace pellavo::db {

namespace sqltext {
class Statement;
struct SelectOrigins;
}

// Outside string literals and [bracketed] names: #date# literals become quoted
// ISO dates ('yyyy-MM-dd', 'yyyy-MM-dd HH:mm:ss' or 'HH:mm:ss'; month first
// when that makes a date, else day first, as Jet reads them), true/false
// become -1/0, "texts" become 'texts', a & b & c becomes the engine's
// concatenation with Null taken as empty text (on SQLite through vbcat,
// which writes a number as Jet does: 15 significant digits, the program's
// decimal mark), and for MySQL [name] becomes `name`. TOP and the counts of
// LIMIT are rewritten by rewriteAccessRows, Access's everyday functions by
// rewriteAccessFunctions and Access's arithmetic (^, \, Mod, and / between
// whole numbers on SQLite) by rewriteAccessOperators, each of which may
// refuse (see there). On MySQL, Nz, IIf
// and Format get MySQL's words (a Format pattern MySQL cannot write alike is
// left for the report check to refuse).
//
// Quoted text is read as the engine will read it: `backslash` says whether a
// backslash escapes the next character there (a MySQL session without
// NO_BACKSLASH_ESCAPES) or is a character like any other (SQLite, and the
// report session of a server, as in Access). Without it, as the engine's
// sessions read it by default: escapes on MySQL, none on SQLite.
enum class Backslash : unsigned char { Escapes, Plain };
QString rewriteAccessSql(const QString& sql, Engine engine, Backslash backslash);
QString rewriteAccessSql(const QString& sql, Engine engine);
// Within `pass` (TextBounds.h): its clock and "Cancelar", and its bound on
// what the rewrite writes.
QString rewriteAccessSql(const QString& sql, Engine engine, Backslash backslash, TextPass& pass);
// The statement's tokens rewritten so, in place, by one rewrite after the
// other, each reading the tokens the one before wrote (the program's words
// marked as such, never read as Access's): the Jet words (#…#, true/false,
// "texts", [names]), TOP and LIMIT, Access's functions, Access's
// arithmetic, MySQL's words for Nz, IIf and Format, and &. A report's
// statement (AccessSqlMemo with countDates) has its calls checked and its
// date arithmetic written before these, and its exact sums of Currency
// columns (finishWith) after; all of them charge what they write to the
// statement's one TextPass.
void rewriteAccessSql(sqltext::Statement& statement, Engine engine);

// The body of a #…# literal (what stands between the #s) as Jet reads it:
// the quoted ISO text rewriteAccessSql writes for it, or nothing when it is
// neither a date nor a time.
std::optional<QString> accessDateLiteral(QStringView body);

// The rewritten texts of one connection's recent statements: a save runs its
// inserts again for every row and a screen its loads again for every refresh,
// and rewriting a text costs far more than finding it. Bounded by what its
// texts hold (each text and its rewrite, and each probe's text and its
// answer): past kKeepBytes the oldest go first.
class AccessSqlMemo {
public:
    static constexpr qint64 kKeepBytes = qint64(64) << 20;
    explicit AccessSqlMemo(Engine engine, qint64 keepBytes = kKeepBytes) : m_engine(engine), m_keepBytes(keepBytes) {}
    AccessSqlMemo(const AccessSqlMemo&) = delete;
    AccessSqlMemo& operator=(const AccessSqlMemo&) = delete;
    // `backslash`: how the session reads quoted text now; `limits`: those
    // of the text's pass (a read's watch and bounds; none for the program's
    // own statements). A text found kept is not rewritten again.
    QString rewrite(const QString& sql, Backslash backslash, const TextLimits& limits = {});
    QString rewrite(const QString& sql) { return rewrite(sql, defaultBackslash()); }
    // The local file: what the columns of each text written are made of
    // (sqltext::selectOrigins of the statement's last tokens), kept with it;
    // `origins` gets them with the text.
    void keepOrigins() {
        forget();
        m_keepOrigins = true;
    }
    QString rewrite(const QString& sql, std::shared_ptr<const sqltext::SelectOrigins>& origins,
                    const TextLimits& limits = {});
    // Report SQL: Access's date arithmetic is written too (see
    // AccessDates.h), the engine asked through `probe` which columns are
    // dates; its answers are kept with the texts (a drill-down read asks
    // what its report's read asked).
    void countDates(DateColumnsProbe probe);
    // Report SQL: a last rewrite of the engine's (the local file's exact
    // sums of Currency columns), of the same statement's tokens, so that
    // what every rewrite writes is charged to one pass.
    using LastRewrite = std::function<void(sqltext::Statement& statement)>;
    void finishWith(LastRewrite last) {
        forget();
        m_last = std::move(last);
    }
    // The engine's tables changed: what was kept may no longer hold.
    void forget() {
        m_texts.clear();
        m_probes.clear();
        m_order.clear();
        m_held = 0;
    }
    // What the texts and answers kept hold, in bytes.
    qint64 heldBytes() const { return m_held; }

private:
    Backslash defaultBackslash() const { return m_engine == Engine::MySql ? Backslash::Escapes : Backslash::Plain; }
    struct Written {
        QString text;
        std::shared_ptr<const sqltext::SelectOrigins> origins;
    };
    const Written& written(const QString& sql, Backslash backslash, const TextLimits& limits);
    // Keeps what `key` came to, the oldest let go past the bound.
    const Written& keep(const QString& key, Written written);
    void keep(const QString& key, const std::vector<ColumnKind>& kinds);
    void evictOldest();
    Engine m_engine;
    qint64 m_keepBytes;
    QChar m_mark;
    Backslash m_backslash = Backslash::Escapes;
    bool m_keepOrigins = false;
    QHash<QString, Written> m_texts;
    DateColumnsProbe m_dates;
    LastRewrite m_last;
    QHash<QString, std::vector<ColumnKind>> m_probes;
    // What is kept, the oldest first (a probe's answer or a text).
    struct Kept {
        bool probe;
        QString key;
        qint64 bytes;
    };
    std::deque<Kept> m_order;
    qint64 m_held = 0;
};

}  // namespace pellavo::db

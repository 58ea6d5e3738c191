// The Access SQL the user types (report queries, filters): read once and
// rewritten for both engines (a server's session with backslash escapes and
// the report session without) with Access's arithmetic, dates, functions,
// TOP and the exact Currency sums, the text written reading as the same
// tokens; the tokenizer and the select-list reading; then the read-only
// twin of a local company preparing the statement as the report window
// does (prepared only, nothing runs).
#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/db/AccessDates.h"
#include "core/db/AccessFunctions.h"
#include "core/db/AccessSql.h"
#include "core/db/Connection.h"
#include "core/db/CurrencySums.h"
#include "core/db/ReadOnly.h"
#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"
#include "core/schema/CompanyDatabase.h"
#include "core/schema/FoundationTables.h"
#include "core/schema/Schema.h"
#include "core/vb/VbError.h"

using namespace pellavo;

namespace {
std::shared_ptr<db::Connection> g_company;
std::shared_ptr<db::Connection> g_readOnly;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static int qtArgc = *argc;
    static QCoreApplication app(qtArgc, *argv);
    static QTemporaryDir dir;
    g_company = db::openSqlite(dir.filePath(QStringLiteral("empresa.mdb")), db::OpenMode::Create);
    schema::Catalog catalog;
    schema::declareFoundationTables(catalog);
    schema::buildCompanySchema(*g_company, catalog);
    g_company->setAccessSql(true);
    g_readOnly = db::openReadOnlyTwin(*g_company);
    return 0;
}

// Runs `work`, which may refuse the text and nothing else: what an engine
// cannot do as Access does (arithmetic, a date, a function, a TOP), a text
// nested too deep for the stack its passes may take or growing too long in
// its rewrite; or raise Access's own error of the text in Spanish (a
// function called with a count of arguments it does not take, a count of
// LIMIT past the whole numbers).
template <class Work>
void refusedOrDone(Work&& work) {
    try {
        work();
    } catch (const VbError& e) {
        if (e.number() != err::ReadOnlyRefused && e.number() != err::InvalidProcedureCall &&
            e.number() != err::Overflow)
            throw;
    }
}

namespace {

// The report statement read once and rewritten as a report session does
// (the calls checked, Access's dates, every rewrite, the exact Currency sums
// on the local file), then written: what it holds beyond the text as typed
// was charged to its pass, and the text written reads as the statement's
// tokens, else a rewrite put tokens together that read as others.
void rewriteReport(const QString& sql, db::Engine engine, db::Backslash backslash, const db::ColumnsProbe& probe) {
    db::TextPass pass(sql.size());
    db::sqltext::Statement st(sql, backslash == db::Backslash::Escapes, pass);
    if (probe) {
        db::checkAccessFunctionCalls(st, engine);
        db::rewriteAccessDates(st, engine, probe);
    }
    db::rewriteAccessSql(st, engine);
    if (engine == db::Engine::Sqlite)
        db::exactCurrencySums(st, [](const QString& probe) {
            return QStringList(int(probe.count(u',')) + 1, QStringLiteral("CURRENCY"));
        });
    // Everything the statement holds beyond the text as typed was charged
    // to its pass as it was written.
    if (pass.written() < st.writtenSize()) __builtin_trap();
    const QString written = st.text();
    const std::vector<db::sqltext::Token> again = db::sqltext::tokenize(written, st.backslash());
    if (again.size() != st.tokens().size()) __builtin_trap();
    for (size_t k = 0; k < again.size(); ++k)
        if (again[k].kind != st.tokens()[k].kind || again[k].text() != st.tokens()[k].text()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // A server's session with backslash escapes and the report session
    // without; every column taken for a date, the columns taken in turn for
    // a date, a text, a number and a Currency, and the engine asked about
    // none.
    for (const db::ColumnsProbe& probe :
         {db::ColumnsProbe([](const QString& text) {
              return std::vector<db::ColumnKind>(size_t(text.count(u',')) + 1, db::ColumnKind::Date);
          }),
          db::ColumnsProbe([](const QString& text) {
              std::vector<db::ColumnKind> kinds(size_t(text.count(u',')) + 1);
              for (size_t i = 0; i < kinds.size(); ++i) kinds[i] = db::ColumnKind(1 + i % 4);
              return kinds;
          }),
          db::ColumnsProbe()}) {
        for (const auto& mode : {std::pair{db::Engine::Sqlite, db::Backslash::Plain},
                                 std::pair{db::Engine::MySql, db::Backslash::Escapes},
                                 std::pair{db::Engine::MySql, db::Backslash::Plain}})
            refusedOrDone([&] { rewriteReport(sql, mode.first, mode.second, probe); });
    }
    (void)db::sqltext::tokenize(sql, false);
    (void)db::sqltext::tokenize(sql, true);
    (void)db::sqltext::selectOrigins(sql);
    try {
        (void)db::preparedColumns(*g_readOnly, sql);
    } catch (const VbError&) {
        // Refused or not valid SQL: the window shows the engine's message.
    }
    return 0;
}

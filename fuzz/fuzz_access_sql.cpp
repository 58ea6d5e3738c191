// The Access SQL the user types (report queries, filters): the dialect
// rewrite for both engines (a server's session with backslash escapes and
// the report session without) with Access's arithmetic, dates, functions and
// TOP, the tokenizer and the select-list reading, then the read-only twin of
// a local company preparing the statement as the report window does, its
// sums of Currency columns made exact (prepared only, nothing runs).
#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/db/AccessSql.h"
#include "core/db/Connection.h"
#include "core/db/CurrencySums.h"
#include "core/db/ReadOnly.h"
#include "core/db/SqlText.h"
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
// its rewrite.
template <class Work>
void refusedOrDone(Work&& work) {
    try {
        work();
    } catch (const VbError& e) {
        if (e.number() != err::ReadOnlyRefused) throw;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // A server's session with backslash escapes and the report session
    // without; every column taken for a date, and the engine asked about none.
    for (const db::ColumnsProbe& probe :
         {db::ColumnsProbe([](const QString& text) {
              return std::vector<db::ColumnKind>(size_t(text.count(u',')) + 1, db::ColumnKind::Date);
          }),
          db::ColumnsProbe()}) {
        for (const auto& mode : {std::pair{db::Engine::Sqlite, db::Backslash::Plain},
                                 std::pair{db::Engine::MySql, db::Backslash::Escapes},
                                 std::pair{db::Engine::MySql, db::Backslash::Plain}})
            refusedOrDone([&] {
                const QString dated =
                    probe ? db::rewriteAccessDates(sql, mode.first, probe, mode.second == db::Backslash::Escapes) : sql;
                (void)db::rewriteAccessSql(dated, mode.first, mode.second);
            });
    }
    (void)db::sqltext::tokenize(sql, false);
    (void)db::sqltext::tokenize(sql, true);
    (void)db::sqltext::selectOrigins(sql);
    // Every summed column taken for a Currency one.
    refusedOrDone([&] {
        (void)db::exactCurrencySums(sql, [](const QString& probe) {
            return QStringList(int(probe.count(u',')) + 1, QStringLiteral("CURRENCY"));
        });
    });
    try {
        (void)db::preparedColumns(*g_readOnly, sql);
    } catch (const VbError&) {
        // Refused or not valid SQL: the window shows the engine's message.
    }
    return 0;
}

// Saves that meet another desk using the company, and find it still there
// after all their attempts: each says so once, in Spanish (the file engine's
// own words nowhere), and leaves the database as it was.
#include <gtest/gtest.h>

#include <QtWidgets/QLineEdit>

#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/grid/ReportGrid.h"
#include "exchange/BunkDownload.h"
#include "exchange/TripDownload.h"
#include "exchange/TripStore.h"
#include "feeds/FeedsDb.h"
#include "herds/HerdsTables.h"
#include "recipes/FrmMixers.h"
#include "recipes/Mixers.h"
#include "stock/ledger/StockLedger.h"
#include "stock/vouchers/Comprobantes.h"
#include "users/UsersTables.h"

using namespace pellavo;

namespace {

namespace sv = stock::vouchers;

struct Case {
    const char* name;
    QStringList tables;  // what the save writes; the other desk holds the first on the server
    std::function<void(db::Connection&)> save;
};

class SaveKeptOut : public ::testing::TestWithParam<db::Engine> {
protected:
    void SetUp() override {
        company = test::CompanyDb::create(GetParam());
        conn = company->conn;
        G().Conexion_Principal = conn;
        G().Stock_Fifo = false;
        conn->execute(QStringLiteral("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, "
                                     "sobrante, rigurosidad, Total, inactivo) values (10, 'Maíz', 0.9, -1, 0, 0, 0, "
                                     "10, 0, 0)"));
        conn->execute(QStringLiteral("insert into mixers (dir_caja, nombre, calibracion, peso_con, tara) "
                                     "values ('00:11', 'Mixer Sur', '1', '1', '8000')"));
        conn->execute(QStringLiteral("insert into lectura_comederos (id_cor, escenario, kgcab, porc) "
                                     "values ('7', 1, 9.5, 100)"));
        for (const QString id : {QStringLiteral("12"), QStringLiteral("3")})
            conn->execute(QStringLiteral("insert into rodeos (id, descripcion, cabezas) values (?, ?, 10)"),
                          {id, QString(QStringLiteral("Rodeo ") + id)});
        conn->execute(QStringLiteral("insert into usuario (id, Id_Tipo_Usuario, nombre, apellido, nick, operario) "
                                     "values (7, 1, 'Juan', 'Perez', 'jperez', -1)"));
        conn->execute(QStringLiteral("insert into usuario_tableta (id_usuario, clave) values (7, 'vieja')"));
        sv::Comprobante c;
        c.descripcion = QStringLiteral("ingreso");
        c.fecha = QDateTime(QDate(2024, 5, 1), QTime(0, 0));
        sv::Linea l;
        l.idAlim = 10;
        l.nombre = QStringLiteral("Maíz");
        l.cantidad = 100.0;
        l.precio = 2.0;
        l.total = 200.0;
        c.lineas = {l};
        sv::grabarIngreso(*conn, c);
        voucher = conn->scalar(QStringLiteral("select max(id) from Movimientos_Stock")).toLongLong();
        // A long report's rows on the other desk, more than a read takes ahead.
        conn->execute(QStringLiteral("create table reporte_largo (n integer)"));
        conn->beginTrans();
        for (int i = 0; i < 300; ++i) conn->execute(QStringLiteral("insert into reporte_largo (n) values (?)"), {i});
        conn->commitTrans();

        // Lock waits short enough for a test: a tenth of a second on the
        // file, the server's shortest (one second) on MariaDB.
        if (GetParam() == db::Engine::Sqlite)
            conn->execute(QStringLiteral("PRAGMA busy_timeout = 100"));
        else
            conn->execute(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
        grid = std::make_unique<ui::ReportGrid>();
    }
    void TearDown() override {
        letGo();
        grid.reset();
        G().Conexion_Principal.reset();
    }

    // Another desk uses the company: on the file, a long report reading it
    // (its read lock kept while its rows stream); on the server, a desk
    // holding every row of the table, and the gap after the last.
    void otherDeskHolds(const QString& table) {
        if (GetParam() == db::Engine::Sqlite) {
            other = db::openSqlite(company->dir->filePath(QStringLiteral("empresa.mdb")));
            report = other->open(QStringLiteral("select * from reporte_largo"));
            ASSERT_FALSE(report->eof());
        } else {
            db::MySqlParams p = company->schema->params();
            p.accessSql = false;
            other = db::openMySql(p);
            other->beginTrans();
            report = other->open(QStringLiteral("select * from %1 for update").arg(table));
        }
    }
    void letGo() {
        report.reset();
        if (other && other->transactionLevel() > 0) other->rollbackTrans();
        other.reset();
    }

    // Every row of the tables, in a stable order.
    std::string contents(const QStringList& tables) {
        QStringList out;
        for (const QString& t : tables) {
            QStringList rows;
            for (auto rs = conn->open(t, {}, db::LockType::ReadOnly); !rs->eof(); rs->moveNext()) {
                QStringList cells;
                for (int i = 0; i < rs->fieldCount(); ++i) cells << rs->value(i).toString();
                rows << cells.join(u'|');
            }
            rows.sort();
            out << t + QStringLiteral(": ") + rows.join(QStringLiteral("; "));
        }
        return out.join(u'\n').toStdString();
    }

    // The message a save kept out says: once, in Spanish.
    void expectGaveUp(const QString& text) {
        const QString giveUp = db::lockGiveUpText(GetParam(), db::RetryPolicy{}.attempts);
        if (GetParam() == db::Engine::Sqlite) {
            EXPECT_EQ(text, giveUp);
            // Nothing the file engine says: "database is locked".
            EXPECT_FALSE(text.contains(QStringLiteral("locked"), Qt::CaseInsensitive)) << qPrintable(text);
            EXPECT_FALSE(text.contains(QStringLiteral("database"), Qt::CaseInsensitive)) << qPrintable(text);
        } else {
            // The server's words after it, in brackets, for support.
            EXPECT_TRUE(text.startsWith(giveUp + QStringLiteral(" ([MySQL "))) << qPrintable(text);
        }
        EXPECT_EQ(text.count(QStringLiteral("Espere unos segundos")), 1) << qPrintable(text);
    }

    std::unique_ptr<test::CompanyDb> company;
    std::shared_ptr<db::Connection> conn, other;
    std::unique_ptr<db::Recordset> report;
    std::unique_ptr<ui::ReportGrid> grid;
    qint64 voucher = 0;
    ui::ScopedScriptedMessages messages;
};

TEST_P(SaveKeptOut, EachSaveSaysOnceInSpanishAndLeavesTheDatabaseAsItWas) {
    const Case cases[] = {
        {"mixer", {QStringLiteral("mixers")},
         [](db::Connection& c) {
             recipes::Agregar_Mixer(c, {0, QStringLiteral("Mixer Norte"), QStringLiteral("00:22"), QStringLiteral("1"),
                                        QStringLiteral("1"), QStringLiteral("8000")});
         }},
        {"trip store",
         {QStringLiteral("lectura_viajes"), QStringLiteral("lectura_carga"), QStringLiteral("lectura_descarga")},
         [this](db::Connection& c) {
             exchange::prepararGrillaDescarga(*grid);
             const exchange::OperatorNames names(c);
             const QHash<QString, QVariant> trip = {{"id_viaje", 501}, {"fecha", "2024-03-05"},
                                                    {"des_receta", "Vacas"}, {"turno", 99},
                                                    {"id_prg", 9}, {"id_pres", 44}};
             ui::ReportRecord* t = exchange::addTripRow(
                 *grid, [&](const QString& k) { return trip.value(k); }, exchange::TripSource::Web);
             const QHash<QString, QVariant> load = {{"hora", "06:00:00"}, {"des_alim", "Maíz"}, {"operario", "7"},
                                                    {"kg_sug", 100}, {"kg_real", 99}, {"id_alim", 10}};
             exchange::addLoadRow(t, [&](const QString& k) { return load.value(k); }, names);
             exchange::Grabar_Viajes(c, *grid, true);
         }},
        {"bunk readings", {QStringLiteral("lectura_comederos")},
         [](db::Connection& c) { exchange::Reemplazar_Lecturas(c, {{QStringLiteral("8"), 1, 11.0, 90.0}}); }},
        {"herd priorities", {QStringLiteral("rodeos"), QStringLiteral("viajes_descarga")},
         [](db::Connection& c) { herds::numberHerdPriorities(c); }},
        {"peer password", {QStringLiteral("usuario_tableta")},
         [](db::Connection& c) { users::guardarClaveTableta(c, 7, QStringLiteral("nueva")); }},
        {"stock ledger",
         {QStringLiteral("Movimientos_Stock"), QStringLiteral("detalle_Movimiento_Stock"),
          QStringLiteral("stock_compra")},
         [this](db::Connection& c) {
             const stock::ledger::ResultadoBorrado r = stock::ledger::eliminarDelLibro(
                 c, {{stock::ledger::Borrado::Clase::Comprobante, voucher, 0}});
             if (!r.ok()) ADD_FAILURE() << qPrintable(r.fallido);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string before = contents(k.tables);
        otherDeskHolds(k.tables.first());
        const VbError e = test::errorOf([&] { k.save(*conn); });
        letGo();
        EXPECT_EQ(e.number(), err::AdoProvider) << e.what();
        expectGaveUp(e.description());
        EXPECT_TRUE(messages->calls().isEmpty()) << "the save says nothing itself";
        EXPECT_EQ(conn->transactionLevel(), 0);
        EXPECT_EQ(contents(k.tables), before);
    }
}

// The mixer screen's add, while another desk reads: after the question, one
// box with the message, and no mixer added.
TEST_P(SaveKeptOut, TheMixerScreenShowsOneBox) {
    recipes::FrmMixers s;
    s.cmdagregar_Click();
    s.TxtNom->setText(QStringLiteral("Mixer Norte"));
    s.txtdir->setText(QStringLiteral("00:22"));
    const std::string before = contents({QStringLiteral("mixers")});
    otherDeskHolds(QStringLiteral("mixers"));
    messages->pushAnswer(ui::Answer::Yes);
    s.cmdgrabar_Click();
    letGo();
    ASSERT_EQ(messages->calls().size(), 2);
    const ui::ScriptedMessages::Call& shown = messages->calls()[1];
    EXPECT_EQ(shown.icon, ui::Icon::Critical);
    EXPECT_TRUE(shown.text.contains(db::lockGiveUpText(GetParam(), db::RetryPolicy{}.attempts)))
        << qPrintable(shown.text);
    EXPECT_TRUE(shown.text.endsWith(QStringLiteral(" en procedimiento cmdgrabar_Click de Formulario FrmMixers")))
        << qPrintable(shown.text);
    EXPECT_EQ(shown.text.count(QStringLiteral("Espere unos segundos")), 1) << qPrintable(shown.text);
    if (GetParam() == db::Engine::Sqlite)
        EXPECT_FALSE(shown.text.contains(QStringLiteral("locked"), Qt::CaseInsensitive)) << qPrintable(shown.text);
    EXPECT_EQ(contents({QStringLiteral("mixers")}), before);
}

PELLAVO_BOTH_ENGINES(SaveKeptOut);

}  // namespace

// The stock voucher screens opening and a 20-line stock-in save, on the
// 5-year company (300 feeds, about 220,000 loads), each beside the bare SQL
// it needs.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "shell/CompanyCatalog.h"
#include "stock/vouchers/Comprobantes.h"
#include "stock/vouchers/FrmStockIn.h"
#include "stock/vouchers/FrmStockOut.h"

#include <QtWidgets/QApplication>

using namespace pellavo;
using namespace pellavo::stock::vouchers;

namespace {

bench::CompanyDataFile& empresaVouchers() {
    static std::unique_ptr<bench::CompanyDataFile> f = bench::makeCompanyDataFile();
    return *f;
}

// The result is kept in a static, so a failed attempt to reach the server is not repeated; callers
// see it as a null conn and skip their run.
const bench::MySqlCompany& empresaMySqlVouchers() {
    static const bench::MySqlCompany e = bench::makeMySqlCompany(false, [](db::Connection& c) {
        // The order matters: the catalogue is installed before companyCatalog() is read, and the
        // tables have to exist before the data is filled in.
        shell::installCompanyCatalog();
        schema::buildCompanySchema(c, schema::companyCatalog());
        bench::fillCompanyData(c);
    });
    return e;
}

// Argument: 0 SQLite, 1 MariaDB.
std::shared_ptr<db::Connection> conexionVouchers(const benchmark::State& state) {
    // Only the chosen side is evaluated, so a run on SQLite does not build the MariaDB company.
    // The pointer can be null, and each caller tests it before use.
    return state.range(0) == 0 ? empresaVouchers().conn : empresaMySqlVouchers().conn;
}

// The screens' own queries: the feed list and the next number.
void sqlDeApertura(db::Connection& c) {
    bench::readAll(c, QStringLiteral("select id, descripcion from alimentos order by descripcion"));
    bench::readAll(c, QStringLiteral("select n_operacion from movimientos_stock where id > 0 and recuento = -1 "
                                     "order by fecha desc"));
}

void BM_AbrirIngreso(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("sin aplicación");
    auto c = conexionVouchers(state);
    if (!c) return state.SkipWithError("sin servidor MariaDB");
    // The screen is constructed without a connection, so the global has to be set before the timed
    // lambda runs.
    G().Conexion_Principal = c;
    bench::timeAgainstSql(
        state,
        [] {
            // Built, shown and destroyed within the lambda, so all three count as opening. Opcion
            // is set before show(), while the screen is still hidden.
            FrmStockIn s;
            s.setProperty("Opcion", QStringLiteral("Recuento"));
            s.show();
            QApplication::processEvents();
            s.Modifico = 0;
        },
        [&] { sqlDeApertura(*c); });
    G().Conexion_Principal.reset();
}

void BM_AbrirEgreso(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("sin aplicación");
    auto c = conexionVouchers(state);
    if (!c) return state.SkipWithError("sin servidor MariaDB");
    G().Conexion_Principal = c;
    bench::timeAgainstSql(
        state,
        [] {
            FrmStockOut s;
            s.show();
            QApplication::processEvents();
        },
        [&] { sqlDeApertura(*c); });
    G().Conexion_Principal.reset();
}

// A purchase of 20 feeds with FIFO lots on, saved again as a correction on
// every iteration (its old lines and lots replaced). The bare SQL: the
// header, the 20 lines and each feed's three balance sums in one transaction.
void BM_Grabar20Lineas(benchmark::State& state) {
    auto c = conexionVouchers(state);
    if (!c) return state.SkipWithError("sin servidor MariaDB");
    G().Conexion_Principal = c;
    // The flag is global, so it is turned off again at the end, to false and not to its former
    // value. The return for a missing server comes before this line and cannot leave it on.
    G().Stock_Fifo = true;
    Comprobante v;
    v.clase = Clase::Compra;
    v.descripcion = QStringLiteral("Compra de prueba");
    v.numero = QStringLiteral("0001-00009999");
    v.fecha = QDateTime(QDate(2024, 12, 31), QTime(0, 0));
    for (int i = 0; i < 20; ++i) {
        Linea l;
        // Twenty different feeds, with ids 2, 9, 16 and so on up to 2 + 19 x 7 = 135.
        l.idAlim = 2 + i * 7;
        l.nombre = QStringLiteral("Alimento %1").arg(l.idAlim);
        l.cantidad = 1000.5;
        l.precio = 2.5;
        // Has to agree with the two values above: 1000.5 x 2.5 = 2501.25.
        l.total = 2501.25;
        v.lineas.push_back(l);
    }
    // The first save runs untimed without an id and returns the new one. Keeping it in v makes the
    // timed calls save this same voucher again and gives the deletes at the end their key.
    v.id = grabarIngreso(*c, v);
    bench::timeAgainstSql(
        state, [&] { grabarIngreso(*c, v); },
        [&] {
            db::Transaction tx(*c);
            // The flags are written as -1 for true, the value that the sums below compare ingreso
            // and egreso with.
            c->execute(QStringLiteral("insert into Movimientos_Stock (Descripcion, N_Operacion, Fecha, Ingreso, "
                                      "Compra) values ('x', 'y', ?, -1, -1)"),
                       {v.fecha});
            const qint64 id = c->lastInsertId();
            // Three sums and one insert for each of the 20 feeds, plus the header, make 81
            // statements per run.
            for (const Linea& l : v.lineas) {
                bench::readAll(*c,
                               QStringLiteral("select sum(cantidad), avg(Precio_uni) from movimientos_Stock m, "
                                              "detalle_movimiento_stock d where m.id = d.id and ingreso = -1 "
                                              "and id_alim = ?"),
                               {l.idAlim});
                bench::readAll(*c,
                               QStringLiteral("select sum(cantidad) from movimientos_Stock m, detalle_movimiento_stock "
                                              "d where m.id = d.id and egreso = -1 and id_alim = ?"),
                               {l.idAlim});
                bench::readAll(*c,
                               QStringLiteral("select sum(Kg_Real) from Lectura_Carga d, Lectura_Viajes p "
                                              "where p.id = d.id_Viaje and id_alim = ?"),
                               {l.idAlim});
                c->execute(QStringLiteral("insert into detalle_Movimiento_Stock (id, Id_Alim, Cantidad, Precio_Uni, "
                                          "Total, Nombre) values (?, ?, ?, ?, ?, ?)"),
                           {id, l.idAlim, 1000.5, 2.5, 2501.25, l.nombre});
            }
            // Rolled back: the bare SQL leaves nothing behind.
        });
    G().Stock_Fifo = false;
    // The timed saves all rewrite one voucher, so a single id is enough to clear up; its lots go
    // before its header.
    c->execute(QStringLiteral("delete from stock_compra where id_compra = ?"), {v.id});
    c->execute(QStringLiteral("delete from Movimientos_Stock where id = ?"), {v.id});
    G().Conexion_Principal.reset();
}

}  // namespace

// The arguments 0 and 1 reach conexionVouchers through state.range(0), so each benchmark is run on
// both databases and reported once for each.
BENCHMARK(BM_AbrirIngreso)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(11)->UseManualTime();
BENCHMARK(BM_AbrirEgreso)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(11)->UseManualTime();
BENCHMARK(BM_Grabar20Lineas)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(11)->UseManualTime();

// A company database on each engine for the stock tests: the stock, trip and
// feed tables emptied before each test, message boxes scripted, FIFO off.
#pragma once
#include <gtest/gtest.h>

#include "core/Globals.h"
#include "feeds/FeedsDb.h"
#include "stock/StockBalance.h"

namespace pellavo::test {

// Gives each test a connection to a company database of the engine it is run for. A database is
// made on first use, kept in a map shared by the tests of the suite and dropped when the suite
// ends, so tests separate themselves by emptying tables, not by opening a new file. The helpers
// insert feeds, vouchers, trips, loads and lots directly, and stock() then runs the balance over
// those rows. The global settings are set up before each test and put back after it.
class StockDbTest : public ::testing::TestWithParam<db::Engine> {
public:
    static void TearDownTestSuite() { databases().clear(); }

    enum class Clase { Alimento, Concentrado, Mezcla, Ninguna };
    enum class Tipo { Compra, Produccion, Recuento, Egreso };

protected:
    // Some tests call this again for each case in a loop, so it must work repeatedly within one
    // test: the database is reused and only its rows go.
    void SetUp() override {
        auto& slot = databases()[GetParam()];
        // slot refers to the map entry itself, so the new database is stored for the tests that
        // follow.
        if (!slot) slot = CompanyDb::create(GetParam());
        m_conn = slot->conn;
        for (const char* t : {"detalle_Movimiento_Stock", "Movimientos_Stock", "stock_compra", "lectura_carga",
                              "lectura_viajes", "precio_x_alimento", "alimentos"})
            m_conn->execute(QStringLiteral("delete from ") + t);
        // The global shares ownership of the connection, which is why TearDown resets it.
        G().Conexion_Principal = m_conn;
        G().Stock_Fifo = false;
    }
    void TearDown() override {
        G().Conexion_Principal.reset();
        G().Stock_Fifo = false;
    }

    db::Connection& conn() { return *m_conn; }
    QVariant scalar(const QString& sql, const db::Params& p = {}) { return m_conn->scalar(sql, p); }

    // A mix is flagged both concentrado and mezcla, and Ninguna leaves all three kind flags at 0.
    // True is stored as -1.
    void feed(qint64 id, Clase clase = Clase::Alimento, const QString& name = {}) {
        m_conn->execute(QStringLiteral("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, "
                                       "sobrante, rigurosidad, Total, inactivo) values (?, ?, 0.9, ?, ?, ?, 0, 10, 0, 0)"),
                        {id, name.isEmpty() ? QStringLiteral("Alimento %1").arg(id) : name,
                         clase == Clase::Alimento ? -1 : 0,
                         clase == Clase::Concentrado || clase == Clase::Mezcla ? -1 : 0,
                         clase == Clase::Mezcla ? -1 : 0});
    }

    struct Linea {
        qint64 idAlim;
        double cantidad;
        double precio = 0;
    };
    // A voucher header with its lines; returns its id.
    qint64 voucher(Tipo tipo, const QDateTime& fecha, const QString& numero, const std::vector<Linea>& lineas = {}) {
        db::Transaction tx(*m_conn);
        // Every kind but Egreso is a stock-in. Egreso also sets the Recuento flag, so that flag
        // alone does not tell the direction.
        m_conn->execute(QStringLiteral("insert into Movimientos_Stock (Descripcion, N_Operacion, Fecha, Ingreso, "
                                       "Egreso, Compra, Produccion, Recuento, TotKg, TotPre) "
                                       "values ('x', ?, ?, ?, ?, ?, ?, ?, '', '')"),
                        {numero, fecha, tipo == Tipo::Egreso ? 0 : -1, tipo == Tipo::Egreso ? -1 : 0,
                         tipo == Tipo::Compra ? -1 : 0, tipo == Tipo::Produccion ? -1 : 0,
                         tipo == Tipo::Recuento || tipo == Tipo::Egreso ? -1 : 0});
        // Read before the lines are inserted, since a later insert could change the last id.
        const qint64 id = m_conn->lastInsertId();
        // {2, 900, 10} is stored with a Total of 9000; a line given no price has a Total of 0.
        for (const Linea& l : lineas)
            m_conn->execute(QStringLiteral("insert into detalle_Movimiento_Stock (id, Id_Alim, Cantidad, Precio_Uni, "
                                           "Total, Nombre) values (?, ?, ?, ?, ?, 'x')"),
                            {id, l.idAlim, l.cantidad, l.precio, l.cantidad * l.precio});
        tx.commit();
        return id;
    }
    // Dated at midnight and always numbered 00000001; use the other overload where the time or
    // number matters.
    qint64 voucher(Tipo tipo, const QDate& fecha, const std::vector<Linea>& lineas) {
        return voucher(tipo, QDateTime(fecha, QTime(0, 0)), QStringLiteral("00000001"), lineas);
    }
    // Ids are not checked here, and tests store the same one twice on purpose. A mix made needs
    // turno 99, the mix as idReceta and its weight in kgReal.
    void trip(qint64 id, const QDateTime& fecha, int turno = 1, qint64 idReceta = 0, double kgReal = 0) {
        m_conn->execute(QStringLiteral("insert into lectura_viajes (id, turno, id_receta, des_receta, fecha, cab_tot, "
                                       "kg_tot_sug, kg_tot_real, id_prg, id_pres) values (?, ?, ?, 'r', ?, 0, 0, ?, 0, 0)"),
                        {id, turno, idReceta, fecha, kgReal});
    }
    void trip(qint64 id, const QDate& fecha, int turno = 1, qint64 idReceta = 0, double kgReal = 0) {
        trip(id, QDateTime(fecha, QTime(0, 0)), turno, idReceta, kgReal);
    }
    // A load has no date of its own, and idViaje may name a trip that does not exist.
    void load(qint64 idViaje, qint64 idAlim, double kg) {
        m_conn->execute(QStringLiteral("insert into lectura_carga (id_viaje, id_alim, Descripcion, Kg_Sug, Kg_Real) "
                                       "values (?, ?, 'x', ?, ?)"),
                        {idViaje, idAlim, kg, kg});
    }
    qint64 lot(qint64 idAlim, double stk, double restante, double precio, double compra = 0, qint64 idCompra = 0) {
        m_conn->execute(QStringLiteral("insert into stock_compra (id_compra, id_alim, fecha_compra, STK_FECHA, "
                                       "STOCK_COMPRA, restante, precio_uni) values (?, ?, ?, ?, ?, ?, ?)"),
                        {idCompra, idAlim, QDate(2024, 3, 1), stk, compra, restante, precio});
        return m_conn->lastInsertId();
    }
    // Lots of a feed as "STK_FECHA/restante/precio_uni", by id.
    QStringList lots(qint64 idAlim) {
        // Numbers print with six significant digits at most, so 383.75 appears whole but 1234.567
        // would read 1234.57.
        QStringList out;
        auto rs = m_conn->open(QStringLiteral("select STK_FECHA, restante, precio_uni from stock_compra "
                                              "where id_alim = ? order by id"),
                               {idAlim}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            out << QStringLiteral("%1/%2/%3")
                       .arg(rs->value(0).toDouble())
                       .arg(rs->value(1).toDouble())
                       .arg(rs->value(2).toDouble());
        return out;
    }

    struct Resultado {
        double saldo;
        double precio;
    };
    Resultado stock(double idA, double idC, double idM, const QString& tope = {}, bool sinCargas = false) {
        // Unlikely starting values, so an output the call never wrote shows up as -7777 instead of
        // passing for a zero balance.
        Resultado r{-7777, -7777};
        stock::Comprobar_Stock(conn(), idA, idC, idM, r.saldo, tope, r.precio, sinCargas);
        return r;
    }

    // Lives as long as the test object, so calls add up across repeated SetUp calls.
    ui::ScopedScriptedMessages m_msgs;
    std::shared_ptr<db::Connection> m_conn;

private:
    static std::map<db::Engine, std::unique_ptr<CompanyDb>>& databases() {
        static std::map<db::Engine, std::unique_ptr<CompanyDb>> d;
        return d;
    }
};

}  // namespace pellavo::test

#include <gtest/gtest.h>

#include "OtherDesk.h"
#include "TestSupport.h"
#include "core/db/RecordsetBase.h"
#include "feeds/FeedsDb.h"
#include "trips/dispatch/program/Snapshot.h"
#include "trips/planning/TripList.h"
#include "trips/planning/TripPrices.h"

using namespace pellavo;
using namespace pellavo::planning;
using program::Guardar_Prescripciones;
using program::OpcionesInstantanea;
using program::ResultadoInstantanea;

namespace {

const QStringList kTablas = {"prescripcion",           "prescripcion_viajes",         "prescripcion_detalle_alimentos",
                             "prescripcion_sobrantes", "prescripcion_descarga",       "prescripcion_operarios",
                             "prescripcion_detalle_concentrado", "prescripcion_alimentos", "Prescripcion_Rodeos",
                             "Prescripcion_lectura_Comederos"};

QVariantList fila(db::Connection& c, const QString& sql, const db::Params& p = {}) {
    QVariantList out;
    auto rs = c.open(sql, p, db::LockType::ReadOnly);
    if (rs->eof()) return out;
    for (int i = 0; i < rs->fieldCount(); ++i) out << rs->value(i);
    return out;
}

QList<QVariantList> filas(db::Connection& c, const QString& sql, const db::Params& p = {}) {
    QList<QVariantList> out;
    auto rs = c.open(sql, p, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        QVariantList f;
        for (int i = 0; i < rs->fieldCount(); ++i) f << (rs->value(i).isNull() ? QVariant() : rs->value(i));
        out << f;
    }
    return out;
}

// Feeds of every kind with their prices, a recipe whose third food is
// called "SOBRANTES", two herds with readings (one of 12.5 kg at 80 %), a
// leftover produced by the first herd and an operator; names with quotes
// and accents.
class Snapshot : public test::FeedsDbTest {
protected:
    void SetUp() override {
        FeedsDbTest::SetUp();
        for (const char* t : {"viajes_operarios", "viajes_sobrantes", "viajes_descarga", "viajes", "rodeos",
                              "lectura_comederos", "escenarios", "usuario", "sobrantes_x_rodeos"})
            conn().execute(QStringLiteral("delete from ") + t);
        for (auto it = kTablas.rbegin(); it != kTablas.rend(); ++it) conn().execute("delete from " + *it);
        feed(10, "Maíz", 0.5);
        feed(11, "Núcleo 'A'", 0.5, true);
        feed(12, "SOBRANTES", 0.5);
        feed(13, "Soja", 0.5);
        feed(14, "Mix", 0.9, true, true);
        feed(15, "Sin tipo", 0.9);
        conn().execute("update alimentos set alimento = 0 where id = 15");
        feed(16, "Seco", QVariant());
        feed(40, "Rechazo", 0.25);
        conn().execute("update alimentos set alimento = 0, sobrante = -1 where id = 40");
        feed(41, "Roto", 0.9, true);
        price(10, 10.0);
        price(13, 20.0);
        comp(11, 13, 1, 1);
        comp(11, 99, 1, 2);  // its feed is gone
        comp(14, 10, 1, 1);
        comp(41, 10, 0, 1);  // proportions adding up to 0: its look-up fails
        recipe(1, "Vacas d'Ñandú", false, 0);
        line(1, 10, 15, 30.0, 1);
        line(1, 11, 5, 10.0, 2);
        line(1, 12, 1, 2.0, 3);
        conn().execute("insert into escenarios (id, descripcion) values (1, 'Base')");
        herd("7", "Vacas", 100, 10, 100);
        herd("8", "Toros d'Ávila", 40, 12.5, 80);
        conn().execute("insert into sobrantes_x_rodeos values (40, '7')");
        conn().execute("insert into usuario (nombre, apellido, operario, defa) values ('Juan', 'Perez', -1, 0)");
        operario = scalar("select max(id) from usuario").toLongLong();
        conn().execute("insert into Precio_Leche values (?, 0.3)", {QDate(2024, 1, 1)});
        conn().execute("insert into Precio_Leche values (?, 0.35)", {QDate(2024, 2, 1)});
    }
    void price(qint64 id, const QVariant& precio) {
        conn().execute(QStringLiteral("insert into precio_x_alimento (id_ali, fecha, id_med, precio, vigente) "
                                      "values (?, ?, 3, ?, -1)"),
                       {id, QDateTime(QDate(2024, 1, 1), QTime()), precio});
    }
    void herd(const QString& id, const QString& name, int heads, double kgcab, double porc) {
        conn().execute("insert into rodeos (id, id_cat, descripcion, produce, consumo, entrega, cabezas, produccion, "
                       "actividad, corral, Prioridad) values (?, 2, ?, -1, 'x', 0, ?, 5, 3, 4, 1)",
                       {id, name, heads});
        conn().execute("insert into lectura_comederos values (?, 1, ?, ?)", {id, kgcab, porc});
    }
    qint64 trip(int receta, const QTime& hora) {
        conn().execute("insert into viajes (descripcion, fecha, hora, turno, receta, orden, escenario, libre) "
                       "values ('R', ?, ?, 'Mañana', ?, 0, 1, 0)",
                       {QDateTime(QDate(2024, 5, 2), QTime()), QDateTime(db::vbZeroDate(), hora), receta});
        return scalar("select max(id) from viajes").toLongLong();
    }
    void unload(qint64 id, const QString& rodeo, double porc, int orden) {
        conn().execute("insert into viajes_descarga (id_via, id_corral, porc, orden) values (?, ?, ?, ?)",
                       {id, rodeo, porc, orden});
    }
    // A trip of the recipe unloading at both herds, with the leftover and
    // the operator.
    qint64 fullTrip(const QTime& hora) {
        const qint64 id = trip(1, hora);
        unload(id, "7", 50, 1);
        unload(id, "8", 100, 2);
        conn().execute("insert into viajes_sobrantes values (?, 40, 10)", {id});
        conn().execute("insert into viajes_operarios values (?, ?)", {id, operario});
        return id;
    }
    ListadoViajes load() {
        entradas = EntradasViajes::leer(conn());
        return cargarViajes(conn(), entradas, {});
    }
    ResultadoInstantanea snapshot(const ListadoViajes& l, OpcionesInstantanea o = {}) {
        if (!o.momento.isValid()) o.momento = QDateTime(QDate(2024, 5, 2), QTime(5, 30, 15));
        return Guardar_Prescripciones(conn(), l, entradas, o);
    }
    QList<int> counts() {
        QList<int> out;
        for (const QString& t : kTablas) out << scalar("select count(*) from " + t).toInt();
        return out;
    }
    qint64 operario = 0;
    EntradasViajes entradas;
};

}  // namespace

// An empty list still stores the header and the master data of the
// moment: compositions whose component exists, every feed with its kind
// and price, every herd and reading.
TEST_P(Snapshot, EmptyListStoresTheHeaderAndTheMasterData) {
    const ResultadoInstantanea r = snapshot({});
    ASSERT_TRUE(r.grabada) << r.error.toStdString();
    EXPECT_EQ(r.idPrescripcion, scalar("select max(id) from prescripcion").toLongLong());
    const QVariantList h = fila(conn(), "select fecha, hora, precio_leche from prescripcion where id = ?",
                                {r.idPrescripcion});
    ASSERT_EQ(h.size(), 3);
    EXPECT_EQ(h[0].toDateTime().date(), QDate(2024, 5, 2));
    EXPECT_EQ(h[1].toDateTime().time(), QTime(5, 30, 15));
    EXPECT_DOUBLE_EQ(h[2].toDouble(), 0.35);
    EXPECT_EQ(counts(), (QList<int>{1, 0, 0, 0, 0, 0, 3, 10, 2, 2}));

    EXPECT_EQ(filas(conn(), "select id_prescripcion, id_con, id_ali, prop, orden from prescripcion_detalle_concentrado "
                            "order by id_con"),
              (QList<QVariantList>{{r.idPrescripcion, 11, 13, 1, 1}, {r.idPrescripcion, 14, 10, 1, 1},
                                   {r.idPrescripcion, 41, 10, 0, 1}}));

    // Kind by the first flag (a mix that is also a concentrate is a mix),
    // none: no kind and 0; the leftover priced from the recipe fed where
    // it is produced; a failed look-up prices 0.
    QStringList feeds;
    for (const QVariantList& f : filas(conn(), "select id_alim, nombre, Tipo, precio, MS from prescripcion_alimentos "
                                               "order by id_alim")) {
        feeds << QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(f[0].toLongLong())
                     .arg(f[1].toString(), f[2].toString())
                     .arg(f[3].toDouble())
                     .arg(f[4].isValid() ? QString::number(f[4].toDouble()) : QStringLiteral("-"));
    }
    EXPECT_EQ(feeds, (QStringList{"1|Agua|Alimento|0|0", "10|Maíz|Alimento|10|0.5", "11|Núcleo 'A'|Concentrado|10|0.5",
                                  "12|SOBRANTES|Alimento|0|0.5", "13|Soja|Alimento|20|0.5", "14|Mix|Mezcla|10|0.9",
                                  "15|Sin tipo||0|0.9", "16|Seco|Alimento|0|-", "40|Rechazo|Sobrante|0|0.25",
                                  "41|Roto|Concentrado|0|0.9"}));
    ASSERT_TRUE(r.avisoPrecios);
    EXPECT_TRUE(r.avisoPrecios->text.contains("en procedimiento Buscar_Precio_C de Formulario FrmViajes"))
        << r.avisoPrecios->text.toStdString();

    EXPECT_EQ(fila(conn(), "select * from Prescripcion_Rodeos where Id = '8'"),
              (QVariantList{r.idPrescripcion, "8", 2, "Toros d'Ávila", -1, "x", 0, 40, 5, 3, 4}));
    EXPECT_EQ(fila(conn(), "select * from Prescripcion_lectura_Comederos where Id_Rod = '8'"),
              (QVariantList{r.idPrescripcion, "8", 1, 12.5, 80.0, 10.0}));

    // A second snapshot gets an id of its own; without a milk price it
    // keeps the window's.
    conn().execute("delete from Precio_Leche");
    OpcionesInstantanea o;
    o.precioLecheActual = 0.41;
    const ResultadoInstantanea r2 = snapshot({}, o);
    ASSERT_TRUE(r2.grabada);
    EXPECT_GT(r2.idPrescripcion, r.idPrescripcion);
    EXPECT_DOUBLE_EQ(scalar("select precio_leche from prescripcion where id = ?", {r2.idPrescripcion}).toDouble(), 0.41);
    EXPECT_EQ(scalar("select count(*) from prescripcion_alimentos where id_prescripcion = ?", {r2.idPrescripcion}).toInt(),
              10);
}

// A leftover priced with the grouped reads gets what the look-up of one
// leftover gives.
TEST_P(Snapshot, LeftoverPricesMatchTheirLookUp) {
    const qint64 a = fullTrip(QTime(6, 0));
    (void)a;
    price(12, 4.0);
    feed(42, "Otro rechazo", 0.3);
    conn().execute("update alimentos set alimento = 0, sobrante = -1 where id = 42");
    conn().execute("insert into sobrantes_x_rodeos values (42, '8')");
    conn().execute("insert into sobrantes_x_rodeos values (42, '7')");  // only the first herd counts
    feed(43, "Sin rodeo", 0.3);
    conn().execute("update alimentos set alimento = 0, sobrante = -1 where id = 43");

    const ResultadoInstantanea r = snapshot({});
    ASSERT_TRUE(r.grabada);
    for (const qint64 id : {40, 42, 43}) {
        AvisoPrecios aviso;
        EXPECT_DOUBLE_EQ(scalar("select precio from prescripcion_alimentos where id_alim = ?", {id}).toDouble(),
                         Buscar_Precio_Sobrante(conn(), id, &aviso))
            << id;
    }
    // (30 × 10 + 2 × 4 + 10 × 10) / 42: the plain feeds, then the concentrate.
    EXPECT_NEAR(scalar("select precio from prescripcion_alimentos where id_alim = 40").toDouble(), 408.0 / 42, 1e-9);
}

// Two trips: each with its own lines, all under one id; lines go by their
// kind (a food called "SOBRANTES" stays a food), figures as computed; a
// deleted recipe goes as "ELIMINADA" with an empty dry matter.
TEST_P(Snapshot, TwoTripsAreCopiedWithTheirLinesByKind) {
    const qint64 a = fullTrip(QTime(6, 0));
    const qint64 b = trip(99, QTime(7, 15));  // its recipe is gone, no pens: 0 kg
    const ListadoViajes l = load();
    ASSERT_EQ(l.viajes.size(), 2u);
    ASSERT_EQ(l.viajes[0].celdas[6], "1.800");

    const ResultadoInstantanea r = snapshot(l);
    ASSERT_TRUE(r.grabada) << r.error.toStdString();
    const qint64 p = r.idPrescripcion;
    EXPECT_EQ(r.ultimoViaje, b);
    EXPECT_EQ(counts(), (QList<int>{1, 2, 3, 1, 2, 1, 3, 10, 2, 2}));

    const QList<QVariantList> v = filas(conn(), "select * from prescripcion_viajes order by id_viaje");
    ASSERT_EQ(v.size(), 2);
    EXPECT_EQ(v[0].mid(0, 3), (QVariantList{p, a, "Vacas d'Ñandú"}));
    EXPECT_EQ(v[0][3].toDateTime().date(), QDate(2024, 5, 2));
    EXPECT_EQ(v[0][4].toDateTime().time(), QTime(6, 0));
    EXPECT_EQ(v[0].mid(5), (QVariantList{"Mañana", "1", "Base", 1, 1800.0, 50.0}));
    EXPECT_EQ(v[1].mid(0, 3), (QVariantList{p, b, "ELIMINADA"}));
    EXPECT_EQ(v[1].mid(5), (QVariantList{"Mañana", "99", "Base", 1, 0.0, QVariant()}));

    const ViajeListado& t = l.viajes[0];
    QList<QVariantList> foods;
    for (const FilaDetalle& f : t.hijos)
        if (f.tipo == TipoFila::Alimento) foods << QVariantList{p, a, f.celdas[1].toLongLong(), f.celdas[2], *f.porcentaje, *f.kilos};
    EXPECT_EQ(filas(conn(), "select * from prescripcion_detalle_alimentos order by id_alimento"), foods);
    EXPECT_EQ(foods.size(), 3);
    EXPECT_EQ(foods[2][3], "SOBRANTES");
    EXPECT_EQ(filas(conn(), "select * from prescripcion_sobrantes"), (QList<QVariantList>{{p, a, 40, "Rechazo", 10.0}}));
    EXPECT_EQ(filas(conn(), "select * from prescripcion_descarga order by id_corral"),
              (QList<QVariantList>{{p, a, "7", "Vacas", 50.0, 1000.0}, {p, a, "8", "Toros d'Ávila", 100.0, 800.0}}));
    EXPECT_EQ(filas(conn(), "select * from prescripcion_operarios"), (QList<QVariantList>{{p, a, operario, "Perez, Juan"}}));
}

// A trip whose kilograms could not be worked out is refused by name and
// nothing is stored.
TEST_P(Snapshot, ATripThatCannotBeComputedIsRefusedByName) {
    fullTrip(QTime(6, 0));
    const qint64 c = trip(99, QTime(8, 0));  // its recipe is gone and it has a pen
    unload(c, "7", 50, 1);
    const ListadoViajes l = load();
    ASSERT_FALSE(l.viajes[1].kilos);

    const ResultadoInstantanea r = snapshot(l);
    EXPECT_FALSE(r.grabada);
    EXPECT_EQ(r.idPrescripcion, 0);
    EXPECT_TRUE(r.error.contains(QStringLiteral("el viaje %1 (ELIMINADA) del 02/05/2024 a las 08:00").arg(c)))
        << r.error.toStdString();
    EXPECT_EQ(r.mensaje.text, r.error);
    EXPECT_EQ(counts(), QList<int>(kTablas.size(), 0));
}

// A failure on the way (here the herd copy) rolls back the whole snapshot,
// trips included, and says it did not commit.
TEST_P(Snapshot, AFailureRollsBackTheWholeSnapshot) {
    fullTrip(QTime(6, 0));
    fullTrip(QTime(7, 0));
    const ListadoViajes l = load();
    const bool sqlite = GetParam() == db::Engine::Sqlite;
    const bool access = conn().accessSql();
    conn().setAccessSql(false);
    conn().execute(sqlite ? "create trigger sin_rodeos before insert on Prescripcion_Rodeos "
                            "begin select raise(abort, 'sin rodeos'); end"
                          : "create trigger sin_rodeos before insert on Prescripcion_Rodeos for each row "
                            "signal sqlstate '45000' set message_text = 'sin rodeos'");
    conn().setAccessSql(access);
    const ResultadoInstantanea r = snapshot(l);
    conn().execute("drop trigger sin_rodeos");

    EXPECT_FALSE(r.grabada);
    EXPECT_EQ(r.idPrescripcion, 0);
    EXPECT_TRUE(r.error.startsWith("Error ")) << r.error.toStdString();
    EXPECT_TRUE(r.error.endsWith(") en procedimiento Guardar_Prescripciones de Formulario FrmViajes"))
        << r.error.toStdString();
    EXPECT_EQ(r.mensaje.title, "Error en Guardar_Prescripciones ");
    EXPECT_EQ(conn().transactionLevel(), 0);
    EXPECT_EQ(counts(), QList<int>(kTablas.size(), 0));

    // Nothing is left behind: the next one stores.
    EXPECT_TRUE(snapshot(l).grabada);
}

// Feeds go in batches of a few hundred rows, yielding between them; a
// snapshot asked for while one yields is refused, and so is one inside a
// caller's transaction.
TEST_P(Snapshot, BatchesYieldAndOneSnapshotRunsAtATime) {
    std::vector<QVariantList> muchos;
    QString sql = "insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, sobrante) values ";
    db::Params p;
    for (int i = 0; i < 2 * program::kFilasPorLote + 3; ++i) {
        sql += i ? ", (?, ?, 0.5, -1, 0, 0, 0)" : "(?, ?, 0.5, -1, 0, 0, 0)";
        p << 1000 + i << QStringLiteral("Pasto %1").arg(i);
    }
    conn().execute(sql, p);
    fullTrip(QTime(6, 0));
    const ListadoViajes l = load();

    int cesiones = 0;
    std::optional<ResultadoInstantanea> anidada;
    OpcionesInstantanea o;
    o.ceder = [&] {
        ++cesiones;
        if (!anidada) anidada = snapshot(l);
    };
    const ResultadoInstantanea r = snapshot(l, o);
    ASSERT_TRUE(r.grabada) << r.error.toStdString();
    EXPECT_EQ(scalar("select count(*) from prescripcion_alimentos").toInt(), 2 * program::kFilasPorLote + 3 + 10);
    EXPECT_GE(cesiones, 3 + 5);  // three batches of feeds, and more on the way
    ASSERT_TRUE(anidada);
    EXPECT_FALSE(anidada->grabada);
    EXPECT_EQ(anidada->error, "Ya se están guardando las prescripciones; espere a que termine.");
    EXPECT_EQ(scalar("select count(*) from prescripcion").toInt(), 1);

    conn().beginTrans();
    const ResultadoInstantanea dentro = snapshot(l);
    conn().rollbackTrans();
    EXPECT_FALSE(dentro.grabada);
    EXPECT_FALSE(dentro.error.isEmpty());
    EXPECT_EQ(scalar("select count(*) from prescripcion").toInt(), 1);
}

// Readers address the copies by position: every column in its place.
TEST_P(Snapshot, TheTenTablesKeepTheirColumnsInOrder) {
    const QList<QStringList> columnas = {
        {"id", "fecha", "hora", "precio_leche"},
        {"id_prescripcion", "id_viaje", "descripcion", "fecha", "hora", "turno", "receta", "escenario", "id_escenario",
         "kilos", "ms_receta"},
        {"id_prescripcion", "id_viaje", "id_alimento", "Alimento", "porcentaje", "kilos"},
        {"id_prescripcion", "id_viaje", "id_sobrante", "sobrante", "porc"},
        {"id_prescripcion", "id_viaje", "id_corral", "nom_corral", "porc", "kilos"},
        {"id_prescripcion", "id_viaje", "id_ope", "Nom_ope"},
        {"id_prescripcion", "id_con", "id_ali", "prop", "orden"},
        {"id_prescripcion", "id_alim", "nombre", "Tipo", "precio", "MS"},
        {"Id_Prescripcion", "Id", "Id_Cat", "Descripcion", "produce", "consumo", "entrega", "cabezas", "produccion",
         "actividad", "corral"},
        {"Id_Prescripcion", "Id_Rod", "Id_Esc", "Kgcab", "Porc", "Lectura"}};
    for (qsizetype i = 0; i < kTablas.size(); ++i) {
        QStringList tiene = conn().columnNames(kTablas[i]);
        QStringList espera = columnas[i];
        for (QString& c : tiene) c = c.toLower();
        for (QString& c : espera) c = c.toLower();
        EXPECT_EQ(tiene, espera) << kTablas[i].toStdString();
    }
}

PELLAVO_BOTH_ENGINES(Snapshot);

namespace {

// On the server a read waits when another desk holds its table.
class SnapshotOnServer : public Snapshot {};

}  // namespace

// A price read kept waiting inside the snapshot by another desk, past its
// wait, is no failed price (0, with a notice) but another desk's lock: the
// snapshot runs again whole once the other desk lets go, and the milk price
// (its look-up) and a leftover's price (the trips unloading where it is
// produced) are stored as one undisturbed snapshot stores them, the notice
// of the failed look-up of the fixture the same.
TEST_P(SnapshotOnServer, APriceReadKeptWaitingRunsTheSnapshotAgain) {
    fullTrip(QTime(6, 0));
    price(12, 4.0);
    const ListadoViajes l = load();
    const ResultadoInstantanea once = snapshot(l);
    ASSERT_TRUE(once.grabada) << once.error.toStdString();
    ASSERT_TRUE(once.avisoPrecios);
    // The milk price and the leftover's, as stored.
    const auto prices = [&](qint64 id) {
        const QVariantList f = fila(conn(), "select p.precio_leche, a.precio from prescripcion p, "
                                            "prescripcion_alimentos a where a.id_prescripcion = p.id and "
                                            "a.id_alim = 40 and p.id = ?",
                                    {id});
        QStringList out;
        for (const QVariant& v : f) out << QString::number(v.toDouble(), 'g', 17);
        return out;
    };
    const QStringList undisturbed = prices(once.idPrescripcion);
    ASSERT_EQ(undisturbed.size(), 2);
    EXPECT_DOUBLE_EQ(undisturbed[0].toDouble(), 0.35);
    EXPECT_NEAR(undisturbed[1].toDouble(), 408.0 / 42, 1e-9);
    for (const char* table : {"Precio_Leche", "viajes_descarga"}) {
        SCOPED_TRACE(table);
        test::KeptOutOnce desks(companyDb().openDesk(), companyDb().openDesk(false));
        desks.hold(QStringLiteral("lock tables %1 write").arg(QLatin1String(table)));
        OpcionesInstantanea o;
        o.momento = QDateTime(QDate(2024, 5, 2), QTime(5, 30, 15));
        const ResultadoInstantanea r = Guardar_Prescripciones(desks.conn(), l, entradas, o);
        ASSERT_TRUE(r.grabada) << r.error.toStdString();
        EXPECT_EQ(desks.runs(), 2) << "kept out once";
        EXPECT_EQ(prices(r.idPrescripcion), undisturbed);
        ASSERT_TRUE(r.avisoPrecios);
        EXPECT_EQ(r.avisoPrecios->text, once.avisoPrecios->text);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SnapshotOnServer, ::testing::Values(db::Engine::MySql), test::engineName);

/*
 * Turns a recipe and the ticked herds into an outflow, saves outflows and reads templates back.
 * componerEgreso works purely in memory; its Egreso goes to grabarEgresos, which first has
 * guardarPrescripcionEgresos write the snapshot and then stores a reading or a template carrying
 * that snapshot's id. The snapshot runs inside the save's transaction, so both are kept or dropped
 * together. Herd figures keep a rounded value for display, and the outflow's totals are sums of
 * the rounded herd kilograms. For templates, the per-head figure written at save is the one
 * leerPlantilla gives back for editing.
 */
#include "outflows/Outflows.h"

#include <QtCore/QHash>
#include <algorithm>
#include <cmath>

#include "core/db/Connection.h"
#include "core/db/RecordsetBase.h"
#include "core/vb/Format.h"
#include "trips/dispatch/program/Snapshot.h"
#include "trips/planning/TripCalc.h"
#include "trips/planning/TripInputs.h"
#include "trips/planning/TripPrices.h"

namespace pellavo::outflows {

namespace {

// Null counts as 0, so a recipe line without kilograms takes no share and a herd without a head
// count has no heads.
double numeroOutflows(const QVariant& v) { return IsNull(v) ? 0.0 : CDbl(v); }
QString texto(const QVariant& v) { return IsNull(v) ? QString() : CStr(v); }

double r0(double v) { return planning::redondeo(v, 0); }
double r2(double v) { return planning::redondeo(v, 2); }

// An invalid date becomes an empty QVariant, not some default day.
QVariant dia(const QDate& d) { return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant(); }
// A start time to the minute, on day zero.
QVariant horaDe(const QTime& t) {
    // Seconds are dropped, so 07:45:30 is kept as 07:45:00. An invalid time gives an empty
    // QVariant.
    return t.isValid() ? QVariant(QDateTime(db::vbZeroDate(), QTime(t.hour(), t.minute()))) : QVariant();
}
// Takes a date, a date with time, or anything else CDate can convert. Null gives an invalid QDate,
// which callers must test with isValid before doing date arithmetic.
QDate fechaDeOutflows(const QVariant& v) {
    if (IsNull(v)) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    return CDate(v).date();
}
// Same conversions as fechaDeOutflows, keeping the time of day; null gives an invalid QTime.
QTime tiempoDe(const QVariant& v) {
    if (IsNull(v)) return {};
    if (v.typeId() == QMetaType::QTime) return v.toTime();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().time();
    return CDate(v).time();
}

// A herd id stored in the readings' numeric column.
QVariant idRodeoNumero(const QString& id) {
    // A whole number is converted directly as 64 bits, which keeps long ids exact; other text
    // falls back to Val, which works in floating point and reads the leading digits.
    bool ok = false;
    const qint64 n = id.trimmed().toLongLong(&ok);
    if (ok) return n;
    return qint64(Val(id));
}

// Values are matched to these names by position: the rows built in guardarPrescripcionEgresos must
// list their values in this same order.
const QStringList kColsViaje = {"id_prescripcion", "id_viaje", "descripcion", "fecha", "hora", "turno",
                                "receta", "escenario", "id_escenario", "kilos", "ms_receta"};

}  // namespace

// ------------------------------------------------------------ composition

void ponerKgCab(RodeoEgreso& r, double kgCab) {
    // The total comes from the value as given, not from the rounded one: 250 heads at 3.456 show
    // 3.46 per head but total 864, where 3.46 would have given 865.
    r.kgCab = r2(kgCab);
    r.kgTotal = r0(r.cabezas * kgCab);
}

bool ponerKgTotal(RodeoEgreso& r, double kgTotal) {
    // Without heads there is nothing to divide by; leaving before the assignments keeps both
    // figures as they were.
    if (r.cabezas == 0) return false;
    r.kgTotal = r0(kgTotal);
    // Divides the unrounded kilograms: 1000 kg over 300 heads shows 3.33 per head. The total is
    // not recomputed from that, so it stays 1000 and not 999.
    r.kgCab = r2(kgTotal / r.cabezas);
    return true;
}

Totales totalizar(const std::vector<RodeoEgreso>& rodeos) {
    Totales t;
    for (const RodeoEgreso& r : rodeos) {
        // Tests whether kilograms were set, not whether they are above 0: a ticked herd with 0 kg
        // still adds its heads. The unload loop in componerEgreso uses the same condition, and the
        // two must change together or the outflow's totals stop matching its unloads.
        if (!r.marcado || !r.kgTotal) continue;
        t.cabezas += r.cabezas;
        t.kg += *r.kgTotal;
    }
    return t;
}

Composicion componerEgreso(const planning::RecetaEditor* receta, const std::vector<RodeoEgreso>& rodeos,
                           const QDate& fecha, const QTime& hora, bool automatizado) {
    Composicion c;
    if (!receta) {
        c.rechazo = kSinReceta;
        return c;
    }
    const Totales t = totalizar(rodeos);
    // No herd ticked, ticked herds without kilograms and ticked herds adding up to 0 all end in
    // this one refusal.
    if (t.kg == 0) {
        c.rechazo = kSinRodeo;
        return c;
    }
    std::vector<double> a;
    double total = 0;
    for (const planning::FilaAlimentoReceta& l : receta->lineas) {
        // Lines are rounded before they are added, so the shares below are fractions of the
        // rounded sum and a line under half a hundredth counts as 0.
        a.push_back(r2(numeroOutflows(l.ctc)));
        total += a.back();
    }
    // Lines that all weigh 0 would make the share below divide by 0. A recipe with no lines
    // passes, because the loop then never divides; its outflow has unloads but no loads.
    if (!receta->lineas.empty() && total == 0) {
        c.rechazo = kRecetaSinKilos;
        return c;
    }
    Egreso e;
    e.fecha = fecha;
    // Cut to the minute here, so the pending outflow holds the same time that horaDe later stores.
    e.hora = QTime(hora.hour(), hora.minute());
    e.automatizado = automatizado;
    e.receta = receta->descripcion;
    e.idReceta = receta->id;
    e.ms = receta->ms;
    e.kgTotal = t.kg;
    e.cabTot = t.cabezas;
    for (size_t i = 0; i < receta->lineas.size(); ++i) {
        const planning::FilaAlimentoReceta& l = receta->lineas[i];
        // The share stays unrounded for the kilograms; only porcentaje is rounded. Three equal
        // lines over 100 kg give 33.33 percent and 33 kg each, so the loads add up to 99 while
        // kgTotal stays 100. Nothing spreads the difference.
        const double p = a[i] * 100 / total;
        CargaEgreso k;
        k.idAlim = l.id;
        k.nombre = l.nombre;
        k.porcentaje = r2(p);
        k.kgTc = r0(p * t.kg / 100);
        // Dry matter is taken from the unrounded kilograms, not from kgTc, so the two roundings do
        // not add up.
        k.kgMs = r0(l.ms * (t.kg * p / 100));
        k.ms = l.ms;
        k.precio = l.precio;
        k.tipo = l.tipo;
        e.cargas.push_back(std::move(k));
    }
    // Unloads keep the order of the herds passed in, and later become rows in that order.
    for (const RodeoEgreso& r : rodeos) {
        if (!r.marcado || !r.kgTotal) continue;
        e.descargas.push_back({r.id, r.nombre, r.kgCab.value_or(0), *r.kgTotal, r.orden, r.cabezas, r.categoria,
                               r.actividad, r.corral});
    }
    c.egreso = std::move(e);
    return c;
}

std::vector<planning::RecetaEditor> leerRecetasEgreso(db::Connection& conn) {
    planning::AvisoPrecios aviso;
    return planning::leerRecetas(conn, &aviso, true, true);
}

std::vector<RodeoEgreso> leerRodeosEgreso(db::Connection& conn) {
    std::vector<RodeoEgreso> out;
    auto rs = conn.open(QStringLiteral("select id, id_cat, descripcion, cabezas, actividad, corral, Prioridad from rodeos"),
                        {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        RodeoEgreso r;
        r.id = texto(rs->value(0));
        r.categoria = rs->value(1);
        r.nombre = texto(rs->value(2));
        r.cabezas = numeroOutflows(rs->value(3));
        r.actividad = rs->value(4);
        r.corral = rs->value(5);
        r.orden = rs->value(6);
        out.push_back(std::move(r));
    }
    // Ids are text, so they are compared by value to put 9 before 10. The sort is stable: ids with
    // equal values stay in the order the query returned them.
    std::stable_sort(out.begin(), out.end(),
                     [](const RodeoEgreso& x, const RodeoEgreso& y) { return Val(x.id) < Val(y.id); });
    return out;
}

// ---------------------------------------------------------------- snapshot

qint64 guardarPrescripcionEgresos(db::Connection& conn, const std::vector<Egreso>& egresos, const QDateTime& momento,
                                  double& precioLeche, const std::function<void()>& ceder) {
    const QDateTime ahora = momento.isValid() ? momento : QDateTime::currentDateTime();
    // When called from grabarEgresos a transaction is already open; this inner level lets the
    // snapshot be undone alone before the error travels on.
    conn.beginTrans();
    try {
        planning::AvisoPrecios aviso;
        const auto leche = planning::Precio_Leche(conn, &aviso);
        // A failed look-up must not pass for a missing price: it stops the snapshot here, whereas
        // a price that is simply absent falls back to the caller's.
        if (aviso.hayFallos()) raise(err::AdoProvider, aviso.primero()->text);
        const double precio = leche.value_or(precioLeche);
        conn.execute(QStringLiteral("insert into prescripcion (fecha, hora, precio_leche) values (?, ?, ?)"),
                     {dia(ahora.date()),
                      QDateTime(db::vbZeroDate(),
                                QTime(ahora.time().hour(), ahora.time().minute(), ahora.time().second())),
                      precio});
        // Read straight after the insert, before another insert can replace it; the trip, load and
        // unload rows below all carry this id.
        const qint64 id = conn.lastInsertId();
        if (id <= 0) raise(err::AdoProvider, QStringLiteral("La base de datos no dio el número de la prescripción"));

        std::vector<QVariantList> viajes, alimentos, descargas;
        // Trips are numbered from 1 in the order of egresos. grabarEgresos counts posicion the
        // same way and stores it as id_prg, so id_pres with id_prg finds an outflow's trip in the
        // snapshot. Skipping or reordering outflows in only one of the loops would break that
        // link.
        qint64 k = 0;
        for (const Egreso& e : egresos) {
            ++k;
            viajes.push_back({id, k, e.receta, dia(e.fecha), horaDe(e.hora), kTurnoEgreso, QString::number(e.idReceta),
                              e.escenario(), 0, e.kgTotal, e.ms});
            for (const CargaEgreso& c : e.cargas)
                alimentos.push_back({id, k, c.idAlim, c.nombre, c.porcentaje, c.kgTc});
            for (const DescargaEgreso& d : e.descargas)
                descargas.push_back({id, k, d.idRodeo, d.nombre, d.kgCab, d.kgTotal});
        }
        program::insertarFilas(conn, QStringLiteral("prescripcion_viajes"), kColsViaje, viajes, ceder);
        program::insertarFilas(conn, QStringLiteral("prescripcion_detalle_alimentos"),
                               {"id_prescripcion", "id_viaje", "id_alimento", "Alimento", "porcentaje", "kilos"},
                               alimentos, ceder);
        // The corral columns receive the herd's id and name, and porc holds kilograms per head,
        // not a percentage.
        program::insertarFilas(conn, QStringLiteral("prescripcion_descarga"),
                               {"id_prescripcion", "id_viaje", "id_corral", "nom_corral", "porc", "kilos"}, descargas,
                               ceder);
        program::copiarDatosMaestros(conn, id, ceder, &aviso, true);
        // aviso was empty after the price look-up, so a failure found here comes from the
        // master-data copies. It has to be checked before the commit.
        if (aviso.hayFallos()) raise(err::AdoProvider, aviso.primero()->text);
        conn.commitTrans();
        // Handed back only after the commit, so a failed snapshot leaves the caller's price
        // untouched.
        precioLeche = precio;
        return id;
    } catch (const VbError& e) {
        // An error in the rollback itself is swallowed, so the one reported is the error that
        // caused it.
        try {
            conn.rollbackTrans();
        } catch (const VbError&) {
        }
        // Another desk's lock: the caller's transaction runs again whole.
        if (dynamic_cast<const db::LockConflict*>(&e)) throw;
        // The message is built here, naming the snapshot procedure, and travels inside the
        // exception so that grabarEgresos can show it unchanged.
        throw FalloInstantanea(e, errorEnFormulario(e, QStringLiteral("Guardar_Prescripciones"),
                                                    QStringLiteral("FrmViajes")));
    }
}

// -------------------------------------------------------------------- save

ResultadoGrabado grabarEgresos(db::Connection& conn, const std::vector<Egreso>& egresos,
                               std::optional<qint64> reemplaza, const OpcionesGrabado& o) {
    ResultadoGrabado r;
    r.precioLeche = o.precioLeche;
    // Taken once, outside the transaction, so a repeated run uses the same date and time even if
    // midnight passes in between.
    const QDateTime ahora = o.momento.isValid() ? o.momento : QDateTime::currentDateTime();
    const QDate ayer = ahora.date().addDays(-1);
    // Makes the callback safe to call when none was given: calling an empty std::function throws.
    const auto ceder = [&] {
        if (o.ceder) o.ceder();
    };
    try {
        // Another desk's lock runs the save again whole (the snapshot
        // included).
        db::runTransaction(conn, [&] {
            // The body may run more than once; without this, ids from an abandoned attempt would
            // stay in the list.
            r.ids.clear();
            const QVariant menor = conn.scalar(QStringLiteral("select min(id) from lectura_viajes where id < 0"));
            // With -7 as the lowest id the next reading gets -8; with no negative ids min returns
            // null and numbering starts at -1. Being read inside the body, it is worked out afresh
            // on each attempt.
            qint64 siguiente = IsNull(menor) ? -1 : std::llround(menor.toDouble()) - 1;

            std::optional<QDate> actualizadoViejo;
            if (reemplaza) {
                // Must be read before the delete below removes the row. A null leaves
                // actualizadoViejo empty, and the usual date rule applies instead.
                const QVariant v = conn.scalar(QStringLiteral("select Actualizado from Viajes_Automaticos where Id = ?"),
                                               {*reemplaza});
                if (!IsNull(v)) actualizadoViejo = fechaDeOutflows(v);
                conn.execute(QStringLiteral("delete from Viajes_Automaticos where Id = ?"), {*reemplaza});
            }

            // A local copy, so every attempt starts from the screen's price and the result takes
            // the new one only at the end of the body.
            double precioLeche = o.precioLeche;
            // Comes before the readings and templates because each of them stores idPres.
            const qint64 idPres = guardarPrescripcionEgresos(conn, egresos, ahora, precioLeche, o.ceder);
            if (o.trasInstantanea) o.trasInstantanea(conn);

            qint64 posicion = 0;
            for (const Egreso& e : egresos) {
                ++posicion;
                const QVariant hora = horaDe(e.hora);
                qint64 id = 0;
                std::vector<QVariantList> cargas, descargas;
                if (!e.automatizado) {
                    // Counts downwards: if the first manual outflow gets -8, the second gets -9.
                    // Automated outflows do not use up a number.
                    id = siguiente--;
                    conn.execute(QStringLiteral("insert into lectura_viajes (id, turno, id_receta, des_receta, fecha, "
                                                "cab_tot, kg_tot_sug, kg_tot_real, id_prg, id_pres, Kg_Tot_Pres) "
                                                "values (?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                 {id, e.idReceta, e.receta, dia(e.fecha), e.cabTot, e.kgTotal, e.kgTotal, posicion, idPres,
                                  e.kgTotal});
                } else {
                    // If today is the 10th, an outflow dated the 15th gets the 14th, while one
                    // dated the 10th or earlier gets the 9th. An outflow without a valid date gets
                    // yesterday.
                    QDate actualizado = std::max(ayer, e.fecha.isValid() ? e.fecha.addDays(-1) : ayer);
                    // The kept date overrides the rule for every automated outflow in this save,
                    // not only the first.
                    if (reemplaza && actualizadoViejo) actualizado = *actualizadoViejo;
                    conn.execute(QStringLiteral("insert into Viajes_Automaticos (turno, id_receta, des_receta, fecha, "
                                                "cab_tot, kg_tot_sug, kg_tot_real, id_prg, id_pres, Kg_Tot_Pres, "
                                                "Actualizado) values (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                 {e.idReceta, e.receta, dia(e.fecha), e.cabTot, e.kgTotal, e.kgTotal, posicion, idPres,
                                  e.kgTotal, dia(actualizado)});
                    id = conn.lastInsertId();
                    if (id <= 0) raise(err::AdoProvider, QStringLiteral("La base de datos no dio el número del egreso"));
                }
                // Suggested, real and prescribed kilograms all start out as the same figure.
                for (const CargaEgreso& c : e.cargas)
                    cargas.push_back({id, c.idAlim, c.nombre, c.porcentaje, c.kgTc, c.kgTc, hora, c.kgTc});
                // Kg_Sug depends on the destination: a template stores kilograms per head, a
                // reading the herd's total. leerPlantilla relies on this when it reads Kg_Sug back
                // as kgCab.
                for (const DescargaEgreso& d : e.descargas)
                    descargas.push_back({id, idRodeoNumero(d.idRodeo), d.nombre, d.cabezas, d.categoria, d.actividad,
                                         d.corral, e.automatizado ? d.kgCab : d.kgTotal, d.kgTotal, hora, d.kgTotal});
                program::insertarFilas(conn, e.automatizado ? QStringLiteral("Cargas_Automaticos") : QStringLiteral("lectura_carga"),
                                       {"id_viaje", "id_alim", "Descripcion", "Porcentaje", "Kg_Sug", "Kg_Real", "Hora",
                                        "Kg_Prescriptos"},
                                       cargas, ceder);
                program::insertarFilas(conn,
                                       e.automatizado ? QStringLiteral("Descargas_Automaticos")
                                                      : QStringLiteral("lectura_descarga"),
                                       {"id_viaje", "id_rodeo", "Descripcion", "Cabezas", "Categoria", "Actividad",
                                        "Corral", "Kg_Sug", "Kg_Real", "Hora", "Kg_Prescriptos"},
                                       descargas, ceder);
                r.ids.push_back(id);
            }
            r.idPrescripcion = idPres;
            r.precioLeche = precioLeche;
        });
        // Reached only once runTransaction has returned without an error.
        r.grabado = true;
    } catch (const FalloInstantanea& e) {
        // This handler must stay ahead of the VbError one, its base class, or the snapshot's own
        // message would be replaced. The result is rebuilt because the body may already have
        // filled in ids that were rolled back.
        r = ResultadoGrabado{};
        r.precioLeche = o.precioLeche;
        r.error = e.mensaje();
    } catch (const VbError& e) {
        r = ResultadoGrabado{};
        r.precioLeche = o.precioLeche;
        r.error = errorInProcedure(e, QStringLiteral("cmdgrabar_Click"), QStringLiteral("FrmEgresoxAlim"));
    }
    return r;
}

// --------------------------------------------------------------- templates

std::vector<PlantillaLista> leerPlantillas(db::Connection& conn) {
    std::vector<PlantillaLista> out;
    // Maps a template id to its index in out. Indexes stay valid while the vector grows; pointers
    // to its elements would not.
    QHash<qint64, size_t> donde;
    {
        auto rs = conn.open(QStringLiteral("select Id, fecha, des_receta, cab_tot, Kg_Tot_Pres from Viajes_Automaticos "
                                           "order by Id"),
                            {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            PlantillaLista p;
            p.id = rs->value(0).toLongLong();
            p.fecha = rs->value(1);
            p.receta = rs->value(2);
            p.cabTot = rs->value(3);
            p.kgTotPres = rs->value(4);
            donde.insert(p.id, out.size());
            out.push_back(std::move(p));
        }
    }
    // With no templates the two child reads are skipped.
    if (out.empty()) return out;
    {
        auto rs = conn.open(QStringLiteral("select id_viaje, Hora, Descripcion, Porcentaje, Kg_Sug from Cargas_Automaticos "
                                           "order by id_viaje, id_mod"),
                            {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const auto it = donde.constFind(rs->value(0).toLongLong());
            // A load whose template was not in the first read is skipped, for instance when the
            // template was added between the two reads.
            if (it != donde.constEnd())
                out[*it].cargas.push_back({rs->value(1), rs->value(2), rs->value(3), rs->value(4)});
        }
    }
    {
        auto rs = conn.open(QStringLiteral("select id_viaje, Cabezas, Descripcion, Kg_Sug, Kg_Real "
                                           "from Descargas_Automaticos order by id_viaje, id_mod"),
                            {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const auto it = donde.constFind(rs->value(0).toLongLong());
            if (it != donde.constEnd())
                out[*it].descargas.push_back({rs->value(1), rs->value(2), rs->value(3), rs->value(4)});
        }
    }
    return out;
}

PlantillaEdicion leerPlantilla(db::Connection& conn, qint64 id) {
    PlantillaEdicion p;
    {
        auto rs = conn.open(QStringLiteral("select id_receta, fecha from Viajes_Automaticos where Id = ?"), {id},
                            db::LockType::ReadOnly);
        // A template that no longer exists comes back with existe false and the other fields at
        // their defaults, so callers must check existe first.
        if (rs->eof()) return p;
        p.existe = true;
        p.idReceta = rs->value(0).toLongLong();
        p.fecha = fechaDeOutflows(rs->value(1));
    }
    auto rs = conn.open(QStringLiteral("select id_rodeo, Kg_Sug, Hora from Descargas_Automaticos where id_viaje = ? "
                                       "order by id_mod"),
                        {id}, db::LockType::ReadOnly);
    // Kg_Sug is per head in this table, so it goes into kgCab without dividing by heads.
    for (; !rs->eof(); rs->moveNext())
        p.descargas.push_back({rs->value(0).toLongLong(), numeroOutflows(rs->value(1)), tiempoDe(rs->value(2))});
    return p;
}

int eliminarPlantillas(db::Connection& conn, const QList<qint64>& ids) {
    int n = 0;
    db::runTransaction(conn, [&] {
        // Set back to 0 on each attempt, so a repeated run does not count the same deletions
        // twice.
        n = 0;
        // Adds up the rows each delete reports, so an id that is already gone, or listed a second
        // time, adds nothing.
        for (const qint64 id : ids)
            if (id != 0)
                n += int(conn.execute(QStringLiteral("delete from Viajes_Automaticos where Id = ?"), {id}));
    });
    return n;
}

}  // namespace pellavo::outflows

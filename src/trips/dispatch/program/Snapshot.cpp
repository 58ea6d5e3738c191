/*
 * Writes the listed programme to the prescription tables under one new header id.
 * Guardar_Prescripciones makes its refusals first, then opens a transaction in which copiar
 * inserts the header, takes its id, and stores the trips and their lines; copiarMaestros follows
 * with the feeds, prices, herds and bunk readings. After the header, the writes go through
 * Escritor, which lets the caller's events run between statements, and the g_enCurso flag exists
 * because of those events. Failed price look-ups gather in an AvisoPrecios and leave a price of 0,
 * while other errors undo the whole snapshot. The last two functions lend the same writer to
 * callers that hold their own transaction.
 */
#include "trips/dispatch/program/Snapshot.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QSet>

#include "core/db/Connection.h"
#include "core/db/RecordsetBase.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "trips/dispatch/TripNames.h"
#include "trips/planning/TripCalc.h"
#include "core/ui/EventWaits.h"

namespace pellavo::program {

using planning::FilaDetalle;
using planning::TipoFila;
using planning::ViajeListado;

namespace {

const QString kProc = QStringLiteral("Guardar_Prescripciones");
const QString kPantallaSnapshot = QStringLiteral("FrmViajes");

// True while a snapshot runs. The events let through between writes can ask for another snapshot
// on the same thread, and this flag is what turns that one away.
bool g_enCurso = false;


// An absent figure becomes an empty value and not 0, so that "not known" and zero stay apart in
// the table.
QVariant numeroSnapshot(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }
// A share as the list shows it, with two decimals.
QVariant porcentaje(const std::optional<double>& v) { return v ? QVariant(planning::redondeo(*v, 2)) : QVariant(); }
// Blank or non-numeric text gives an empty value: " 12 " gives 12, "12a" gives nothing.
QVariant entero(const QString& texto) {
    bool ok = false;
    const qint64 n = texto.trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : QVariant();
}
// Keeps the day and sets the time to midnight. Whatever does not convert to a valid date is stored
// empty.
QVariant fechaSnapshot(const QVariant& v) {
    if (IsNull(v)) return {};
    const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : v.toDateTime().date();
    return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant();
}
// A start time to the minute, as the list shows it, on day zero.
QVariant horaSnapshot(const QVariant& v) {
    if (IsNull(v)) return {};
    const QTime t = v.typeId() == QMetaType::QTime ? v.toTime() : v.toDateTime().time();
    // Seconds are dropped: 06:45:30 is stored as 06:45:00.
    return t.isValid() ? QVariant(QDateTime(db::vbZeroDate(), QTime(t.hour(), t.minute()))) : QVariant();
}

// Clears the flag on every way out, exceptions included. It must be built only after the g_enCurso
// check: its destructor clears the flag whoever set it, so a refused call holding one would open
// the door while the first snapshot still runs.
class Guardia {
public:
    Guardia() { g_enCurso = true; }
    ~Guardia() { g_enCurso = false; }
};

// Rows written a batch at a time, yielding between batches.
class Escritor {
public:
    // Keeps a reference to the connection, which must outlive the writer; an empty ceder is
    // allowed and means no yielding.
    Escritor(db::Connection& conn, std::function<void()> ceder) : m_conn(conn), m_ceder(std::move(ceder)) {}

    // Only the values are bound. The table and column names go into the SQL text as they are, so
    // they must be names fixed in the code.
    void insertar(const QString& tabla, const QStringList& columnas, const std::vector<QVariantList>& filas) {
        if (filas.empty()) return;
        QString marcas = QStringLiteral("(");
        // Three columns give "(?, ?, ?)", repeated once for each row of the batch.
        for (qsizetype i = 0; i < columnas.size(); ++i) marcas += i ? QStringLiteral(", ?") : QStringLiteral("?");
        marcas += QLatin1Char(')');
        const QString cabeza = "insert into " + tabla + " (" + columnas.join(QStringLiteral(", ")) + ") values ";
        // 600 rows go out as 250, 250 and 100. An error in a later batch leaves the earlier ones
        // executed, so the caller's transaction has to undo them.
        for (size_t i = 0; i < filas.size(); i += kFilasPorLote) {
            const size_t fin = std::min(filas.size(), i + kFilasPorLote);
            QString sql = cabeza;
            db::Params p;
            p.reserve(qsizetype(fin - i) * columnas.size());
            for (size_t k = i; k < fin; ++k) {
                // Values are bound by position across the whole batch, so a row one value short
                // would push the following rows' values into the wrong columns.
                if (filas[k].size() != columnas.size()) raise(err::InvalidProcedureCall);
                if (k > i) sql += QStringLiteral(", ");
                sql += marcas;
                p += filas[k];
            }
            m_conn.execute(sql, p);
            ceder();
        }
    }
    void ejecutar(const QString& sql, const db::Params& p) {
        m_conn.execute(sql, p);
        ceder();
    }
    void ceder() {
        if (m_ceder) m_ceder();
    }

private:
    db::Connection& m_conn;
    std::function<void()> m_ceder;
};

// The leftovers' prices, as Buscar_Precio_Sobrante gives them, with one
// read of the leftovers' herds, one trip query per herd and one read of the
// concentrate lines of the recipes found; concentrates are priced from the
// prices read once.
QHash<qint64, double> preciosSobrantes(db::Connection& conn, const QList<qint64>& ids,
                                       const planning::PreciosAlimentos& precios, planning::AvisoPrecios* aviso,
                                       bool sinPesoEsCero) {
    // Ends with one entry for each id asked for; a leftover without a herd gets 0 and no report.
    QHash<qint64, double> out;
    if (ids.isEmpty()) return out;
    const QSet<qint64> buscados(ids.begin(), ids.end());
    QHash<qint64, QVariant> rodeoDe;  // the first herd of each leftover
    {
        auto rs = conn.open(QStringLiteral("select id_sobrante, id_rodeo from sobrantes_x_rodeos"), {},
                            db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const qint64 id = rs->value(0).toLongLong();
            // Only the first row read for a leftover counts. The query sets no order, so that is
            // the row the database returns first.
            if (buscados.contains(id) && !rodeoDe.contains(id)) rodeoDe.insert(id, rs->value(1));
        }
    }
    // Per herd: the recipe of its lowest scenario-1 trip and the sums of its
    // priced plain feeds, or the failure met.
    struct Tramo {
        // receta stays 0 when the herd's query finds no row. s sums price times quantity and w
        // sums quantity, the two halves of a weighted mean. A failure is kept here, not reported
        // at once, because several leftovers can share the herd.
        qint64 receta = 0;
        double s = 0, w = 0;
        std::optional<VbError> fallo;
    };
    QHash<QString, Tramo> porRodeo;
    QSet<qint64> recetas;
    for (auto it = rodeoDe.cbegin(); it != rodeoDe.cend(); ++it) {
        // Nothing to query for an empty herd; the pricing loop below reports it for the leftover
        // concerned.
        if (IsNull(*it)) continue;
        const QString rodeo = CStr(*it);
        if (porRodeo.contains(rodeo)) continue;
        Tramo t;
        try {
            // One row per priced plain feed of each scenario-1 trip that unloads at this herd. The
            // order by id_via is essential: it puts the lowest trip first and keeps its rows
            // together.
            auto rs = conn.open(
                QStringLiteral("SELECT d.id_via, v.receta, (p.precio * dt.ctc), dt.ctc "
                               "from alimentos a, precio_x_alimento p, viajes v, viajes_descarga d, detalle_dieta dt "
                               "where a.id = p.id_ali and a.alimento <> 0 and p.vigente <> 0 and a.id = dt.id_alim and "
                               "dt.id_dieta = v.receta and v.id = d.id_via and d.id_corral = ? and v.escenario = 1 "
                               "order by d.id_via"),
                {rodeo}, db::LockType::ReadOnly);
            if (!rs->eof()) {
                const QVariant primero = rs->value(0);
                t.receta = rs->value(1).toLongLong();
                // Stops at the first row of another trip: with trips 7, 7, 9 only the two rows of
                // 7 are summed.
                for (; !rs->eof() && rs->value(0) == primero; rs->moveNext()) {
                    const QVariant a = rs->value(2), b = rs->value(3);
                    // An empty price or quantity fails the whole herd instead of being skipped, as
                    // a partial mean would look like a real price.
                    if (IsNull(a) || IsNull(b)) raise(err::InvalidUseOfNull);
                    t.s += CDbl(a);
                    t.w += CDbl(b);
                }
            }
        } catch (const VbError& e) {
            // Another desk's lock is no failure of the price: the snapshot
            // runs again whole.
            if (db::lockToRunAgain(conn, e)) throw;
            t.fallo = e;
        }
        // A herd that already failed needs no concentrate lines, since its leftovers will be
        // priced 0.
        if (t.receta != 0 && !t.fallo) recetas.insert(t.receta);
        porRodeo.insert(rodeo, t);
    }
    // The concentrate lines of those recipes.
    QHash<qint64, std::vector<std::pair<qint64, QVariant>>> concentrados;
    // Without recipes the list would be empty, and "in ()" is an SQL error. The ids are integers,
    // so they can be joined into the text.
    if (!recetas.isEmpty()) {
        QStringList lista;
        for (const qint64 r : recetas) lista << QString::number(r);
        auto rs = conn.open(QStringLiteral("select d.id_dieta, d.id_alim, d.ctc from detalle_dieta d, alimentos a "
                                           "where a.id = d.id_alim and a.concentrado <> 0 and d.id_dieta in (%1)")
                                .arg(lista.join(QLatin1Char(','))),
                            {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            concentrados[rs->value(0).toLongLong()].push_back({rs->value(1).toLongLong(), rs->value(2)});
    }
    // Adds the concentrates to the herd's sums and divides. Plain feeds with s = 300 and w = 10,
    // plus 5 of a concentrate priced 60, give 600 / 15 = 40.
    for (const qint64 id : ids) {
        double precio = 0;
        try {
            const auto it = rodeoDe.constFind(id);
            if (it != rodeoDe.constEnd()) {
                const QString rodeo = CStr(*it);  // an empty herd raises, as the look-up does
                // The key is there for each herd that is not empty, because the loop above stored
                // a Tramo for it even when its query failed.
                const Tramo& t = porRodeo[rodeo];
                // Thrown again for each leftover of the herd, so each one is told to aviso and
                // priced 0.
                if (t.fallo) throw *t.fallo;
                // Copies, so that the next leftover of the same herd starts from the plain feeds'
                // sums alone.
                double s = t.s, w = t.w;
                if (t.receta != 0)
                    for (const auto& [idAlim, ctc] : concentrados.value(t.receta)) {
                        const double p = precios.Buscar_Precio_C(idAlim, aviso, sinPesoEsCero);
                        if (IsNull(ctc)) raise(err::InvalidUseOfNull);
                        s += CDbl(ctc) * p;
                        w += CDbl(ctc);
                    }
                // No quantity at all gives 0 instead of a division by zero.
                precio = w > 0 ? s / w : 0.0;
            }
        } catch (const VbError& e) {
            if (aviso) aviso->fallo(errorEnProcedimiento(e, QStringLiteral("Buscar_Precio_Sobrante")));
            precio = 0;
        }
        out.insert(id, precio);
    }
    return out;
}

// Empty counts as not set and every non-zero number as set, so flags stored as 1 or as -1 both
// work.
bool marcado(const QVariant& v) { return !IsNull(v) && CDbl(v) != 0; }

// The master data under the prescription: the concentrate compositions,
// every feed with its kind and price, every herd and every bunk reading.
void copiarMaestros(db::Connection& conn, Escritor& w, qint64 id, planning::AvisoPrecios* aviso, bool sinPesoEsCero) {
    // The concentrate compositions whose component still exists.
    w.ejecutar(QStringLiteral("insert into prescripcion_detalle_concentrado (id_prescripcion, id_con, id_ali, prop, orden) "
                              "select ?, d.id_con, d.id_ali, d.prop, d.orden from detalle_concentrado d, alimentos a "
                              "where a.id = d.id_ali"),
               {id});

    // Every feed with its kind and price: the first flag set among plain
    // feed, mix, concentrate and leftover decides both.
    struct Alimento {
        qint64 id;
        QVariant nombre, ms;
        QString tipo;
    };
    // The feeds are held in memory because the leftovers' ids must all be known before their
    // prices are worked out together.
    std::vector<Alimento> lista;
    QList<qint64> idsSobrantes;
    {
        auto rs = conn.open(QStringLiteral("select id, descripcion, ms, alimento, mezcla, concentrado, sobrante "
                                           "from alimentos"),
                            {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            Alimento a{rs->value(0).toLongLong(), rs->value(1), rs->value(2), QString()};
            // A feed flagged both plain and concentrate becomes "Alimento". One with no flag keeps
            // an empty kind and price 0, but is still copied.
            if (marcado(rs->value(3))) a.tipo = QStringLiteral("Alimento");
            else if (marcado(rs->value(4))) a.tipo = QStringLiteral("Mezcla");
            else if (marcado(rs->value(5))) a.tipo = QStringLiteral("Concentrado");
            else if (marcado(rs->value(6))) {
                a.tipo = QStringLiteral("Sobrante");
                idsSobrantes << a.id;
            }
            lista.push_back(std::move(a));
        }
    }
    // Read once and passed on, so the feeds and the leftovers' concentrates are priced from the
    // same figures.
    const planning::PreciosAlimentos precios = planning::PreciosAlimentos::leer(conn);
    const QHash<qint64, double> deSobrantes = preciosSobrantes(conn, idsSobrantes, precios, aviso, sinPesoEsCero);
    std::vector<QVariantList> filas;
    filas.reserve(lista.size());
    for (const Alimento& a : lista) {
        double precio = 0;
        if (a.tipo == QLatin1String("Alimento")) {
            // Buscar_Precio reports failure by raising, so it is caught feed by feed: one missing
            // price leaves 0 and the others go on. The other two kinds of look-up are given aviso
            // instead.
            try {
                precio = precios.Buscar_Precio(a.id);
            } catch (const VbError& e) {
                if (aviso) aviso->fallo(errorPantalla(e, QStringLiteral("Buscar_Precio"), kPantallaSnapshot));
            }
        } else if (a.tipo == QLatin1String("Mezcla") || a.tipo == QLatin1String("Concentrado")) {
            precio = precios.Buscar_Precio_C(a.id, aviso, sinPesoEsCero);
        } else if (a.tipo == QLatin1String("Sobrante")) {
            precio = deSobrantes.value(a.id);
        }
        filas.push_back({id, a.id, a.nombre, a.tipo, precio, a.ms});
    }
    w.insertar(QStringLiteral("prescripcion_alimentos"), {"id_prescripcion", "id_alim", "nombre", "Tipo", "precio", "MS"},
               filas);

    // Every herd (its first ten columns) and every bunk reading with its
    // final kilograms per head.
    w.ejecutar(QStringLiteral("insert into Prescripcion_Rodeos (Id_Prescripcion, Id, Id_Cat, Descripcion, produce, "
                              "consumo, entrega, cabezas, produccion, actividad, corral) "
                              "select ?, id, id_cat, descripcion, produce, consumo, entrega, cabezas, produccion, "
                              "actividad, corral from rodeos"),
               {id});
    // The last column is worked out in the query: 8 kg per head at 150 percent is stored as 12.
    w.ejecutar(QStringLiteral("insert into Prescripcion_lectura_Comederos (Id_Prescripcion, Id_Rod, Id_Esc, Kgcab, Porc, "
                              "Lectura) select ?, id_cor, escenario, kgcab, porc, kgcab * porc / 100 "
                              "from lectura_comederos"),
               {id});
}

// The snapshot's own steps, inside its transaction.
void copiar(db::Connection& conn, Escritor& w, const planning::ListadoViajes& listado, const OpcionesInstantanea& o,
            planning::AvisoPrecios* aviso, ResultadoInstantanea& r) {
    // The clock is read once, so the date and the hour in the header belong to the same moment
    // even around midnight.
    const QDateTime ahora = o.momento.isValid() ? o.momento : QDateTime::currentDateTime();
    // When no milk price is found, the one the window holds is stored, and the result returns
    // whichever was used.
    r.precioLeche = planning::Precio_Leche(conn, aviso).value_or(o.precioLecheActual);
    // Sent through the connection and not through the writer, which would yield before returning.
    // Events run at that point could insert rows of their own, and lastInsertId below must still
    // refer to this header.
    conn.execute(QStringLiteral("insert into prescripcion (fecha, hora, precio_leche) values (?, ?, ?)"),
                 {QDateTime(ahora.date(), QTime(0, 0)),
                  QDateTime(db::vbZeroDate(), QTime(ahora.time().hour(), ahora.time().minute(), ahora.time().second())),
                  r.precioLeche});
    const qint64 id = conn.lastInsertId();
    // Every row that follows hangs from this number, so without one the snapshot is abandoned and
    // the transaction undone.
    if (id <= 0) raise(err::AdoProvider, QStringLiteral("La base de datos no dio el número de la prescripción"));
    r.idPrescripcion = id;
    w.ceder();

    // The listed trips and their lines, by the kind of each line.
    std::vector<QVariantList> viajes, alimentos, sobrantes, descargas, operarios;
    for (const ViajeListado& v : listado.viajes) {
        // The descripcion column takes the recipe's name from cell 5, or the deleted mark, while
        // the receta column takes the recipe's id as text. The values must keep the order of the
        // column list passed to insertar below.
        viajes.push_back({id, v.id, v.recetaEliminada ? dispatch::kEliminada : v.celdas.value(5), fechaSnapshot(v.fecha),
                          horaSnapshot(v.hora), v.celdas.value(3), QString::number(v.idReceta), v.celdas.value(4),
                          v.idEscenario, numeroSnapshot(v.kilos), numeroSnapshot(v.ms)});
        for (const FilaDetalle& f : v.hijos) {
            // In a detail row, cell 1 holds the id as text and cell 2 the name.
            const QString& idFila = f.celdas.value(1);
            const QString& nombre = f.celdas.value(2);
            switch (f.tipo) {
            // Headings only divide the list on screen and have no table.
            case TipoFila::Encabezado:
                break;
            case TipoFila::Alimento:
                alimentos.push_back({id, v.id, entero(idFila), nombre, porcentaje(f.porcentaje), numeroSnapshot(f.kilos)});
                break;
            // Leftovers store their share but no kilograms; their table's column list has none.
            case TipoFila::Sobrante:
                sobrantes.push_back({id, v.id, entero(idFila), nombre, porcentaje(f.porcentaje)});
                break;
            case TipoFila::Rodeo:
                // The pen's id goes in as the text of the cell, unlike the ids of foods, leftovers
                // and operators, which are turned into integers.
                descargas.push_back({id, v.id, idFila, nombre, porcentaje(f.porcentaje), numeroSnapshot(f.kilos)});
                break;
            case TipoFila::Operario:
                operarios.push_back({id, v.id, entero(idFila), nombre});
                break;
            }
        }
        // Ends as the last trip in list order, not the highest id; with an empty list it stays 0.
        r.ultimoViaje = v.id;
    }
    w.insertar(QStringLiteral("prescripcion_viajes"),
               {"id_prescripcion", "id_viaje", "descripcion", "fecha", "hora", "turno", "receta", "escenario",
                "id_escenario", "kilos", "ms_receta"},
               viajes);
    w.insertar(QStringLiteral("prescripcion_detalle_alimentos"),
               {"id_prescripcion", "id_viaje", "id_alimento", "Alimento", "porcentaje", "kilos"}, alimentos);
    w.insertar(QStringLiteral("prescripcion_sobrantes"), {"id_prescripcion", "id_viaje", "id_sobrante", "sobrante", "porc"},
               sobrantes);
    w.insertar(QStringLiteral("prescripcion_descarga"),
               {"id_prescripcion", "id_viaje", "id_corral", "nom_corral", "porc", "kilos"}, descargas);
    w.insertar(QStringLiteral("prescripcion_operarios"), {"id_prescripcion", "id_viaje", "id_ope", "Nom_ope"},
               operarios);

    // With false, a composition whose proportions add up to 0 is not passed over silently.
    copiarMaestros(conn, w, id, aviso, false);
}

// A refusal made before anything is written: grabada stays false and the id 0, and the text goes
// both to error and to the message box.
ResultadoInstantanea rechazo(const QString& texto) {
    ResultadoInstantanea r;
    r.error = texto;
    r.mensaje = errorConTitulo(texto, kProgramTitle, MsgIcon::Exclamation);
    return r;
}

// Cells 5, 1 and 2 give recipe, day and start time, and empty ones are left out, so a trip without
// any of them reads just "el viaje 12".
QString nombreViaje(const ViajeListado& v) {
    QString s = QStringLiteral("el viaje ") + QString::number(v.id);
    const QString receta = v.celdas.value(5), horaInicio = v.celdas.value(2), dia = v.celdas.value(1);
    if (!receta.isEmpty()) s += QStringLiteral(" (") + receta + QLatin1Char(')');
    if (!dia.isEmpty()) s += QStringLiteral(" del ") + dia;
    if (!horaInicio.isEmpty()) s += QStringLiteral(" a las ") + horaInicio;
    return s;
}

}  // namespace

ResultadoInstantanea Guardar_Prescripciones(db::Connection& conn, const planning::ListadoViajes& listado,
                                            const planning::EntradasViajes&, const OpcionesInstantanea& o) {
    if (g_enCurso) return rechazo(QStringLiteral("Ya se están guardando las prescripciones; espere a que termine."));
    // The snapshot must own its transaction. Inside another one its commit and rollback would no
    // longer be its own, and the result could not say truthfully whether it was stored.
    if (conn.transactionLevel() > 0)
        return rechazo(QStringLiteral("No se pueden guardar las prescripciones mientras otra operación está "
                                      "grabando en la base de datos."));
    // All the trips without kilograms are collected before refusing, so one message names them
    // all.
    QStringList sinCalculo;
    for (const ViajeListado& v : listado.viajes)
        if (!v.kilos) sinCalculo << nombreViaje(v);
    if (!sinCalculo.isEmpty())
        return rechazo(QStringLiteral("No se pudieron calcular los kilos de ") + sinCalculo.join(QStringLiteral(", ")) +
                       QStringLiteral(". Revise su receta, escenario y rodeos; no se guardó la prescripción."));

    // From here on the flag is held until return, through the transaction and any repeated run.
    const Guardia guardia;
    std::function<void()> ceder = o.ceder;
    if (!ceder)
        ceder = [] {
            // Lets repaints and timers run but holds back clicks and keys, so the user cannot act
            // on the window halfway through.
            ui::letEventsThrough(QEventLoop::ExcludeUserInputEvents);
        };
    planning::AvisoPrecios propio;
    planning::AvisoPrecios* aviso = o.aviso ? o.aviso : &propio;

    ResultadoInstantanea r;
    // The failed price look-ups of the last run only: another desk's lock
    // runs the snapshot again whole.
    planning::AvisoPrecios delIntento;
    try {
        // The body can run more than once, so it starts from a fresh result and fresh notices;
        // otherwise the id and the failures of a run rolled back would remain.
        db::runTransaction(conn, [&] {
            r = ResultadoInstantanea{};
            delIntento = planning::AvisoPrecios{};
            Escritor w(conn, ceder);
            copiar(conn, w, listado, o, &delIntento, r);
        });
        // Set only once runTransaction has returned, never inside the body, where the commit is
        // still to come.
        r.grabada = true;
    } catch (const VbError& e) {
        // The failed run may already have filled in an id and a last trip that were rolled back,
        // so they are cleared before the caller can use them.
        r.grabada = false;
        r.idPrescripcion = 0;
        r.ultimoViaje = 0;
        r.mensaje = errorEnFormulario(e, kProc, kPantallaSnapshot);
        r.error = r.mensaje.text;
    }
    // Done after success and failure alike, and once, so a repeated run does not report the same
    // price twice.
    aviso->sumar(delIntento);
    if (!o.aviso) r.avisoPrecios = propio.primero();
    return r;
}

// Opens no transaction and does not touch g_enCurso: if the third batch fails, undoing the first
// two is up to the caller.
void insertarFilas(db::Connection& conn, const QString& tabla, const QStringList& columnas,
                   const std::vector<QVariantList>& filas, const std::function<void()>& ceder) {
    Escritor w(conn, ceder);
    w.insertar(tabla, columnas, filas);
}

// A lock error met while pricing leftovers leaves here as a VbError and is not turned into a price
// of 0, so the caller's transaction must be ready to run again.
void copiarDatosMaestros(db::Connection& conn, qint64 idPrescripcion, const std::function<void()>& ceder,
                         planning::AvisoPrecios* aviso, bool sinPesoEsCero) {
    Escritor w(conn, ceder);
    copiarMaestros(conn, w, idPrescripcion, aviso, sinPesoEsCero);
}

}  // namespace pellavo::program
